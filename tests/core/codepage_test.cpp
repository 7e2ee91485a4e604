// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows-1252 code page: every byte value comes back as it went, also
// through the results window's pictures for NUL, LF and CR.

#include <gtest/gtest.h>

#include "core/codepage.h"

namespace {

TEST(CodePage, EveryByteSurvivesTheRoundTrip) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    EXPECT_EQ(quip::EncodeCp1252(quip::DecodeCp1252(all)), all);
    EXPECT_EQ(quip::EncodeCp1252(quip::DecodeCp1252ForDisplay(all)), all);
    EXPECT_EQ(quip::EncodeCp1252(quip::DecodeCp1252ForDisplay(all + all)), all + all);
}

TEST(CodePage, Table) {
    const struct {
        unsigned char byte;
        char16_t shown;
    } cases[] = {{0x41, u'A'},      {0x80, u'\u20AC'}, {0x81, u'\u0081'}, {0x92, u'\u2019'},
                 {0x9F, u'\u0178'}, {0xE9, u'\u00E9'}, {0xFF, u'\u00FF'}};
    for (const auto& c : cases) {
        EXPECT_EQ(quip::Cp1252ToUnicode(c.byte), c.shown) << int(c.byte);
    }
    EXPECT_EQ(quip::DecodeCp1252ForDisplay(std::string("a\0b\nc", 5)), u"a\u2400b\u240Ac");
    // What the code page cannot hold becomes a question mark, one per character.
    EXPECT_EQ(quip::EncodeCp1252(u"x\u4E2D\U0001F600y"), "x??y");
}

}  // namespace
