// SPDX-License-Identifier: GPL-3.0-or-later
// Fortune cookie files in and out, with Debian's strfile and fortune as the
// judges: the cookies read as taglines, the index beside a file, and a
// tagline file written as a fortune file whose index is strfile's own.

#include "ops/fortune.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "core/errors.h"
#include "fake_host.h"
#include "fortune_judges.h"
#include "ops/convert.h"
#include "ops/merge.h"
#include "tempdir.h"

namespace {

void RequireJudges() {
    for (const char* judge : {kStrfile, kFortune}) {
        struct stat st {};
        ASSERT_EQ(::stat(judge, &st), 0)
            << judge << " is missing: install fortune-mod (scripts/common.sh names it)";
    }
}

// strfile's index of text, as strfile itself writes it.
std::string StrfileIndex(TempDir& dir, const std::string& text) {
    const std::string path = dir.file("judge");
    WriteBytes(path, text);
    Output(std::string(kStrfile) + " -s '" + path + "' '" + path + ".idx'");
    return ReadBytes(path + ".idx");
}

TEST(FortuneText, CookiesBecomeTaglines) {
    const struct {
        const char* what;
        std::string text;
        std::string lines;  // each tagline followed by CR LF
    } cases[] = {
        {"one cookie a tagline, lines joined by one blank, ends trimmed",
         "A stitch\n  in time\t\n\t-- Saying  \n%\nsecond\n",
         "A stitch in time -- Saying\r\nsecond\r\n"},
        {"empty and blank cookies skipped, no % at the ends needed", "%\n%\n  \n\n%\nx\n%\n",
         "x\r\n"},
        {"CR LF and lone CR end lines too", "a\r\nb\r%\r\nc", "a b\r\nc\r\n"},
        {"a line only of % and blanks is text, %% too", "% \n%%\n%\ny\n", "% %%\r\ny\r\n"},
        {"Ctrl-Z ends the data", "a\n%\nb\x1a%\nc\n", "a\r\nb\r\n"},
        {"a byte order mark is no part of the first cookie", "\xEF\xBB\xBFz\n", "z\r\n"},
        {"blank lines inside a cookie add no blank", "p\n\n   \nq\n", "p q\r\n"},
        {"nothing at all", "", ""},
    };
    for (const auto& c : cases) {
        const quip::FortuneTaglines got = quip::TaglinesOfFortuneText(c.text, "\r\n");
        EXPECT_EQ(got.lines, c.lines) << c.what;
        EXPECT_EQ(got.count, std::count(c.lines.begin(), c.lines.end(), '\r')) << c.what;
    }
}

// A collection as people keep them; strfile counts its cookies and makes the
// index that marks the file as a fortune file.
TEST(FortuneFileIn, CountedAsStrfileCountsAndKnownByItsIndex) {
    RequireJudges();
    TempDir dir;
    const std::string path = dir.file("wisdom");
    WriteBytes(path,
               "Beware of bugs in the above code;\n"
               "I have only proved it correct, not tried it.\n"
               "\t\t-- Donald Knuth\n"
               "%\n"
               "Caf\xc3\xa9 society.\n"
               "%\n"
               "Short.\n");
    EXPECT_FALSE(quip::HasStrfileIndex(path));
    Output(std::string(kStrfile) + " -s '" + path + "'");
    EXPECT_TRUE(quip::HasStrfileIndex(path));

    const quip::FortuneTaglines got =
        quip::ReadFortuneFile(path, quip::CodePage(), quip::CodePage(), "\r\n");
    EXPECT_EQ(got.count, NumberAt(ReadBytes(path + ".dat"), 4));
    EXPECT_EQ(got.lines,
              "Beware of bugs in the above code; I have only proved it correct, not tried it. "
              "-- Donald Knuth\r\nCaf\xe9 society.\r\nShort.\r\n");

    // A .dat that is no index makes no fortune file.
    WriteBytes(dir.file("notes"), "x\n");
    WriteBytes(dir.file("notes.dat"), "some data of another program\n");
    EXPECT_FALSE(quip::HasStrfileIndex(dir.file("notes")));
}

TEST(FortuneFileIn, RefusedAtTheLineOfACharacterTheCodePageCannotHold) {
    TempDir dir;
    const std::string path = dir.file("greek");
    WriteBytes(path, "one\n%\ntwo\nalpha \xce\xb1\n");
    try {
        quip::ReadFortuneFile(path, quip::CodePage(), quip::CodePage(), "\r\n");
        FAIL() << "read";
    } catch (const quip::QuipError& e) {
        EXPECT_EQ(std::string(e.what()),
                  quip::ConversionRefusalMessage(path, {4, "\"\xce\xb1\" (U+03B1)", false}));
    }
}

std::string WriteTagFile(TempDir& dir, const std::string& bytes) {
    const std::string path = dir.file("tags.tag");
    WriteBytes(path, bytes);
    return path;
}

// strfile makes the same index from the text written, and fortune prints
// taglines from it.
TEST(FortuneFileOut, StrfilesIndexAndFortunePrintsTaglines) {
    RequireJudges();
    const struct {
        const char* what;
        const char* page;
        std::string tag;
        std::string text;  // the fortune file
    } cases[] = {
        {"Windows-1252 taglines; empty, blank and % lines make no cookie", "",
         "Caf\xe9 au lait\r\n\r\n   \r\n%\r\n\x80 100\r\n% off\r\nlast without end",
         "Caf\xc3\xa9 au lait\n%\n\xe2\x82\xac 100\n%\n% off\n%\nlast without end\n"},
        {"UTF-8 taglines: the mark left out, bytes no UTF-8 as U+FFFD", "UTF-8",
         "\xEF\xBB\xBF\xce\xb1\xce\xb2\r\nbad \xff\r\n", "\xce\xb1\xce\xb2\n%\nbad \xef\xbf\xbd\n"},
        {"IBM437 taglines, an LF inside a line a blank", "IBM437", "caf\x82\r\nab\ncd\r\n",
         "caf\xc3\xa9\n%\nab cd\n"},
        {"one tagline", "", "Only one\r\n", "Only one\n"},
        {"no tagline at all", "", "\r\n", ""},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string tag = WriteTagFile(dir, c.tag);
        const std::string out = dir.file("out");
        const quip::CodePage page = quip::CodePage::Named(c.page).value();
        quip::WriteFortuneFile(tag, out, page, quip::LineEnds::CrLf);
        EXPECT_EQ(ReadBytes(out), c.text) << c.what;
        EXPECT_EQ(ReadBytes(out + ".dat"), StrfileIndex(dir, c.text)) << c.what;
        if (c.text.empty()) {
            continue;
        }
        std::set<std::string> cookies;
        std::size_t at = 0;
        while (at < c.text.size()) {
            const std::size_t end = c.text.find("\n%\n", at);
            cookies.insert(
                c.text.substr(at, end == std::string::npos ? c.text.size() - at - 1 : end - at) +
                "\n");
            at = end == std::string::npos ? c.text.size() : end + 3;
        }
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(cookies.count(Output(std::string(kFortune) + " '" + out + "'")), 1u)
                << c.what;
        }
    }
}

TEST(FortuneFileOut, WrittenWholeOrNotAtAll) {
    TempDir dir;
    const std::string tag = WriteTagFile(dir, "new\r\n");
    const std::string out = dir.file("out");
    WriteBytes(out, "old\n");
    ::mkdir((out + ".dat").c_str(), 0755);
    EXPECT_THROW(quip::WriteFortuneFile(tag, out, quip::CodePage(), quip::LineEnds::CrLf),
                 quip::QuipError);
    EXPECT_EQ(ReadBytes(out), "old\n");
    // Never over the tagline file itself.
    EXPECT_THROW(quip::WriteFortuneFile(tag, tag, quip::CodePage(), quip::LineEnds::CrLf),
                 quip::QuipError);
    EXPECT_EQ(ReadBytes(tag), "new\r\n");
    ::rmdir((out + ".dat").c_str());
    quip::WriteFortuneFile(tag, out, quip::CodePage(), quip::LineEnds::CrLf);
    EXPECT_EQ(ReadBytes(out), "new\n");
    // Nothing of the run is left beside them.
    EXPECT_EQ(FolderNames(dir.path()), (std::vector<std::string>{"out", "out.dat", "tags.tag"}));
}

// strfile's offsets are 32 bits: a text that would pass the most they reach
// is refused before anything changes (the limit made small for the test).
TEST(FortuneFileOut, PastTheOffsetsReachRefusedWithNothingChanged) {
    EXPECT_EQ(quip::kMostFortuneBytes, 4294967295u);
    const std::string text = "abc\n%\ndefg\n";  // 11 bytes
    const struct {
        std::uint64_t most;
        bool written;
    } cases[] = {{11, true}, {10, false}, {4, false}, {3, false}};
    for (const auto& c : cases) {
        TempDir dir;
        const std::string tag = WriteTagFile(dir, "abc\r\ndefg\r\n");
        const std::string out = dir.file("out");
        WriteBytes(out, "old\n");
        WriteBytes(out + ".dat", "old index");
        if (c.written) {
            EXPECT_EQ(quip::WriteFortuneFile(tag, out, quip::CodePage(), quip::LineEnds::CrLf, {},
                                             c.most),
                      2);
            EXPECT_EQ(ReadBytes(out), text);
            continue;
        }
        try {
            quip::WriteFortuneFile(tag, out, quip::CodePage(), quip::LineEnds::CrLf, {}, c.most);
            ADD_FAILURE() << c.most;
        } catch (const quip::QuipError& e) {
            EXPECT_EQ(std::string(e.what()),
                      out + " would be larger than " + std::to_string(c.most) +
                          " bytes, the most that the offsets of its index (strfile's, 32 bits) "
                          "reach; nothing was written");
        }
        EXPECT_EQ(ReadBytes(out), "old\n") << c.most;
        EXPECT_EQ(ReadBytes(out + ".dat"), "old index") << c.most;
    }
}

// What the program writes it reads back: the same taglines, in the same order.
TEST(FortuneFile, WrittenThenReadGivesTheTaglinesBack) {
    TempDir dir;
    const std::string taglines = "first\r\nsecond one\r\nthird\r\n";
    const std::string tag = WriteTagFile(dir, taglines);
    quip::WriteFortuneFile(tag, dir.file("out"), quip::CodePage(), quip::LineEnds::CrLf);
    EXPECT_TRUE(quip::HasStrfileIndex(dir.file("out")));
    EXPECT_EQ(
        quip::ReadFortuneFile(dir.file("out"), quip::CodePage(), quip::CodePage(), "\r\n").lines,
        taglines);
}

// The merge knows a fortune file by the index strfile made beside it, also
// under the picker's plain filters; the box then counts the taglines merged.
TEST(FortuneFileIn, MergedByItsIndexOneCookieATagline) {
    RequireJudges();
    TempDir dir;
    WriteBytes(dir.file("tags.tag"), "old\r\n");
    WriteBytes(dir.file("tags.bak"), "");
    WriteBytes(dir.file("cookies"), "Two\n  lines\n%\nOne\n");
    WriteBytes(dir.file("plain.tag"), "p\r\nq\r\n");
    Output(std::string(kStrfile) + " -s '" + dir.file("cookies") + "'");
    FakeHost host;
    host.tagFile = dir.file("tags.tag");
    host.settingsHeld.backupFileName = dir.file("tags.bak");
    host.programFolder = dir.path();
    quip::MergeFiles(host, host, {dir.file("cookies"), dir.file("plain.tag")});
    EXPECT_EQ(ReadBytes(dir.file("tags.tag")), "old\r\nTwo lines\r\nOne\r\np\r\nq\r\n");
    EXPECT_EQ(host.texts(),
              std::vector<std::string>{
                  "2 File(s) Have Been Merged Into Your Defautlt TagFile\n4 Taglines Merged."});
}

}  // namespace
