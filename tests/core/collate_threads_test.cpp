// SPDX-License-Identifier: GPL-3.0-or-later
// The sort on many threads puts big files in exactly the order the sort on
// one thread gives, in locales whose keys come from the per-character table
// and in locales whose keys come from the collator itself.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/codepage.h"
#include "core/collate.h"
#include "core/line_sort.h"
#include "core/workers.h"

namespace {

// Lines much like a tagline file's, with the traps of the threaded sort:
// whole groups of lines that share their first dozens of bytes (one group
// bigger than any one thread's standing working space), many lines equal
// but for case, hyphens and apostrophes that only break ties, empty lines,
// and accented and Windows-only letters.
std::vector<std::string> BigMixedLines(unsigned seed, std::size_t count) {
    const std::vector<std::string> beginnings = {
        "",
        "",
        "If the modem ate my homework, the ",
        "IF THE MODEM ATE MY HOMEWORK, THE ",
        "If the modem ate my home-work, the ",
        "Real programmers' ",
        "caf\xE9 au lait, caf\xE9 au ",
        "co-op members of the coop ",
        "chata ",
        "\xC5ngstr\xF6m and \x8A",
    };
    const std::vector<std::string> words = {
        "a",    "A",    "cat",   "CAT",  "sysop", "l\xB7l", "ch", "\xE9", "\xC9",
        "\xF6", "\xDF", "\x9C",  "-",    "'",     " ",      "  ", "1",    "9",
        "\t",   "\x85", "zebra", "\xE6", "aa",    "\x80",   "!",  "."};
    std::mt19937 random(seed);
    auto pick = [&random](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    std::vector<std::string> lines;
    lines.reserve(count);
    while (lines.size() < count) {
        if (!lines.empty() && pick(6) == 0) {
            std::string again = lines[pick(lines.size())];
            for (char& c : again) {
                if (c >= 'a' && c <= 'z' && pick(3) == 0) {
                    c = static_cast<char>(c - 'a' + 'A');
                }
            }
            lines.push_back(again);
            continue;
        }
        std::string line = beginnings[pick(beginnings.size())];
        for (std::size_t n = pick(8); n > 0; --n) {
            line += words[pick(words.size())];
        }
        lines.push_back(line);
    }
    return lines;
}

// The same lines in UTF-8; with otherScripts, also with Greek, Cyrillic and
// Japanese words and bytes that are no UTF-8, which only the collator's own
// keys can order.
std::vector<std::string> InUtf8(const std::vector<std::string>& lines, bool otherScripts) {
    const std::vector<std::string> others = {"\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 ",
                                             "\xD0\x9F\xD1\x80\xD0\xB8 ",
                                             "\xE6\x97\xA5\xE6\x9C\xAC ", "\xFF\xC3 "};
    std::vector<std::string> out;
    out.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string line;
        if (otherScripts && i % 3 == 0) {
            line = others[i % others.size()];
        }
        for (unsigned char c : lines[i]) {
            const char32_t u = quip::Cp1252ToUnicode(c);
            if (u < 0x80) {
                line += static_cast<char>(u);
            } else if (u < 0x800) {
                line += static_cast<char>(0xC0 | (u >> 6));
                line += static_cast<char>(0x80 | (u & 0x3F));
            } else {
                line += static_cast<char>(0xE0 | (u >> 12));
                line += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
                line += static_cast<char>(0x80 | (u & 0x3F));
            }
        }
        out.push_back(std::move(line));
    }
    return out;
}

// The order as the positions in the file, for the given number of threads.
std::vector<std::size_t> OrderOn(unsigned threads, const std::vector<std::string>& lines,
                                 const std::string& locale, bool utf8) {
    std::vector<std::string_view> views(lines.begin(), lines.end());
    quip::SetWorkerThreads(threads);
    quip::SortLinesInLocale(views, locale, {.utf8 = utf8});
    quip::SetWorkerThreads(0);
    // Each view still points into its own line, which tells the line.
    std::unordered_map<const char*, std::size_t> index;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        index[lines[i].data()] = i;
    }
    std::vector<std::size_t> order;
    order.reserve(views.size());
    for (std::string_view v : views) {
        order.push_back(index.at(v.data()));
    }
    return order;
}

struct ThreadsCase {
    const char* name;
    const char* locale;
    unsigned seed;
    std::size_t lines;
    enum { Cp1252, Utf8, Utf8OtherScripts } text = Cp1252;
};

class ThreadedSort : public testing::TestWithParam<ThreadsCase> {};

TEST_P(ThreadedSort, GivesTheOrderOfOneThread) {
    const ThreadsCase& c = GetParam();
    std::vector<std::string> lines = BigMixedLines(c.seed, c.lines);
    const bool utf8 = c.text != ThreadsCase::Cp1252;
    if (utf8) {
        lines = InUtf8(lines, c.text == ThreadsCase::Utf8OtherScripts);
    }
    const std::vector<std::size_t> alone = OrderOn(1, lines, c.locale, utf8);
    for (unsigned threads : {2u, 3u, 8u, 16u}) {
        EXPECT_EQ(OrderOn(threads, lines, c.locale, utf8), alone) << threads << " threads";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Collation, ThreadedSort,
    testing::Values(ThreadsCase{"RootTable", "", 1, 60000},
                    ThreadsCase{"EnglishTable", "en_US", 2, 90000},
                    ThreadsCase{"GermanTable", "de_DE", 3, 40000},
                    ThreadsCase{"SwedishTable", "sv_SE", 4, 40000},
                    ThreadsCase{"CzechDigraphs", "cs_CZ", 5, 30000},
                    ThreadsCase{"FrenchCanadaCollatorKeys", "fr_CA", 6, 30000},
                    ThreadsCase{"DanishCollatorKeys", "da_DK", 7, 30000},
                    ThreadsCase{"Utf8Table", "en_US", 8, 40000, ThreadsCase::Utf8},
                    ThreadsCase{"Utf8OtherScriptsCollatorKeys", "de_DE", 9, 30000,
                                ThreadsCase::Utf8OtherScripts}),
    [](const testing::TestParamInfo<ThreadsCase>& info) { return std::string(info.param.name); });

// The sort in two halves: the keys made while the calling thread works on,
// then the sort, give the order of the sort in one call; a sort stopped
// before its second half ends at once and cleanly.
TEST(LineSortInHalves, GivesTheOrderOfOneCall) {
    const std::vector<std::string> lines = BigMixedLines(11, 70000);
    std::vector<std::string_view> inOneCall(lines.begin(), lines.end());
    quip::SortLinesInLocale(inOneCall, "en_US");
    for (unsigned threads : {1u, 4u}) {
        quip::SetWorkerThreads(threads);
        std::vector<std::string_view> inHalves(lines.begin(), lines.end());
        quip::LineSortInLocale sort(inHalves, "en_US");
        std::string otherWork(1 << 20, 'x');  // the calling thread goes on meanwhile
        sort.waitForKeys();
        sort.sort(inHalves);
        quip::SetWorkerThreads(0);
        EXPECT_EQ(inHalves, inOneCall) << threads << " threads";
    }
}

TEST(LineSortInHalves, StoppedEarly) {
    const std::vector<std::string> lines = BigMixedLines(12, 70000);
    std::vector<std::string_view> views(lines.begin(), lines.end());
    const std::vector<std::string_view> before = views;
    quip::SetWorkerThreads(4);
    {
        quip::LineSortInLocale sort(views, "fr_CA");
        sort.stop();
        EXPECT_THROW(sort.sort(views), std::exception);
    }
    { quip::LineSortInLocale endsUnsorted(views, "de_DE"); }
    quip::SetWorkerThreads(0);
    EXPECT_EQ(views, before);
}

}  // namespace
