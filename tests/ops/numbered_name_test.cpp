// SPDX-License-Identifier: GPL-3.0-or-later
// The names of numbered export files.

#include <gtest/gtest.h>

#include <ostream>

#include "ops/export.h"

namespace {

// Runs quip::NumberedFileName over a table in which each row pairs a path and a number with the
// whole path expected back.
struct Case {
    const char* name;
    const char* number;
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup, so a failing row shows its name and number.
void PrintTo(const Case& c, std::ostream* os) {
    *os << '"' << c.name << "\" " << c.number;
}

class NumberedFileNameTest : public testing::TestWithParam<Case> {};

TEST_P(NumberedFileNameTest, FormsTheName) {
    const Case& c = GetParam();
    EXPECT_EQ(quip::NumberedFileName(c.name, c.number), c.expected);
}

// A single extension gives way to the number whatever its length, but with two dots the last
// extension stays and the number is joined to it: TAGS.OLD.TXT and 1 give TAGS.TXT1. An empty file
// name yields the number alone, with no dot.
INSTANTIATE_TEST_SUITE_P(
    Names, NumberedFileNameTest,
    testing::Values(Case{"/tags/OUT.TXT", "1", "/tags/OUT.1"}, Case{"OUT.TEXT", "12", "OUT.12"},
                    Case{"OUT.", "3", "OUT.3"}, Case{"TAGS.OLD.TXT", "1", "TAGS.TXT1"},
                    Case{"OUT.TXT", "10", "OUT.10"}, Case{"out.tx", "2", "out.2"},
                    // A folder's dots are left alone.
                    Case{"/home/me/tags.v2/OUT.TXT", "1", "/home/me/tags.v2/OUT.1"},
                    Case{"/home/me/tags.v2/OUT", "4", "/home/me/tags.v2/OUT.4"},
                    Case{"../OUT", "1", "../OUT.1"},
                    // No "." in the file name: "." and the number.
                    Case{"OUT", "1", "OUT.1"}, Case{"/tags/OUT", "7", "/tags/OUT.7"},
                    Case{"", "2", "2"}, Case{"/tags/", "3", "/tags/3"}));

}  // namespace
