// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quip {

enum class StartupAction { None, Sort, DeDupe };

// The action of the first command-line parameter: "/S" sorts and "/D"
// de-dupes, in any letter case; anything else is no switch.
StartupAction ParseSwitchText(std::string_view firstParameter);

// The program's first parameter among the words after the program's name,
// before Qt has started: the first word that is none of Qt's own options
// (-platform offscreen, -style=fusion, --reverse, ...) or their values, as
// Qt takes them out of the arguments. "" when there is none.
std::string FirstProgramParameter(const std::vector<std::string>& words);

// The display an unattended run finds in its environment (each value "" when
// the variable is not set).
struct DisplayEnvironment {
    std::string display;         // DISPLAY
    std::string waylandDisplay;  // WAYLAND_DISPLAY
    std::string qpaPlatform;     // QT_QPA_PLATFORM
};

// True when the run should take Qt's offscreen platform for itself: an
// unattended run (/S or /D first) with no display to show its boxes on and
// no platform asked for, as where cron runs it. Its boxes then go to
// standard error, and Qt starts without a screen instead of aborting.
bool TakesOffscreenPlatform(const std::vector<std::string>& words,
                            const DisplayEnvironment& environment);

}  // namespace quip
