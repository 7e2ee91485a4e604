// SPDX-License-Identifier: GPL-3.0-or-later
// The code pages other than Windows-1252: which names the settings may give,
// how bytes show and come back, and the Unicode case folding of UTF-8 that
// the search and the de-dupe use.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/codepage.h"
#include "core/textrules.h"
#include "ops/dedupe_rules.h"
#include "ops/search.h"

namespace {

// Runs tables of byte strings, mostly written as hex escapes, through code page lookup, display
// decoding, encoding, case folding, search and de-dupe keys, and compares the exact results. A
// page comes from CodePage::Named as an optional. Decoding for display also reports whether the
// shown text can be turned back into the same bytes, and the strict encoder is asked to rebuild
// them only where that report is true. The plain encoder puts question marks where the strict one
// gives no value. Folding, search and de-dupe keys must agree on invalid bytes. The tests share no
// state and can run in any order.
TEST(CodePageNamed, KnowsUtf8AndSingleByteCodePagesOnly) {
    const struct {
        const char* name;
        bool known;
        // In the rows with known false, the two flags after it are filler, since they are compared
        // only when a page was found.
        bool utf8;
        bool windows1252;
    } cases[] = {
        {"", true, false, true},
        {"UTF-8", true, true, false},
        {"utf8", true, true, false},
        {"windows-1252", true, false, true},
        {"cp1252", true, false, true},
        {"IBM437", true, false, false},
        {"IBM850", true, false, false},
        {"IBM866", true, false, false},
        {"ISO-8859-1", true, false, false},
        {"ISO-8859-15", true, false, false},
        {"KOI8-R", true, false, false},
        // Unknown, or no single-byte code page with ASCII in its place.
        {"Klingon", false, false, false},
        {"UTF-16", false, false, false},
        {"Shift_JIS", false, false, false},
        {"ibm-037", false, false, false},
    };
    for (const auto& c : cases) {
        const std::optional<quip::CodePage> page = quip::CodePage::Named(c.name);
        // Stops the whole test at the first name wrongly accepted or refused, so the names after
        // it go unchecked until that one is right.
        ASSERT_EQ(page.has_value(), c.known) << c.name;
        if (page) {
            EXPECT_EQ(page->isUtf8(), c.utf8) << c.name;
            EXPECT_EQ(page->isWindows1252(), c.windows1252) << c.name;
        }
    }
}

// Every byte of a single-byte code page shows as its character and comes back,
// unless the code page leaves it undefined.
TEST(SingleByteCodePages, EveryDefinedByteComesBack) {
    // The 256 byte values in order, NUL included, to send through a page as one string after they
    // have gone through one at a time.
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    for (const char* name : {"IBM437", "IBM850", "IBM866", "ISO-8859-15", "KOI8-R"}) {
        const quip::CodePage page = *quip::CodePage::Named(name);
        // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop
        // would never end.
        for (int b = 0; b < 256; ++b) {
            // The count-and-character constructor keeps byte 0 as a string of length one; built
            // from a C string it would be empty.
            const std::string byte(1, static_cast<char>(b));
            bool exact = false;
            const std::u16string shown = page.decodeForDisplay(byte, &exact);
            // Has to stop the test on failure, because shown[0] is read below. It also pins one
            // UTF-16 unit per byte.
            ASSERT_EQ(shown.size(), 1u);
            // Either the byte comes back, or the page must show U+FFFD. A page cannot pass by
            // showing some character and calling it inexact.
            if (exact) {
                EXPECT_EQ(page.encodeExactly(shown), byte) << name << " " << b;
            } else {
                EXPECT_EQ(shown[0], u'\uFFFD') << name << " " << b;
            }
        }
        bool exact = false;
        const std::u16string shown = page.decodeForDisplay(all, &exact);
        // Checked only for a page that reports the whole string as exact. For the others this step
        // is passed over, and the loop above has already tested their bytes singly.
        if (exact) {
            EXPECT_EQ(page.encode(shown), all) << name;
        }
    }
}

TEST(SingleByteCodePages, ShowTheirOwnCharacters) {
    const quip::CodePage ibm437 = *quip::CodePage::Named("IBM437");
    EXPECT_EQ(ibm437.decode("\x82t\x82 \x90"), u"\u00E9t\u00E9 \u00C9");
    // The length is given because the literal holds a NUL, at which a plain C string would end
    // after "a".
    EXPECT_EQ(ibm437.decodeForDisplay(std::string("a\0\n\r", 4)), u"a\u2400\u240A\u240D");
    // U+1F600 takes two UTF-16 units but gives one question mark, so the result is 0x82 for the
    // first character and one mark for each of the other two.
    EXPECT_EQ(ibm437.encode(u"\u00E9\u20AC\U0001F600"), "\x82??");
    // The pictures U+2400, U+240A and U+240D turn back into bytes 0, 10 and 13 on this page.
    EXPECT_EQ(ibm437.encodeExactly(u"\u00E9\u2400\u240A\u240D"), std::string("\x82\0\n\r", 4));
    // One character the page lacks makes the strict encoder refuse the text, where encode above
    // wrote a question mark.
    EXPECT_EQ(ibm437.encodeExactly(u"\u20AC"), std::nullopt);
    const quip::CodePage koi8 = *quip::CodePage::Named("KOI8-R");
    EXPECT_EQ(koi8.decode("\xE4\xC1"), u"\u0414\u0430");  // "Да"
    EXPECT_EQ(koi8.encodeExactly(u"\u0414\u0430"), "\xE4\xC1");
}

TEST(Utf8CodePage, InvalidBytesShowAsReplacementAndNeverComeBackAsIt) {
    const quip::CodePage utf8 = *quip::CodePage::Named("UTF-8");
    const struct {
        // A std::string, not a C string, so that the row with a NUL inside keeps all of its seven
        // bytes.
        std::string bytes;
        std::u16string shown;
        bool exact;
    } cases[] = {
        {"Caf\xC3\xA9", u"Caf\u00E9", true},
        {"\xE2\x82\xAC \xF0\x9F\x98\x80", u"\u20AC \U0001F600", true},
        // The results window drops U+FEFF: its line is held as bytes.
        {"\xEF\xBB\xBFx", u"\uFEFFx", false},
        {"a\xFF"
         "b",
         u"a\uFFFDb", false},
        {"\xC3", u"\uFFFD", false},
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", false},  // an encoded surrogate
        {std::string("a\0b\nc\rd", 7), u"a\u2400b\u240Ac\u240Dd", false},
        // A picture in the text is a character of its own.
        {"\xE2\x90\x8A", u"\u240A", true},
    };
    for (const auto& c : cases) {
        // Starts as the opposite of the expected value, so a decoder that never writes the flag
        // fails the next check.
        bool exact = !c.exact;
        EXPECT_EQ(utf8.decodeForDisplay(c.bytes, &exact), c.shown) << c.bytes;
        EXPECT_EQ(exact, c.exact) << c.bytes;
        if (c.exact) {
            EXPECT_EQ(utf8.encodeExactly(c.shown), c.bytes);
        }
    }
    // Unlike on IBM437, the picture stays a character here. That is why a shown NUL, LF or CR
    // counts as inexact in the table: its picture could not be told from a real one.
    EXPECT_EQ(utf8.encode(u"\u240A"), "\xE2\x90\x8A");
    // The literal is split because "b" is a hex digit and would be read as part of the escape. The
    // lone surrogate becomes a single question mark.
    EXPECT_EQ(utf8.encode(u"a\xD800"
                          u"b"),
              "a?b");
    EXPECT_EQ(utf8.encodeExactly(u"\xDC00"), std::nullopt);
}

// An invalid byte folds to the three-byte form of U+DC00 plus its value: 0xFF gives U+DCFF, which
// is ED B3 BF. Valid UTF-8 never holds surrogates, so such a byte cannot equal a folded character.
TEST(FoldCaseUtf8, FoldsAsUnicodeSimpleFoldingAndKeepsInvalidBytesApart) {
    const struct {
        std::string text;
        std::string folded;
    } cases[] = {
        {"CAF\xC3\x89 Caf\xC3\xA9", "caf\xC3\xA9 caf\xC3\xA9"},
        {"\xCE\xA3\xCE\x9F\xCF\x82", "\xCF\x83\xCE\xBF\xCF\x83"},  // ΣΟς: σοσ
        {"\xD0\x81\xD0\x96", "\xD1\x91\xD0\xB6"},                  // ЁЖ: ёж
        {"\xE2\x84\xAA", "k"},                                     // Kelvin sign
        {"Stra\xC3\x9F"
         "e",
         "stra\xC3\x9F"
         "e"},                                     // simple folding keeps ß
        {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},  // Deseret, beyond the BMP
        {"\xFF", "\xED\xB3\xBF"},
        {"\xC3", "\xED\xB3\x83"},
    };
    for (const auto& c : cases) {
        std::string folded;
        quip::FoldCaseUtf8Into(c.text, folded);
        EXPECT_EQ(folded, c.folded) << c.text;
    }
}

// Matching has to respect character borders: C3 is the first byte of "é" (C3 A9), yet a search for
// C3 alone must not find it there. Folding can also change the length, as the three-byte Kelvin
// sign finds a plain "k". An empty search text matches nothing.
TEST(TaglineMatcherUtf8, MatchesWithUnicodeFolding) {
    const struct {
        std::string text;
        std::string line;
        bool unicode;
        bool matches;
    } cases[] = {
        {"\xC3\xA9", "CAF\xC3\x89", true, true},  // "é" finds "É"
        {"\xC3\x89", "caf\xC3\xA9", true, true},
        {"\xC3\xA9", "CAF\xC3\x89", false, false},  // a to z only
        {"cafe", "CAF\xC3\x89", true, false},       // accents count
        {"coffee", "A COFFEE a day", true, true},   // ASCII lines, the fast way
        {"\xC3\xA9", "cafe", true, false},
        {"k", "5 \xE2\x84\xAA", true, true},
        {"\xE2\x84\xAA", "kelvin", true, true},  // folded text is ASCII
        {"\xCF\x83\xCE\xBF\xCF\x86", "\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91", true, true},
        {"ss",
         "Stra\xC3\x9F"
         "e",
         true, false},
        // An invalid byte matches only itself, never part of a character.
        {"\xFF",
         "a\xFF"
         "b",
         true, true},
        {"\xFF",
         "a\xFE"
         "b",
         true, false},
        {"\xC3", "caf\xC3\xA9", true, false},
        {"", "anything", true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quip::TaglineMatcher(c.text, c.unicode).matches(c.line), c.matches)
            << c.text << " in " << c.line << (c.unicode ? " (Unicode)" : "");
    }
}

// Only the ASCII marks are dropped, so curly quotes stay in the key. A line made of nothing but
// marks gives an empty key, and an invalid byte takes the same form as in the folding test above.
TEST(DedupeKeyUtf8, DropsTheTwentyOneMarksAndFoldsUnicodeCase) {
    const struct {
        std::string line;
        std::string key;
    } cases[] = {
        {"CAF\xC3\x89 au lait!",
         "caf\xC3\xA9"
         "aulait"},
        {"\xE2\x80\x9CQuoted\xE2\x80\x9D (yes)", "\xE2\x80\x9Cquoted\xE2\x80\x9Dyes"},
        {"\xD0\x9C\xD0\x9E\xD0\xA1\xD0\x9A\xD0\x92\xD0\x90-1",
         "\xD0\xBC\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0"
         "1"},
        {" .,!?\"-_@'/#()^<>[]{}", ""},
        {"a\xFF!", "a\xED\xB3\xBF"},
    };
    for (const auto& c : cases) {
        std::string key;
        quip::DedupeKeyInto(c.line, key, true);
        EXPECT_EQ(key, c.key) << c.line;
    }
}

}  // namespace
