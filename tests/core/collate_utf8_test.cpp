// SPDX-License-Identifier: GPL-3.0-or-later
// The sort of UTF-8 lines: the order of big, mixed inputs in many scripts,
// with invalid bytes among them, checked pair by pair against the collator
// itself in several locales, and a few worked rows.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "collator_order.h"
#include "core/codepage.h"
#include "core/collate.h"

namespace {

// Feeds UTF-8 lines, and lines in other single-byte code pages, to the locale sort. A few short
// rows have their order written out, while sets of 12000 generated lines go to ExpectCollatorOrder
// together with a locale and the code page that says how to read their bytes. The generators use
// fixed seeds and keep no state between calls, so each test builds its own lines and can run
// alone. One generator has a western mode, which keeps to characters Windows-1252 can hold and so
// steers the sort to its per-character table.
std::vector<std::string> SortedUtf8(std::vector<std::string> lines, const std::string& locale) {
    std::vector<std::string_view> views(lines.begin(), lines.end());
    // The option makes C3 A9 count as one "é"; by default the sort reads lines as single-byte
    // text, where those are two characters.
    quip::SortLinesInLocale(views, locale, {.utf8 = true});
    // The views point into the parameter lines, which ends with this function, so the caller gets
    // copies of the text.
    return {views.begin(), views.end()};
}

// In the second row the letters are equal throughout, so accents decide: "ete" comes first, and
// the two accented lines, which differ only in case, keep their input order. In the Russian row
// the Cyrillic letters come before the Latin "b".
TEST(Utf8Sort, WorkedRows) {
    // Some literals below are split after an escape because the next letter is a hex digit: "\x89"
    // followed directly by "cole" would be read as one longer escape.
    const struct {
        const char* locale;
        std::vector<std::string> lines;
        std::vector<std::string> expected;
    } cases[] = {
        {"en_US",
         {"zoo",
          "\xC3\x89"
          "cole",
          "apple",
          "\xC3\xA9"
          "clair"},
         {"apple",
          "\xC3\xA9"
          "clair",
          "\xC3\x89"
          "cole",
          "zoo"}},
        // Case plays no part, file order stays among equals.
        {"en_US",
         {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9", "ete"},
         {"ete", "\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9"}},
        // Swedish puts "ö" after "z"; German beside "o".
        {"sv_SE", {"\xC3\xB6l", "zon", "ost"}, {"ost", "zon", "\xC3\xB6l"}},
        {"de_DE", {"\xC3\xB6l", "zon", "ost"}, {"\xC3\xB6l", "ost", "zon"}},
        {"ru_RU",
         {"\xD1\x8F", "\xD0\x90", "b", "\xD0\xB1"},
         {"\xD0\x90", "\xD0\xB1", "\xD1\x8F", "b"}},
        {"en_US", {"co-op", "coop", "cop"}, {"coop", "co-op", "cop"}},
    };
    for (const auto& c : cases) {
        // Several rows share a locale, so the label alone does not tell which one failed; the
        // printed lines do.
        EXPECT_EQ(SortedUtf8(c.lines, c.locale), c.expected) << c.locale;
    }
}

// Lines of many scripts, or with western only those Windows-1252 holds
// (files this big of such lines get their keys from the per-character table).
std::vector<std::string> MixedUtf8Lines(unsigned seed, bool western = false) {
    // Some pieces are not valid UTF-8 by themselves: FF, a lone C3, the cut-off E2 82 and a stray
    // 80. What they become depends on their neighbours. C3 followed by 80 joins into "À", and E2
    // 82 followed by 80 into a subscript zero, so the lines mix broken and whole characters in
    // ways the list does not show.
    const std::vector<std::string> pieces = {"a",
                                             "A",
                                             "b",
                                             "c",
                                             "C",
                                             "h",
                                             "l",
                                             "L",
                                             "o",
                                             "s",
                                             "z",
                                             "Z",
                                             " ",
                                             "-",
                                             "'",
                                             "1",
                                             "9",
                                             "\xC3\xA9",
                                             "\xC3\x89",
                                             "\xC3\xA8",
                                             "\xC3\xB6",
                                             "\xC3\x96",
                                             "\xC3\xA5",
                                             "\xC3\xA6",
                                             "\xC3\x9F",
                                             "\xC5\x93",
                                             "\xC5\xA0",
                                             "\xC2\xB7",
                                             "e\xCC\x81",  // e and a combining acute
                                             "\xCE\xA3",
                                             "\xCF\x83",
                                             "\xCF\x82",
                                             "\xCE\xB1",
                                             "\xD0\x96",
                                             "\xD0\xB6",
                                             "\xD1\x91",
                                             "\xE6\x9D\xB1",
                                             "\xE4\xBA\xAC",
                                             "\xE3\x81\x82",
                                             "\xF0\x9F\x98\x80",
                                             "\xE2\x82\xAC",
                                             "\xE2\x80\x94",
                                             "\xEF\xBB\xBF",
                                             "\xFF",
                                             "\xC3",
                                             "\xE2\x82",
                                             "\x80",
                                             "ch",
                                             "CH",
                                             "l\xC2\xB7l",
                                             "\t",
                                             "!",
                                             "."};
    // The order matters, because western lines draw from the first three entries only. Taking one
    // of those out would let the Cyrillic beginning move up into their range, and Windows-1252
    // cannot hold it.
    const std::vector<std::string> beginnings = {
        "",
        "",
        "The quick brown fox ",
        "\xD0\x9C\xD0\xBE\xD0\xB9 \xD0\xBA\xD0\xBE\xD1\x82 ",
        "caf\xC3\xA9 au lait, caf\xC3\xA9 ",
        "co-op members of the coop "};
    // Each piece must decode to characters that Windows-1252 has, or the western lines would no
    // longer test the per-character table. The euro sign E2 82 AC is byte 0x80 there, for example,
    // and C2 81 is U+0081, which stands for byte 0x81.
    const std::vector<std::string> westernPieces = {"a",
                                                    "A",
                                                    "b",
                                                    "c",
                                                    "C",
                                                    "h",
                                                    "l",
                                                    "L",
                                                    "o",
                                                    "s",
                                                    "z",
                                                    "Z",
                                                    " ",
                                                    "-",
                                                    "'",
                                                    "1",
                                                    "\xC3\xA9",
                                                    "\xC3\x89",
                                                    "\xC3\xA8",
                                                    "\xC3\xB6",
                                                    "\xC3\x96",
                                                    "\xC3\xA5",
                                                    "\xC3\xA6",
                                                    "\xC3\x9F",
                                                    "\xC5\x93",
                                                    "\xC5\x92",
                                                    "\xC5\xA0",
                                                    "\xC2\xB7",
                                                    "\xE2\x82\xAC",
                                                    "\xE2\x80\x94",
                                                    "\xE2\x80\x99",
                                                    "\xC2\xBD",
                                                    "\xC2\x81",
                                                    "ch",
                                                    "l\xC2\xB7l",
                                                    "\t",
                                                    "!"};
    // A reference to one of the two lists, so neither is copied; both live until the function
    // returns.
    const std::vector<std::string>& from = western ? westernPieces : pieces;
    std::mt19937 random(seed);
    auto pick = [&random](std::size_t n) {
        // The upper bound is included, so n - 1 is the last valid index. n must not be 0, which is
        // why the loop tests for an empty vector before it picks an earlier line.
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    std::vector<std::string> lines;
    for (int i = 0; i < 12000; ++i) {
        if (!lines.empty() && pick(5) == 0) {
            // Repeats about one line in five unchanged, so the sort meets lines that are equal
            // byte for byte. Pushing an element of the same vector is allowed: push_back must work
            // even if the vector has to grow.
            lines.push_back(lines[pick(lines.size())]);
            continue;
        }
        // The first three beginnings are ASCII.
        std::string line = beginnings[pick(western ? 3 : beginnings.size())];
        // 0 to 11 pieces, so a line may be just its beginning, or empty when that is empty too.
        for (std::size_t n = pick(12); n > 0; --n) {
            line += from[pick(from.size())];
        }
        lines.push_back(line);
    }
    return lines;
}

// The parameter is the locale name. Both tests on this fixture run for each locale in the list at
// the end, so adding one there adds two tests.
class Utf8OrderAgainstCollator : public testing::TestWithParam<const char*> {};

TEST_P(Utf8OrderAgainstCollator, MatchesPairByPair) {
    // The page must be UTF-8, to match the bytes the generator writes. Taking the value without a
    // check relies on Named knowing the name, as dereferencing an empty optional is undefined.
    ExpectCollatorOrder(MixedUtf8Lines(11), GetParam(), *quip::CodePage::Named("UTF-8"));
}

// The same check on lines without other scripts or broken bytes. The test above covers those, and
// such lines are not the ones that get their keys from the table.
TEST_P(Utf8OrderAgainstCollator, WesternTextMatchesPairByPair) {
    ExpectCollatorOrder(MixedUtf8Lines(13, true), GetParam(), *quip::CodePage::Named("UTF-8"));
}

// Lines of random bytes of a single-byte code page: files this big get their
// keys from the per-character table, made from the code page's characters.
class SingleByteOrderAgainstCollator
    : public testing::TestWithParam<std::pair<const char*, const char*>> {};

// The parameter pairs a code page name with a locale. The lines are the same bytes for each pair,
// but they stand for different characters: 0x82 is "é" in IBM437 and something else in KOI8-R.
TEST_P(SingleByteOrderAgainstCollator, MatchesPairByPair) {
    // The generator's raw numbers are used with a remainder, not through a distribution. The
    // standard fixes the output of mt19937, so these lines come out the same with any standard
    // library.
    std::mt19937 random(5);
    std::vector<std::string> lines;
    const std::string common[] = {"", "the ", "co-op ", "a"};
    for (int i = 0; i < 12000; ++i) {
        // The 4 is the size of common; change the two together.
        std::string line = common[random() % 4];
        // 0 to 9 characters after the beginning. About a third are drawn from a to z, and the rest
        // from all 256 byte values.
        for (std::size_t n = random() % 10; n > 0; --n) {
            // Letters often, any byte but the line ends and NUL sometimes.
            char c = random() % 3 == 0 ? static_cast<char>('a' + random() % 26)
                                       : static_cast<char>(random() % 256);
            // The comparisons bind tighter than the conditional, so this appends 'x' in place of
            // CR, LF or NUL, and c otherwise. The line keeps the length drawn for it.
            line += c == '\r' || c == '\n' || c == '\0' ? 'x' : c;
        }
        lines.push_back(line);
    }
    // first is the code page and second the locale. The name must be one that Named accepts,
    // because the optional is dereferenced unchecked.
    ExpectCollatorOrder(lines, GetParam().second, *quip::CodePage::Named(GetParam().first));
}

// Tests are named by index because the code page names contain hyphens, which test names may not.
// Inserting a pair in the middle renumbers those after it. The last pair has an empty locale,
// which asks for the root order.
INSTANTIATE_TEST_SUITE_P(Collation, SingleByteOrderAgainstCollator,
                         testing::Values(std::pair("IBM437", "en_US"), std::pair("IBM850", "fr_FR"),
                                         std::pair("KOI8-R", "ru_RU"),
                                         std::pair("ISO-8859-15", "de_DE"),
                                         std::pair("IBM866", "")),
                         [](const auto& info) { return std::to_string(info.index); });

// No name function is given, so the tests are numbered 0 to 10 in the order of this list, and the
// number in a failure leads back to the locale by position.
INSTANTIATE_TEST_SUITE_P(Collation, Utf8OrderAgainstCollator,
                         testing::Values("", "en_US", "de_DE", "fr_FR", "sv_SE", "cs_CZ", "ca_ES",
                                         "ru_RU", "el_GR", "ja_JP", "zh_CN"));

}  // namespace
