// SPDX-License-Identifier: GPL-3.0-or-later
// Program entry: answers the terminal's commands without a window, or starts
// the windows.

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/paths.h"
#include "core/signals.h"
#include "core/texts.h"
#include "start/commandline.h"
#include "start/program_location.h"
#include "terminal/terminal_commands.h"
#include "windows/program_windows.h"

namespace {

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

int main(int argc, char* argv[]) {
    // A portable copy keeps its settings beside itself, an installed one in
    // the user's configuration folder.
    const quip::ProgramLocation location =
        quip::LocateProgram(quip::ExecutableFolder(), quip::UserFoldersFromEnvironment());
    const std::string settingsFile = quip::JoinPath(location.programDir, quip::kSettingsFileName);
    const auto terminalCommand = [&settingsFile](const std::vector<std::string>& words) {
        return quip::RunTerminalCommand(words, settingsFile, stdout, stderr);
    };
    const std::vector<std::string> words(argv + 1, argv + argc);
    // --help, --version and --pick answer before Qt starts: no window, no display.
    if (const std::optional<int> status = terminalCommand(words)) {
        return *status;
    }

    // An unattended run (cron's "quipmill /D") needs no screen: without a
    // display, and with no platform asked for, it takes the offscreen one,
    // where its boxes are lines on standard error.
    const bool unattended =
        quip::ParseSwitchText(quip::FirstProgramParameter(words)) != quip::StartupAction::None;
    if (unattended &&
        quip::TakesOffscreenPlatform(words, {Variable("DISPLAY"), Variable("WAYLAND_DISPLAY"),
                                             Variable("QT_QPA_PLATFORM")})) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }

    // Before anything else: from here on a signal that asks the program to
    // end is only noted, and the windows act on it between the file steps.
    const int stopSignals = quip::InstallStopSignals();
    return quip::RunProgramWindows(argc, argv, location, unattended, stopSignals, terminalCommand);
}
