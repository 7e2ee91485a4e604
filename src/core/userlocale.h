// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace quip {

// The user's locale for one category, by the POSIX order of precedence: the
// first of LC_ALL, the category's own variable (such as "LC_COLLATE") and
// LANG that is set and not empty, without its ".codeset" and "@modifier"
// ("en_US.UTF-8" gives "en_US"). "" (ICU's root) for none, "C" and "POSIX".
std::string UserLocaleFor(const char* categoryVariable);

}  // namespace quip
