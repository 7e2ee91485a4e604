// The first command-line parameter and the action it starts.

#include "app/commandline.h"

#include <gtest/gtest.h>

namespace {

// Runs a table of parameters through ParseSwitchText: the whole text must be "/S" or "/D" in
// either case, so "/S " with its trailing blank gives None.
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
        // The parameter is printed on failure to tell which row broke.
        EXPECT_EQ(quip::ParseSwitchText(c.parameter), c.action) << c.parameter;
    }
}

}  // namespace
