// SPDX-License-Identifier: GPL-3.0-or-later
// How a picked file's text enters a tagline file of a code page: pages by
// pages by valid, invalid, unmappable and byte-order-marked texts.

#include "ops/convert.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Feeds texts to ConvertForTagFile and checks which of three outcomes comes back: a refusal,
// converted bytes, or neither, which means that the text can go in unchanged. Rows name their
// pages as text; this helper resolves the target, while SingleByteSourcePage resolves the page for
// texts that are not UTF-8. An unknown name is reported with EXPECT, because ASSERT cannot be used
// in a function that returns a value, and the default page is then returned so that the test can
// go on.
quip::CodePage Page(const char* name) {
    const std::optional<quip::CodePage> page = quip::CodePage::Named(name);
    EXPECT_TRUE(page.has_value()) << name;
    return page.value_or(quip::CodePage());
}

// Stands for "nothing was converted" in a row's result. An empty string could not do so, as it
// would look like a conversion to no bytes, so no row may expect this very text as output.
constexpr char kAsIs[] = "(as it is)";

// The rows use designated initializers, which must follow the order of declaration, so a moved
// field means reordering the rows as well.
struct Case {
    const char* what;
    const char* target;
    const char* source = "";  // MergeCodePage; "" is Windows-1252
    std::string text;
    char lineEnd = '\r';
    std::string result = kAsIs;  // the bytes that go in; or kAsIs; or "" with a refusal
    // Lines count from 1, so 0 is free to mean that no refusal is expected.
    std::int64_t refusedLine = 0;
    std::string refused = {};  // the character or byte the box names
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.what;
}

class Conversion : public testing::TestWithParam<Case> {};

TEST_P(Conversion, GoesInInTheTaglineFilesPageOrIsRefused) {
    const Case& c = GetParam();
    const quip::Conversion got = quip::ConvertForTagFile(c.text, c.lineEnd, Page(c.target),
                                                         quip::SingleByteSourcePage(c.source));
    // A refusal and converted bytes exclude each other. The ASSERT comes before the optional is
    // dereferenced, and the return skips the checks for texts that are accepted.
    if (c.refusedLine > 0) {
        ASSERT_TRUE(got.refusal.has_value());
        EXPECT_FALSE(got.converted.has_value());
        EXPECT_EQ(got.refusal->line, c.refusedLine);
        EXPECT_EQ(got.refusal->what, c.refused);
        return;
    }
    // The streamed text is evaluated only if the check fails, and then refusal does hold a value,
    // so the dereference is sound.
    ASSERT_FALSE(got.refusal.has_value()) << got.refusal->what;
    if (c.result == kAsIs) {
        EXPECT_FALSE(got.converted.has_value());
    } else {
        ASSERT_TRUE(got.converted.has_value());
        EXPECT_EQ(*got.converted, c.result);
    }
}

// With this mark a text counts as UTF-8 whatever follows. "caf\xe9" alone goes into Windows-1252
// as it is, but after the mark its byte E9h is refused.
const std::string kBom = "\xEF\xBB\xBF";

// The two windows-1253 rows with FFh show why the source page matters. That page has no character
// for FFh, so the bytes cannot stay as they are. Read as Windows-1252, FFh is U+00FF, which 1253
// cannot hold, and the text is refused; read as IBM437 it is the no-break space U+00A0, which 1253
// has at A0h.
INSTANTIATE_TEST_SUITE_P(
    Pages, Conversion,
    testing::Values(
        // Into Windows-1252.
        Case{.what = "ASCII into 1252", .target = "windows-1252", .text = "plain\r\nlines\r\n"},
        Case{.what = "1252 bytes into 1252",
             .target = "windows-1252",
             .text = "caf\xe9\r\n\x80\r\n"},
        Case{.what = "UTF-8 into 1252",
             .target = "windows-1252",
             .text = "caf\xc3\xa9 \xe2\x82\xac\r\n",
             .result = "caf\xe9 \x80\r\n"},
        Case{.what = "UTF-8 mark, ASCII, into 1252",
             .target = "windows-1252",
             .text = kBom + "ab\r\n",
             .result = "ab\r\n"},
        Case{.what = "UTF-8 mark and bytes no UTF-8, into 1252",
             .target = "windows-1252",
             .text = kBom + "ab\r\ncaf\xe9\r\n",
             .result = "",
             .refusedLine = 2,
             .refused = "the byte E9h"},
        Case{.what = "UTF-8 Greek into 1252, refused at its line",
             .target = "windows-1252",
             .text = "a\r\nb\n still b\r\nalpha \xce\xb1\r\n",
             .result = "",
             .refusedLine = 3,
             .refused = "\"\xce\xb1\" (U+03B1)"},
        Case{.what = "UTF-8 beyond the BMP into 1252",
             .target = "windows-1252",
             .text = "x\ny \xf0\x9f\x98\x80\n",
             .lineEnd = '\n',
             .result = "",
             .refusedLine = 2,
             .refused = "\"\xf0\x9f\x98\x80\" (U+1F600)"},
        // Into UTF-8.
        Case{.what = "UTF-8 into UTF-8", .target = "UTF-8", .text = "caf\xc3\xa9\r\n"},
        Case{.what = "UTF-8 with its mark into UTF-8", .target = "UTF-8", .text = kBom + "x\r\n"},
        Case{.what = "ASCII into UTF-8", .target = "UTF-8", .text = "x\r\n"},
        Case{.what = "1252 into UTF-8",
             .target = "UTF-8",
             .text = "\xe9t\xe9 \x80\x81\r\n",
             .result = "\xc3\xa9t\xc3\xa9 \xe2\x82\xac\xc2\x81\r\n"},
        Case{.what = "IBM437 by MergeCodePage into UTF-8",
             .target = "UTF-8",
             .source = "IBM437",
             .text = "caf\x82 \xb0\r\n",
             .result = "caf\xc3\xa9 \xe2\x96\x91\r\n"},
        Case{.what = "MergeCodePage naming UTF-8 reads 1252",
             .target = "UTF-8",
             .source = "UTF-8",
             .text = "\xe9\r\n",
             .result = "\xc3\xa9\r\n"},
        Case{.what = "UTF-8 mark and bytes no UTF-8, into UTF-8",
             .target = "UTF-8",
             .text = kBom + "ok\r\n\xe9\r\n",
             .result = "",
             .refusedLine = 2,
             .refused = "the byte E9h"},
        Case{.what = "a byte MergeCodePage has no character for, into UTF-8",
             .target = "UTF-8",
             .source = "windows-1253",
             .text = "a\nb\xd2\n",
             .lineEnd = '\n',
             .result = "",
             .refusedLine = 2,
             .refused = "the byte D2h"},
        // Into other single-byte pages.
        Case{.what = "UTF-8 into IBM437",
             .target = "IBM437",
             .text = "caf\xc3\xa9 \xe2\x96\x91\r\n",
             .result = "caf\x82 \xb0\r\n"},
        Case{.what = "UTF-8 euro into IBM437, refused",
             .target = "IBM437",
             .text = "\xe2\x82\xac\r\n",
             .result = "",
             .refusedLine = 1,
             .refused = "\"\xe2\x82\xac\" (U+20AC)"},
        Case{.what = "IBM437 bytes into IBM437", .target = "IBM437", .text = "caf\x82\r\n"},
        Case{.what = "UTF-8 Cyrillic into KOI8-R",
             .target = "KOI8-R",
             .text = "\xd0\x96\r\n",
             .result = "\xf6\r\n"},
        Case{.what = "UTF-8 mark, ASCII, into KOI8-R",
             .target = "KOI8-R",
             .text = kBom + "ab\r\n",
             .result = "ab\r\n"},
        Case{.what = "a byte 1253 lacks, read as 1252, not held by 1253",
             .target = "windows-1253",
             .text = "\xa3\xff\r\n",
             .result = "",
             .refusedLine = 1,
             .refused = "\"\xc3\xbf\" (U+00FF)"},
        Case{.what = "bytes 1253 lacks, read as IBM437, held by 1253",
             .target = "windows-1253",
             .source = "IBM437",
             .text = "x\xff\r\n",
             .result = "x\xa0\r\n"},
        Case{.what = "1252 bytes, that are no UTF-8, into ISO-8859-15",
             .target = "ISO-8859-15",
             .text = "caf\xe9\r\n"},
        Case{.what = "UTF-8 euro into ISO-8859-15",
             .target = "ISO-8859-15",
             .text = "\xe2\x82\xac\r\n",
             .result = "\xa4\r\n"}),
    [](const testing::TestParamInfo<Case>& info) {
        // GoogleTest accepts only letters, digits and underscores in a name, so "UTF-8 into 1252"
        // becomes UTF_8_into_1252. Names must stay unique, so two descriptions may not differ in
        // punctuation alone.
        std::string name = info.param.what;
        for (char& ch : name) {
            // The cast is needed because isalnum is undefined for negative values, which a plain
            // char can have.
            ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        }
        return name;
    });

// The last value of the refusal chooses the ending: false for a character the target page lacks,
// true for a byte that has no meaning in the page it is read in.
TEST(ConversionMessage, NamesTheFileTheLineAndTheCharacter) {
    EXPECT_EQ(quip::ConversionRefusalMessage("/t/a.txt", {3, "\"\xce\xb1\" (U+03B1)", false}),
              "/t/a.txt was not merged: its line 3 holds \"\xce\xb1\" (U+03B1), which the "
              "tagline file's code page cannot hold");
    EXPECT_EQ(quip::ConversionRefusalMessage("b", {1, "the byte AAh", true}),
              "b was not merged: its line 1 holds the byte AAh, which stands for no character in "
              "the code page it is read in");
}

TEST(ToUtf8, EveryPageAndUtf8WithBytesThatAreNone) {
    EXPECT_EQ(quip::ToUtf8("caf\xe9\x80", quip::CodePage()), "caf\xc3\xa9\xe2\x82\xac");
    EXPECT_EQ(quip::ToUtf8("caf\x82", Page("IBM437")), "caf\xc3\xa9");
    // Unlike the conversion for a merge, this one does not refuse: the stray FFh becomes U+FFFD,
    // written EF BF BD, and the text after it is kept.
    EXPECT_EQ(quip::ToUtf8("ok \xc3\xa9 \xff!", Page("UTF-8")), "ok \xc3\xa9 \xef\xbf\xbd!");
}

}  // namespace
