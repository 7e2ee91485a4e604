// SPDX-License-Identifier: GPL-3.0-or-later
// The first command-line parameter and the action it starts.

#include "start/commandline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The match takes the whole word, a slash and one letter in either case. A trailing blank ("/S "),
// a dash in place of the slash ("-S") or a missing slash ("S") gives None, and so does an empty
// string.
TEST(ParseSwitchText, SlashSSortsSlashDDeDupesInAnyCaseAndNothingElseCounts) {
    using quip::StartupAction;
    const struct {
        const char* parameter;
        StartupAction action;
    } cases[] = {{"/S", StartupAction::Sort},   {"/s", StartupAction::Sort},
                 {"/D", StartupAction::DeDupe}, {"/d", StartupAction::DeDupe},
                 {"/X", StartupAction::None},   {"-S", StartupAction::None},
                 {"S", StartupAction::None},    {"tags.tag", StartupAction::None},
                 {"/S ", StartupAction::None},  {"", StartupAction::None}};
    for (const auto& c : cases) {
        EXPECT_EQ(quip::ParseSwitchText(c.parameter), c.action) << c.parameter;
    }
}

TEST(FirstProgramParameter, QtsOptionsAndTheirValuesAreNoParameters) {
    // In the row with "-stylesheet", that option takes "x.qss" with it but "--widgetcount" takes
    // no value, so "tags.tag" comes first and the "/S" behind it is not reached. An option whose
    // value is missing and an empty list both give an empty string.
    const struct {
        std::vector<std::string> words;
        const char* first;
    } cases[] = {
        {{"/S"}, "/S"},
        {{"-platform", "offscreen", "/D"}, "/D"},
        {{"--platform", "xcb", "/S"}, "/S"},
        {{"-style=fusion", "-reverse", "/d"}, "/d"},
        {{"-stylesheet", "x.qss", "--widgetcount", "tags.tag", "/S"}, "tags.tag"},
        {{"-qmljsdebugger=port:1", "-session", "s", "/S"}, "/S"},
        // Words Qt keeps count, also when they look like options.
        {{"-title", "x", "/S"}, "-title"},
        {{"-S", "/S"}, "-S"},
        {{"-platform"}, ""},
        {{}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quip::FirstProgramParameter(c.words), c.first) << c.words.size();
    }
}

TEST(TakesOffscreenPlatform, AnUnattendedRunWithoutADisplayAndNoPlatformAskedFor) {
    // Three conditions must hold together: the first program parameter is a sort or de-dupe
    // switch, both display variables are empty, and so is QT_QPA_PLATFORM. With "tags.tag" before
    // "/S" the first parameter is a file name, so the answer is false.
    const struct {
        std::vector<std::string> words;
        quip::DisplayEnvironment environment;  // DISPLAY, WAYLAND_DISPLAY, QT_QPA_PLATFORM
        bool offscreen;
    } cases[] = {
        {{"/S"}, {}, true},
        {{"-style", "fusion", "/d"}, {}, true},
        {{"/D"}, {":0", "", ""}, false},
        {{"/D"}, {"", "wayland-0", ""}, false},
        {{"/S"}, {"", "", "minimal"}, false},
        // The windows need a screen: without one they fail as Qt fails.
        {{}, {}, false},
        {{"tags.tag", "/S"}, {}, false},
        {{"--pick"}, {}, false},
    };
    for (const auto& c : cases) {
        // One row has no words, and back() on an empty vector is undefined, so the message checks
        // for that first.
        EXPECT_EQ(quip::TakesOffscreenPlatform(c.words, c.environment), c.offscreen)
            << (c.words.empty() ? "" : c.words.back()) << " " << c.environment.display
            << c.environment.waylandDisplay << c.environment.qpaPlatform;
    }
}

}  // namespace
