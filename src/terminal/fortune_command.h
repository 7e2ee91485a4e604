// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace quip {

// quipmill --fortune OUT [FILE]: writes FILE (or the default tagline file) as
// the fortune file OUT with its index OUT.dat, read in the settings' code
// page and line ends. args: the parameters after the program's name. Gives
// the exit status; failures are one line on err.
int RunFortuneCommand(const std::vector<std::string>& args, const std::string& settingsFile,
                      std::FILE* err);

}  // namespace quip
