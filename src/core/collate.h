// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace quip {

// The user's locale for collation: the first of LC_ALL, LC_COLLATE and LANG
// that is set ("en_US.UTF-8" gives "en_US"); "" (ICU root) when none is, or
// for "C" and "POSIX".
std::string UserCollationLocale();

// How the lines' bytes become text for the collator.
struct SortOptions {
    // UTF-8 instead of Windows-1252; bytes that are no valid UTF-8 collate as
    // U+FFFD.
    bool utf8 = false;
    // Else the character of each byte, when the code page is not Windows-1252.
    const std::array<char16_t, 256>* byteTable = nullptr;
};

// Puts lines (bytes in Windows-1252, or UTF-8) in ascending order in the given locale:
// case plays no part; hyphens and apostrophes play a part only to break a tie
// ("co-op" sorts beside "coop"); lines that still compare equal keep the order
// they had. One sort key is computed per line and the keys are sorted.
void SortLinesInLocale(std::vector<std::string_view>& lines, const std::string& locale,
                       const SortOptions& options = {});

}  // namespace quip
