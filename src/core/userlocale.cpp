// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/userlocale.h"

#include <cstdlib>

namespace quip {

// Picks a locale name from the environment; the first non-empty variable decides, so LC_ALL=C
// gives "" even with LANG=de_DE, and "C.UTF-8" is cut to "C" before the comparison.
std::string UserLocaleFor(const char* categoryVariable) {
    for (const char* name : {"LC_ALL", categoryVariable, "LANG"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0') {
            continue;
        }
        std::string locale(value);
        locale = locale.substr(0, locale.find_first_of(".@"));
        return locale == "C" || locale == "POSIX" ? std::string() : locale;
    }
    return {};
}

}  // namespace quip
