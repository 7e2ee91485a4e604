// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "start/program_location.h"

namespace quip {

// The program with its windows: starts Qt, makes the main window (shown at
// once) and then the tool windows it uses (ProgramWindows in
// program_windows.cpp owns them all), runs the event loop and gives the exit
// status. unattended is a /S or /D run: Qt's own messages are left out of
// standard error. stopSignals is the pipe InstallStopSignals gave.
// terminalCommand answers a terminal command that follows Qt's own options
// (quipmill -platform offscreen --pick), giving its status, or nothing when
// the words are no terminal command.
using TerminalCommand = std::function<std::optional<int>(const std::vector<std::string>& words)>;
int RunProgramWindows(int argc, char* argv[], const ProgramLocation& location, bool unattended,
                      int stopSignals, const TerminalCommand& terminalCommand);

}  // namespace quip
