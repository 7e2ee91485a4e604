// SPDX-License-Identifier: GPL-3.0-or-later
// The CodePage and LineEnds settings as they are read from QUIPMILL.INI.

#include <gtest/gtest.h>

#include "core/settings_file.h"
#include "tempdir.h"

namespace {

// The whole text has to match, whatever its case: "LF2" begins with a known value and still gives
// CrLf, as do "CR" and an empty text.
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

// Each row goes the whole way from a file on disk through ProfileFile to ReadSettings, so key
// case, blanks around the equals sign and quotes are covered too. A name that isn't taken leaves
// the page at Windows-1252 and is handed on as written; UTF-16 fares just like Klingon.
TEST(CodePageSetting, KnownNamesAreTakenAndAnUnknownOneIsKeptForTheWarning) {
    const struct {
        const char* preferences;
        bool utf8;
        // False together with utf8 means some third page was taken, as in the IBM437 row.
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
        // A row holds only the lines below the section header, so the empty one tests a section
        // without keys.
        WriteBytes(dir.file("QUIPMILL.INI"), std::string("[Preferences]\r\n") + c.preferences);
        const quip::ProfileFile ini(dir.file("QUIPMILL.INI"));
        const quip::Settings s = quip::ReadSettings(ini);
        EXPECT_EQ(s.codePage.isUtf8(), c.utf8) << c.preferences;
        EXPECT_EQ(s.codePage.isWindows1252(), c.windows1252) << c.preferences;
        EXPECT_EQ(s.unknownCodePage, c.unknown) << c.preferences;
        EXPECT_EQ(s.lineEnds, c.ends) << c.preferences;
    }
}

// "Files" gives Sorted: a longer word that begins with "file" is no match.
TEST(DeDupeOrderSetting, FileInAnyCaseElseSorted) {
    const struct {
        const char* text;
        quip::DedupeOrder order;
    } cases[] = {
        {"", quip::DedupeOrder::Sorted},      {"Sorted", quip::DedupeOrder::Sorted},
        {"File", quip::DedupeOrder::File},    {"file", quip::DedupeOrder::File},
        {"FILE", quip::DedupeOrder::File},    {"Files", quip::DedupeOrder::Sorted},
        {"order", quip::DedupeOrder::Sorted},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quip::DedupeOrderFromText(c.text), c.order) << c.text;
    }
}

// MergeCodePage: the single-byte page a picked file that is no UTF-8 is read in.
TEST(MergeCodePageSetting, SingleBytePagesElseWindows1252) {
    const struct {
        const char* preferences;
        // True also stands for the fallback, which is why the UTF-8 and Klingon rows expect it.
        bool windows1252;
    } cases[] = {
        {"", true},
        {"MergeCodePage=IBM437\r\n", false},
        {"mergecodepage = \"KOI8-R\"\r\n", false},
        {"MergeCodePage=UTF-8\r\n", true},
        {"MergeCodePage=Klingon\r\n", true},
    };
    for (const auto& c : cases) {
        TempDir dir;
        WriteBytes(dir.file("QUIPMILL.INI"), std::string("[Preferences]\r\n") + c.preferences);
        // The ProfileFile is a temporary that ends with this statement, so the settings checked
        // below must not depend on it.
        const quip::Settings s = quip::ReadSettings(quip::ProfileFile(dir.file("QUIPMILL.INI")));
        EXPECT_EQ(s.mergeCodePage.isWindows1252(), c.windows1252) << c.preferences;
        // This matters most for the UTF-8 row, a name that CodePage accepts but this setting turns
        // down.
        EXPECT_FALSE(s.mergeCodePage.isUtf8()) << c.preferences;
    }
}

}  // namespace
