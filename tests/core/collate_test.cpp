// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/collate.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "collator_order.h"
#include "core/codepage.h"

namespace {

// Sorts lines by locale and checks the order in two ways, with small tables of expected results
// and with 12000 generated lines compared against the collator, and then checks how the locale is
// read from the environment. The sort rearranges string views in place while the strings they
// point into stay where they are, so those strings must outlive the views. The environment tests
// change variables of the whole process; their fixture saves the old values before each case and
// puts them back afterwards.
std::vector<std::string> Sorted(std::vector<std::string> lines, const std::string& locale) {
    std::vector<std::string_view> views(lines.begin(), lines.end());
    quip::SortLinesInLocale(views, locale);
    // Copies the text out of the views while the strings in lines still exist; returning the views
    // themselves would leave them dangling.
    return {views.begin(), views.end()};
}

struct OrderCase {
    // Becomes part of the test's name, so it must be unique in its table and hold only letters,
    // digits and underscores.
    const char* name;
    const char* locale;
    std::vector<std::string> lines;
    std::vector<std::string> expected;
};

class SortOrder : public testing::TestWithParam<OrderCase> {};

// The whole vector is compared, so ties count too: "alpha", "ALPHA", "Alpha" must leave in the
// order they came in.
TEST_P(SortOrder, PutsLinesInTheLocaleOrder) {
    EXPECT_EQ(Sorted(GetParam().lines, GetParam().locale), GetParam().expected);
}

// Each row gives the input, then the expected order. In the hyphen row "co-op" first compares as
// "coop", which puts it before "cooper", and only then does the hyphen place it after "coop". The
// same three lines run under sv_SE and de_DE to show that the locale decides where "\xF6" goes.
INSTANTIATE_TEST_SUITE_P(
    Collation, SortOrder,
    testing::Values(
        OrderCase{"CaseIgnored", "en_US", {"beta", "Alpha", "gamma"}, {"Alpha", "beta", "gamma"}},
        OrderCase{"CaseOnlyKeepsFileOrder",
                  "en_US",
                  {"b", "alpha", "ALPHA", "Alpha", "a"},
                  {"a", "alpha", "ALPHA", "Alpha", "b"}},
        OrderCase{"CaseOnlyKeepsFileOrderReversed",
                  "en_US",
                  {"Alpha", "ALPHA", "alpha"},
                  {"Alpha", "ALPHA", "alpha"}},
        OrderCase{"HyphenBreaksTiesOnly",
                  "en_US",
                  {"cooper", "co-op", "coo", "coop", "cop"},
                  {"coo", "coop", "co-op", "cooper", "cop"}},
        OrderCase{"ApostropheBreaksTiesOnly",
                  "en_US",
                  {"Don't panic", "Dont worry", "Dont panic", "Done"},
                  {"Done", "Dont panic", "Don't panic", "Dont worry"}},
        OrderCase{"AccentBesideItsLetter",
                  "en_US",
                  {"zebra", "caf\xE9", "cafes", "cafe"},
                  {"cafe", "caf\xE9", "cafes", "zebra"}},
        OrderCase{"AccentCountsAfterLetters",
                  "en_US",
                  {"r\xE9sum\xE9", "resume", "R\xC9SUM\xC9", "resumes"},
                  {"resume", "r\xE9sum\xE9", "R\xC9SUM\xC9", "resumes"}},
        OrderCase{"WindowsOnlyLettersDecoded",
                  "en_US",
                  {"Ta", "Sz", "\x8Aum"},  // 0x8A is S with caron
                  {"\x8Aum", "Sz", "Ta"}},
        OrderCase{"EmptyLineFirst", "en_US", {"b", "", "-", "a"}, {"", "-", "a", "b"}},
        OrderCase{
            "SwedishLettersAfterZ", "sv_SE", {"\xF6l", "zebra", "ol"}, {"ol", "zebra", "\xF6l"}},
        OrderCase{"GermanLettersBesideTheirBase",
                  "de_DE",
                  {"\xF6l", "zebra", "ol"},
                  {"ol", "\xF6l", "zebra"}},
        OrderCase{"RootWhenNoLocale", "", {"b", "\xC4", "a"}, {"a", "\xC4", "b"}},
        OrderCase{"CzechDigraphAfterH",
                  "cs_CZ",
                  {"chata", "hrad", "ceta", "ihned"},
                  {"ceta", "hrad", "chata", "ihned"}}),
    [](const testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

// The order of big, mixed inputs, checked pair by pair against the collator
// itself. Long shared beginnings and many repeats reach every part of the
// sort that small tables do not, and files this big get their keys from the
// per-character table where the locale allows it.
std::vector<std::string> MixedLines(unsigned seed) {
    // Single bytes are Windows-1252. The longer pieces are there for locales that sort some letter
    // groups as a unit, such as Czech "ch" and Danish "aa".
    const std::vector<std::string> pieces = {
        "a",    "A",    "b",    "c",    "C",    "h",      "l",    "L",    "o",    "s",    "z",
        "Z",    " ",    "  ",   "-",    "'",    "1",      "9",    "\xB7", "\xE9", "\xC9", "\xE8",
        "\xF6", "\xD6", "\xE5", "\xE6", "\xDF", "\x9C",   "\x8A", "\x9A", "\x85", "\x80", "\x81",
        "\t",   "\x1A", "ch",   "CH",   "aa",   "l\xB7l", "\xBD", "!",    "."};
    // The empty beginning is listed twice, so about a third of the newly made lines share no long
    // start.
    const std::vector<std::string> beginnings = {"",
                                                 "",
                                                 "The quick brown fox jumps over the lazy ",
                                                 "THE QUICK BROWN FOX JUMPS OVER ",
                                                 "co-op members of the coop ",
                                                 "caf\xE9 au lait, caf\xE9 au "};
    // A fixed seed repeats the same lines on each run with one standard library; another library's
    // distribution may draw differently.
    std::mt19937 random(seed);
    auto pick = [&random](std::size_t n) {
        // Both bounds are inclusive, hence n - 1. With n of 0 this would wrap to a huge bound, so
        // callers must pass at least 1.
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    std::vector<std::string> lines;
    for (int i = 0; i < 12000; ++i) {
        // The empty check must come first, since the body picks from lines. About one line in five
        // is a repeat.
        if (!lines.empty() && pick(5) == 0) {
            // A copy, not a reference, so that changing the case below leaves the earlier line as
            // it was.
            std::string again = lines[pick(lines.size())];
            if (pick(2) == 0) {
                // Raises only a to z; accented bytes pass through, so "caf\xE9" becomes "CAF\xE9".
                std::transform(again.begin(), again.end(), again.begin(), [](char c) {
                    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
                });
            }
            lines.push_back(again);
            continue;
        }
        std::string line = beginnings[pick(beginnings.size())];
        // Adds 0 to 11 pieces; an empty beginning with none gives an empty line.
        for (std::size_t n = pick(12); n > 0; --n) {
            line += pieces[pick(pieces.size())];
        }
        lines.push_back(line);
    }
    return lines;
}

class OrderAgainstCollator : public testing::TestWithParam<const char*> {};

TEST_P(OrderAgainstCollator, MatchesPairByPair) {
    // The same seed for each locale, so the cases differ only in the order asked for.
    ExpectCollatorOrder(MixedLines(7), GetParam(), quip::CodePage());
}

INSTANTIATE_TEST_SUITE_P(Collation, OrderAgainstCollator,
                         testing::Values("", "en_US", "de_DE", "fr_FR", "fr_CA", "sv_SE", "es_ES",
                                         "da_DK", "cs_CZ", "hu_HU", "ca_ES"));

// The user's locale from the environment.
struct LocaleCase {
    const char* name;
    // No value means the variable is unset, while an empty string means it is set but empty. The
    // table needs both.
    std::optional<std::string> lcAll, lcCollate, lang;
    std::string expected;
};

class UserLocale : public testing::TestWithParam<LocaleCase> {
protected:
    // Copies each value into a string at once, because a later setenv or unsetenv may invalidate
    // the pointer getenv returned.
    void SetUp() override {
        for (const char* name : kNames) {
            const char* value = getenv(name);
            m_saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    // Runs after a failed check too. A variable that was unset before is removed again, not left
    // empty.
    void TearDown() override {
        for (std::size_t i = 0; i < kNames.size(); ++i) {
            Set(kNames[i], m_saved[i]);
        }
    }
    static void Set(const char* name, const std::optional<std::string>& value) {
        if (value) {
            // The last argument lets setenv replace an existing value; with 0 the machine's own
            // LANG would stay.
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    // m_saved is filled in this order and read back by the same index.
    static constexpr std::array<const char*, 3> kNames = {"LC_ALL", "LC_COLLATE", "LANG"};

private:
    std::vector<std::optional<std::string>> m_saved;
};

// Sets or clears all three variables in each case, so the environment the tests are started from
// cannot change the result.
TEST_P(UserLocale, TakesTheFirstSetVariable) {
    const LocaleCase& c = GetParam();
    Set("LC_ALL", c.lcAll);
    Set("LC_COLLATE", c.lcCollate);
    Set("LANG", c.lang);
    EXPECT_EQ(quip::UserCollationLocale(), c.expected);
}

// The codeset and modifier are cut off, so "sr_RS.UTF-8@latin" gives "sr_RS". "C" and "POSIX" give
// the empty root name and still count as set: LC_ALL of "C" hides a German LC_COLLATE.
INSTANTIATE_TEST_SUITE_P(
    Environment, UserLocale,
    testing::Values(LocaleCase{"NoneSet", {}, {}, {}, ""},
                    LocaleCase{"LangWithCodeset", {}, {}, "en_US.UTF-8", "en_US"},
                    LocaleCase{"CollateBeforeLang", {}, "de_DE@euro", "en_US", "de_DE"},
                    LocaleCase{"AllBeforeCollate", "sv_SE.ISO-8859-1", "de_DE", "en_US", "sv_SE"},
                    LocaleCase{"CodesetAndModifier", {}, {}, "sr_RS.UTF-8@latin", "sr_RS"},
                    LocaleCase{"EmptyCountsAsUnset", "", "", "fr_FR.UTF-8", "fr_FR"},
                    LocaleCase{"CIsRoot", {}, {}, "C", ""},
                    LocaleCase{"PosixIsRoot", {}, {}, "POSIX", ""},
                    LocaleCase{"CUtf8IsRoot", "C.UTF-8", {}, "en_US", ""},
                    LocaleCase{"FirstSetWinsEvenIfC", "C", "de_DE", "en_US", ""}),
    [](const testing::TestParamInfo<LocaleCase>& info) { return std::string(info.param.name); });

}  // namespace
