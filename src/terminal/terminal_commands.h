// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quip {

// The commands that answer on the terminal and end, with no window and no
// display: --help, --version, --pick [OPTIONS] [FILE...] and --fortune OUT [FILE].
bool IsTerminalCommand(std::string_view firstParameter);

// Runs the command the first parameter names (args: the parameters after the
// program's name), writing to out and err; gives its exit status, or nothing
// when the first parameter is no such command. settingsFile: the settings
// file in use, for the default tagline file of --pick.
// The cycle's state and the character set of the output are the user's:
// $XDG_STATE_HOME/quipmill (~/.local/state/quipmill) for an installed copy,
// the settings file's folder for a portable one; the locale's character set.
std::optional<int> RunTerminalCommand(const std::vector<std::string>& args,
                                      const std::string& settingsFile, std::FILE* out,
                                      std::FILE* err);

// Where a terminal command finds what it needs besides its parameters.
struct TerminalPlaces {
    std::string settingsFile;
    std::string stateFolder;  // for --pick --cycle; "" when there is none
    std::string charset;      // of the output, as the C library names it
};
std::optional<int> RunTerminalCommand(const std::vector<std::string>& args,
                                      const TerminalPlaces& places, std::FILE* out, std::FILE* err);

}  // namespace quip
