// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>

namespace quip {

// How the lines' bytes become text for the collator.
struct SortOptions {
    // UTF-8 instead of Windows-1252; bytes that are no valid UTF-8 collate as
    // U+FFFD.
    bool utf8 = false;
    // Else the character of each byte, when the code page is not Windows-1252.
    const std::array<char16_t, 256>* byteTable = nullptr;
};

}  // namespace quip
