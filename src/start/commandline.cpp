// SPDX-License-Identifier: GPL-3.0-or-later
#include "start/commandline.h"

#include <algorithm>
#include <array>

#include "core/textrules.h"

namespace quip {

// Compares the whole upper-cased word, so "/s" sorts but "/sort" is no switch. The "" that
// FirstProgramParameter gives for no parameter is none either.
StartupAction ParseSwitchText(std::string_view firstParameter) {
    const std::string upper = UpperAZ(firstParameter);
    if (upper == "/S") {
        return StartupAction::Sort;
    }
    if (upper == "/D") {
        return StartupAction::DeDupe;
    }
    return StartupAction::None;
}

namespace {

// Qt's options that take the next word as their value, and those that stand
// alone (also written with two dashes). Qt leaves every other word in place.
constexpr std::array<std::string_view, 10> kQtOptionsWithValue = {
    "-platform",     "-platformpluginpath", "-platformtheme", "-plugin",     "-qwindowgeometry",
    "-qwindowtitle", "-qwindowicon",        "-style",         "-stylesheet", "-session"};
constexpr std::array<std::string_view, 3> kQtOptionsAlone = {"-reverse", "-widgetcount",
                                                             "-testability"};
constexpr std::array<std::string_view, 3> kQtOptionsWithJoinedValue = {
    "-style=", "-stylesheet=", "-qmljsdebugger="};

template <std::size_t N>
bool OneOf(const std::array<std::string_view, N>& options, std::string_view word) {
    return std::find(options.begin(), options.end(), word) != options.end();
}

}  // namespace

std::string FirstProgramParameter(const std::vector<std::string>& words) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::string_view word = words[i];
        // One dash is dropped for the comparison only: "--style" is looked up as "-style", while a
        // word that is no Qt option is handed back below with both dashes.
        if (word.starts_with("--")) {
            word.remove_prefix(1);
        }
        // In "-style fusion /S" the word "fusion" must not pass for the first parameter. An option
        // that is the last word simply ends the loop, and the result is empty.
        if (OneOf(kQtOptionsWithValue, word)) {
            ++i;  // its value
            continue;
        }
        if (OneOf(kQtOptionsAlone, word) ||
            std::any_of(kQtOptionsWithJoinedValue.begin(), kQtOptionsWithJoinedValue.end(),
                        [word](std::string_view option) { return word.starts_with(option); })) {
            continue;
        }
        return words[i];
    }
    return {};
}

bool TakesOffscreenPlatform(const std::vector<std::string>& words,
                            const DisplayEnvironment& environment) {
    // An empty value counts as not set. With all three empty, the words -style fusion /d still
    // give true, since the switch is looked for behind Qt's options.
    return environment.display.empty() && environment.waylandDisplay.empty() &&
           environment.qpaPlatform.empty() &&
           ParseSwitchText(FirstProgramParameter(words)) != StartupAction::None;
}

}  // namespace quip
