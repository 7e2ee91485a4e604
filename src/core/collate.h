// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/sort_options.h"

namespace quip {

// The user's locale for collation: the first of LC_ALL, LC_COLLATE and LANG
// that is set ("en_US.UTF-8" gives "en_US"); "" (ICU root) when none is, or
// for "C" and "POSIX".
std::string UserCollationLocale();

// Puts lines (bytes in Windows-1252, or UTF-8) in ascending order in the given locale:
// case plays no part; hyphens and apostrophes play a part only to break a tie
// ("co-op" sorts beside "coop"); lines that still compare equal keep the order
// they had. One sort key is computed per line and the keys are sorted.
void SortLinesInLocale(std::vector<std::string_view>& lines, const std::string& locale,
                       const SortOptions& options = {});

}  // namespace quip
