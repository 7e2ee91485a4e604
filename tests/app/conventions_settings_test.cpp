// The CodePage and LineEnds settings as they are read from QUIPMILL.INI.

#include <gtest/gtest.h>

#include "app/settings.h"
#include "tempdir.h"

namespace {

// A value is matched as a whole with letter case ignored, so "LF2" gives CrLf although it begins
// like a known value. "CR" and the empty text end at the same default.
TEST(LineEndsSetting, LfAndAutoInAnyCaseElseTheDefault) {
    const struct {
        const char* text;
        quip::LineEnds ends;
    } cases[] = {
        {"", quip::LineEnds::CrLf},     {"CRLF", quip::LineEnds::CrLf},
        {"crlf", quip::LineEnds::CrLf}, {"LF", quip::LineEnds::Lf},
        {"lf", quip::LineEnds::Lf},     {"Auto", quip::LineEnds::Auto},
        {"AUTO", quip::LineEnds::Auto}, {"CR", quip::LineEnds::CrLf},
        {"LF2", quip::LineEnds::CrLf},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quip::LineEndsFromText(c.text), c.ends) << c.text;
    }
}

// IBM437 is neither UTF-8 nor Windows-1252, yet it leaves unknownCodePage empty, so a known page
// is told apart from the fallback. "UTF-16" goes the other way: the page in use becomes
// Windows-1252 and the name is kept as written.
TEST(CodePageSetting, KnownNamesAreTakenAndAnUnknownOneIsKeptForTheWarning) {
    const struct {
        const char* preferences;
        bool utf8;
        bool windows1252;
        const char* unknown;
        quip::LineEnds ends;
    } cases[] = {
        {"", false, true, "", quip::LineEnds::CrLf},
        {"codepage = \"UTF-8\"\r\nlineends=Auto\r\n", true, false, "", quip::LineEnds::Auto},
        {"CodePage=IBM437\r\nLineEnds=LF\r\n", false, false, "", quip::LineEnds::Lf},
        {"CodePage=Klingon\r\n", false, true, "Klingon", quip::LineEnds::CrLf},
        {"CodePage=UTF-16\r\n", false, true, "UTF-16", quip::LineEnds::CrLf},
    };
    for (const auto& c : cases) {
        TempDir dir;
        // The section header is put before each row's text, so the empty first row is a file with
        // an empty section and shows the defaults.
        WriteBytes(dir.file("QUIPMILL.INI"), std::string("[Preferences]\r\n") + c.preferences);
        const quip::ProfileFile ini(dir.file("QUIPMILL.INI"));
        const quip::Settings s = quip::ReadSettings(ini);
        EXPECT_EQ(s.codePage.isUtf8(), c.utf8) << c.preferences;
        EXPECT_EQ(s.codePage.isWindows1252(), c.windows1252) << c.preferences;
        EXPECT_EQ(s.unknownCodePage, c.unknown) << c.preferences;
        EXPECT_EQ(s.lineEnds, c.ends) << c.preferences;
    }
}

}  // namespace
