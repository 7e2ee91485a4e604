// SPDX-License-Identifier: GPL-3.0-or-later
// The text of the standard error box.

#include <gtest/gtest.h>

#include "windows/dialogs.h"

namespace quip {
namespace {

// A full stop is added when the last character's code is above that of ".".
TEST(StandardErrorText, FullStopRule) {
    const struct {
        const char* message;
        const char* shown;
    } cases[] = {
        {"a", "a."},
        {"Disk full", "Disk full."},
        {"ends in a stop.", "ends in a stop."},
        {"No Tagline File Selected!", "No Tagline File Selected!"},
        {"just below the stop -", "just below the stop -"},
        {"just above the stop /", "just above the stop /."},
        {"I/O error 1004", "I/O error 1004."},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StandardErrorText(QString(c.message)).toStdString(), c.shown) << c.message;
    }
}

}  // namespace
}  // namespace quip
