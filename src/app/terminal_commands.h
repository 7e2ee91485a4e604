#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quip {

// The commands that answer on the terminal and end, with no window and no
// display: --help, --version, --pick [FILE] and --fortune OUT [FILE].
bool IsTerminalCommand(std::string_view firstParameter);

// Runs the command the first parameter names (args: the parameters after the
// program's name), writing to out and err; gives its exit status, or nothing
// when the first parameter is no such command. settingsFile: the settings
// file in use, for the default tagline file of --pick.
std::optional<int> RunTerminalCommand(const std::vector<std::string>& args,
                                      const std::string& settingsFile, std::FILE* out,
                                      std::FILE* err);

}  // namespace quip
