// SPDX-License-Identifier: GPL-3.0-or-later
// The random pick of one tagline: which lines can come, how likely each is,
// the filters, and the cycle that gives every tagline once before any twice.

#include "ops/pick.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "child_process.h"
#include "core/errors.h"
#include "ops/pick_cycle.h"
#include "ops/search.h"
#include "tempdir.h"

namespace {

// Tests a random pick at three levels: the seeded pick over whole files, the filter that decides
// which lines count as taglines, and the cycle that is kept in a state file between picks. The
// first two compare what the code gives over fixed seeds or tables with lists written out here or
// with a second, plainer calculation. The cycle tests share a fixture and take a pick in two
// calls, one that chooses and moves the state on and one that reads the chosen line. Picks that
// meet a damaged or odd state run in a forked child.
constexpr int kSeeds = 400;

// The lookup's result is dereferenced unchecked, so a caller must pass a name that Named resolves.
// The other rules keep their defaults, and callers then change the one they test.
quip::PickRules RulesFor(const char* codePage) {
    quip::PickRules rules;
    rules.codePage = *quip::CodePage::Named(codePage);
    return rules;
}

// Every seed's pick, counted.
std::map<std::string, int> PicksOver(const std::vector<std::string>& paths,
                                     const quip::PickRules& rules, int seeds) {
    std::map<std::string, int> picks;
    for (int seed = 0; seed < seeds; ++seed) {
        // A seed that gives no pick adds no entry, so a file without taglines leaves the map empty
        // instead of holding an empty line.
        if (const auto line = quip::PickTagline(paths, rules, static_cast<std::uint64_t>(seed))) {
            ++picks[*line];
        }
    }
    return picks;
}

// Every tagline of a file in order, by counting and taking each index.
std::vector<std::string> AllTaglines(const std::string& path, const quip::PickRules& rules) {
    std::vector<std::string> lines;
    const std::uint64_t count = quip::CountTaglines(path, rules);
    for (std::uint64_t i = 0; i < count; ++i) {
        lines.push_back(quip::TaglineAt(path, rules, i).value());
    }
    // One past the last index must give nothing. With value() above, which throws on a gap below
    // the count, this ties TaglineAt to CountTaglines from both sides.
    EXPECT_FALSE(quip::TaglineAt(path, rules, count).has_value()) << path;
    return lines;
}

// Each row is checked twice against the same set, through seeded picks and by walking the indexes,
// so both ways of reading must agree on what a tagline is.
TEST(PickTagline, EveryTaglineCanComeAndNothingElse) {
    const struct {
        const char* name;
        const char* codePage;
        // Rows with NUL bytes pass an explicit length, such as 8 for a, NUL, b, CR, LF, c, CR, LF;
        // built from the bare literal, the string would end at the first NUL.
        std::string bytes;
        std::set<std::string> taglines;  // empty: no pick at all
    } cases[] = {
        {"empty file", "", "", {}},
        {"only empty lines", "", "\r\n\r\n\r\n", {}},
        {"empty lines between", "", "\r\nOne\r\n\r\nTwo\r\n\r\n", {"One", "Two"}},
        {"one line, no line end", "", "Only one", {"Only one"}},
        {"last line without its end", "", "First\r\nLast", {"First", "Last"}},
        {"a lone LF inside a line is a control", "", "Up\nDown\r\nNext\r\n", {"Next"}},
        {"Ctrl-Z ends the data", "", "Kept\r\n\x1aLost\r\n", {"Kept"}},
        {"bytes as stored", "", "Caf\xe9\r\n\x80uro\r\n", {"Caf\xe9", "\x80uro"}},
        {"lines of blanks are none", "", "  \r\n\t\r\n\xa0 \r\nWord\r\n", {"Word"}},
        {"a tab inside is kept", "", "Tab\there\r\n", {"Tab\there"}},
        {"NULs", "", std::string("\0\0\0\r\n", 5), {}},
        {"NUL inside a line", "", std::string("a\0b\r\nc\r\n", 8), {"c"}},
        {"controls", "", "bell\x07\r\nesc\x1b[0m\r\ndel\x7f\r\nplain\r\n", {"plain"}},
        {"undefined Windows-1252 bytes are C1 controls", "", "x\x81y\r\nz\r\n", {"z"}},
        {"a lone byte order mark", "", "\xEF\xBB\xBF\r\n", {}},
        {"a byte order mark before the first tagline", "", "\xEF\xBB\xBFHi\r\n", {"Hi"}},
        {"a lone byte order mark, UTF-8", "UTF-8", "\xEF\xBB\xBF", {}},
        {"UTF-8 blanks and separators",
         "UTF-8",
         "\xC2\xA0\xE3\x80\x80\nline\xE2\x80\xA8sep\nC1\xC2\x85x\nCaf\xC3\xA9\n",
         {"Caf\xC3\xA9"}},
        {"invalid UTF-8 is text", "UTF-8", "\xFFok\n", {"\xFFok"}},
        {"IBM437", "IBM437", "\x82t\xe9\r\n \r\n", {"\x82t\xe9"}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        WriteBytes(dir.file("tags.tag"), c.bytes);
        quip::PickRules rules = RulesFor(c.codePage);
        // Auto has to judge each file by its own bytes: the LF in "Up\nDown\r\n" is a control
        // inside a line, while in the UTF-8 rows that have no CR the same byte ends the line.
        rules.lineEnds = quip::LineEnds::Auto;
        std::set<std::string> picked;
        // No row has more than two taglines, so with even picks the chance that 400 seeds miss one
        // of them is about 2 in 2 to the power of 400. A missing line therefore means that it
        // cannot come.
        for (const auto& [line, count] : PicksOver({dir.file("tags.tag")}, rules, kSeeds)) {
            picked.insert(line);
        }
        EXPECT_EQ(picked, c.taglines) << c.name;
        const auto all = AllTaglines(dir.file("tags.tag"), rules);
        EXPECT_EQ(std::set<std::string>(all.begin(), all.end()), c.taglines) << c.name;
    }
}

TEST(PickTagline, EachTaglineOfAllTheFilesIsAsLikelyAsAnother) {
    // Ten taglines in two files of 3 and 7 among empty lines; over 20,000
    // seeds each should come about 2,000 times. Chi-square with 9 degrees of
    // freedom: 27.9 at p = 0.001, so a sound pick fails this one seed set in a
    // thousand; the seeds are fixed, so the outcome is the same every run.
    TempDir dir;
    std::string first, second;
    // The uneven split shows a pick that chooses a file first and a line second: each line of the
    // first file would come about 20,000 / 2 / 3 = 3,333 times and each of the second about 1,429.
    // The blank lines after taglines 0, 3, 6 and 9 show one that favours a line standing next to a
    // gap.
    for (int i = 0; i < 10; ++i) {
        (i < 3 ? first : second) +=
            "Tagline " + std::to_string(i) + "\r\n" + (i % 3 == 0 ? "\r\n  \r\n" : "");
    }
    WriteBytes(dir.file("a.tag"), first);
    WriteBytes(dir.file("b.tag"), second);
    const int seeds = 20000;
    const auto picks = PicksOver({dir.file("a.tag"), dir.file("b.tag")}, {}, seeds);
    // A tagline that never came has no entry, so its term, 2,000 x 2,000 / 2,000 = 2,000, would be
    // missing from the sum below. The number of entries has to be settled first.
    ASSERT_EQ(picks.size(), 10u);
    const double expected = seeds / 10.0;
    double chiSquare = 0;
    for (const auto& [line, count] : picks) {
        // A tagline that came 2,100 times adds 100 x 100 / 2,000 = 5.
        chiSquare += (count - expected) * (count - expected) / expected;
    }
    EXPECT_LT(chiSquare, 27.9);
}

// Two separate calls must agree, so the pick may depend on nothing but the files, the rules and
// the seed.
TEST(PickTagline, SameSeedSamePick) {
    TempDir dir;
    WriteBytes(dir.file("tags.tag"), "A\r\nB\r\nC\r\nD\r\nE\r\n");
    for (std::uint64_t seed = 0; seed < 20; ++seed) {
        EXPECT_EQ(quip::PickTagline({dir.file("tags.tag")}, {}, seed),
                  quip::PickTagline({dir.file("tags.tag")}, {}, seed));
    }
}

TEST(PickTagline, ALongLineIsReadAgainRatherThanKept) {
    TempDir dir;
    // Only the outcome is visible here: all 204,800 bytes must come back unchanged, and the short
    // line behind them must still be found.
    const std::string longLine(200 * 1024, 'x');
    WriteBytes(dir.file("tags.tag"), longLine + "\r\nshort\r\n");
    std::set<std::string> picked;
    for (const auto& [line, count] : PicksOver({dir.file("tags.tag")}, {}, 64)) {
        picked.insert(line);
    }
    EXPECT_EQ(picked, (std::set<std::string>{longLine, "short"}));
}

TEST(PickTagline, FilesThatCannotBeReadRaiseTheirErrorWithTheirName) {
    TempDir dir;
    WriteBytes(dir.file("good.tag"), "One\r\n");
    const struct {
        std::string path;
        int code;
    } cases[] = {{dir.file("missing.tag"), quip::kFileNotFound}, {dir.path(), quip::kAccessDenied}};
    // The readable file stands first in the list, so the error of a later file must win over a
    // pick that the first could have supplied. A folder given as a file counts as access denied,
    // not as missing.
    for (const auto& c : cases) {
        try {
            (void)quip::PickTagline({dir.file("good.tag"), c.path}, {}, 1);
            // Without this, a call that raised nothing would skip both checks and the test would
            // pass.
            ADD_FAILURE() << c.path << " gave a pick";
        } catch (const quip::PickFileError& failure) {
            EXPECT_EQ(failure.code(), c.code) << c.path;
            EXPECT_EQ(failure.path(), c.path);
        }
    }
}

// The expected lines are computed with TaglineMatcher, so the test pins the agreement of pick and
// search, not any single match. Vectors are compared, which makes order and repeats count too.
TEST(TaglineFilter, MatchIsTheSearchsRuleInEveryCodePage) {
    // Lines that differ in case, in letters beyond a to z and in bytes that
    // are letters in one code page only.
    const std::vector<std::string> lines = {"Concatenate",
                                            "CAT nap",
                                            "dog",
                                            " cat",
                                            "caf\xe9",
                                            "CAF\xc9",
                                            "caf\xc3\xa9",
                                            "CAF\xc3\x89",
                                            "\x82t\xe9",
                                            "stra\xdf"
                                            "e",
                                            "STRASSE"};
    const std::vector<std::string> texts = {"cat",  " cat",    "CAF", "caf\xe9", "caf\xc3\xa9",
                                            "\x82", "strasse", "",    "zzz"};
    for (const char* codePage : {"", "UTF-8", "IBM437", "ISO-8859-15"}) {
        TempDir dir;
        std::string bytes;
        for (const std::string& line : lines) {
            bytes += line + "\r\n";
        }
        WriteBytes(dir.file("tags.tag"), bytes);
        const quip::PickRules plain = RulesFor(codePage);
        for (const std::string& text : texts) {
            quip::PickRules rules = plain;
            rules.match = text;
            const quip::TaglineMatcher matcher(text, plain.codePage.isUtf8());
            std::vector<std::string> expected;
            // Starts from what the unfiltered rules give, not from the lines as written, because
            // some of them are no taglines in some code pages. Byte 82h is a letter in IBM437 but
            // a control in ISO-8859-15, so the line that begins with it cannot come there.
            for (const std::string& line : AllTaglines(dir.file("tags.tag"), plain)) {
                if (matcher.matches(line)) {
                    expected.push_back(line);
                }
            }
            EXPECT_EQ(AllTaglines(dir.file("tags.tag"), rules), expected)
                << "code page '" << codePage << "', text '" << text << "'";
        }
    }
}

TEST(TaglineFilter, MaxLengthCountsCharactersAsShown) {
    const struct {
        const char* codePage;
        std::string line;
        // Must be at least 1, as the loop below subtracts 1 from an unsigned number. A tab counts
        // as one: the euro sign, "uro", the tab and "sign" make 1 + 3 + 1 + 4 = 9.
        std::size_t length;
    } cases[] = {
        {"", "Caf\xe9", 4},
        {"", "\x80uro\tsign", 9},
        {"UTF-8", "Caf\xc3\xa9", 4},
        {"UTF-8", "Cafe\xcc\x81", 4},                      // e and a combining acute: one
        {"UTF-8", "\xf0\x9f\x98\x80 smile", 7},            // beyond the first plane: one
        {"UTF-8", "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd", 1},  // thumbs up, skin tone: one
        {"KOI8-R", "\xf0\xd2\xc9\xd7\xc5\xd4", 6},
        {"", std::string(80, 'a'), 80},
    };
    for (const auto& c : cases) {
        // One below, equal and one above show that the limit is inclusive: for a length of 4, a
        // limit of 3 refuses and 4 and 5 accept. The row of length 1 also tries a limit of 0,
        // which must refuse the line and not mean "no limit".
        for (const std::size_t max : {c.length - 1, c.length, c.length + 1}) {
            quip::PickRules rules = RulesFor(c.codePage);
            rules.maxLength = max;
            const quip::TaglineFilter filter(rules);
            EXPECT_EQ(filter.accepts(c.line), max >= c.length)
                << c.codePage << " '" << c.line << "' max " << max;
        }
    }
}

TEST(TaglineFilter, SixteenBytesAtATimeAsOneAtATime) {
    // Random lines of bytes that matter (blanks, tabs, controls, DEL, bytes
    // above 7Fh, pieces of UTF-8) against a plain reading of the whole decoded
    // line, in each code page. The seed is fixed: the same lines every run.
    const std::string pieces[] = {" ",
                                  "\t",
                                  "a",
                                  "Z",
                                  std::string(1, '\0'),
                                  "\n",
                                  "\x1b",
                                  "\x1f",
                                  "\x7f",
                                  "\x81",
                                  "\x85",
                                  "\xa0",
                                  "\xe9",
                                  "\xff",
                                  "\xc3\xa9",
                                  "\xe2\x80\xa8",
                                  "\xc2\x85",
                                  "\xe3\x80\x80",
                                  "\xef\xbb\xbf",
                                  "\xc2\xa0",
                                  "0123456789"};
    // One generator runs on through all the code pages, so each gets other lines, and a change to
    // an earlier page's loop changes the lines of the later ones. Taking remainders of mt19937
    // directly gives the same lines with every standard library, which its distributions do not
    // promise.
    std::mt19937 random(7);
    for (const char* codePage : {"", "UTF-8", "IBM437", "KOI8-R"}) {
        const quip::PickRules rules = RulesFor(codePage);
        const quip::TaglineFilter filter(rules);
        for (int i = 0; i < 5000; ++i) {
            std::string line;
            const int count = static_cast<int>(random() % 40);
            for (int k = 0; k < count; ++k) {
                line += pieces[random() % std::size(pieces)];
            }
            // A count of 0 gives an empty line, which never enters the loop: blank stays true and
            // the filter must refuse it.
            bool blank = true;
            bool control = false;
            // Looking at one UTF-16 unit at a time is enough, since no piece has the lead byte of
            // a four-byte sequence. Pieces can still join up: E9h, 81h and 85h in a row are one
            // valid UTF-8 character.
            for (const char16_t c : rules.codePage.decode(line)) {
                // A control other than the tab is one even where Unicode also
                // calls it a blank (LF, NEL, the line and paragraph separators).
                const bool isControl =
                    c != u'\t' && (u_charType(c) == U_CONTROL_CHAR || c == 0x2028 || c == 0x2029);
                // U+FEFF is not white space to Unicode, so it is added by hand. A line of byte
                // order marks and blanks is no tagline, while a mark followed by a letter is one.
                const bool space = !isControl && (u_isUWhiteSpace(c) || c == 0xFEFF);
                control = control || isControl;
                blank = blank && space;
            }
            EXPECT_EQ(filter.accepts(line), !blank && !control)
                << "code page '" << codePage << "', line " << testing::PrintToString(line);
        }
    }
}

TEST(CycleOrder, EveryNumberOnceInEachOrder) {
    // Finding n different numbers, all below n, already proves that each came once, so nothing has
    // to look for missing ones afterwards.
    for (const std::uint64_t n : {1ull, 2ull, 3ull, 5ull, 16ull, 17ull, 255ull, 1000ull, 4097ull}) {
        for (const std::uint64_t seed : {0ull, 1ull, 0xDEADBEEFull}) {
            const quip::CycleOrder order(n, seed);
            std::vector<bool> seen(n, false);
            for (std::uint64_t k = 0; k < n; ++k) {
                const std::uint64_t x = order.at(k);
                // Ends the test instead of going on, because x is the index into seen in the next
                // lines and must be within it.
                ASSERT_LT(x, n);
                EXPECT_FALSE(seen[x]) << "n " << n << " seed " << seed << " twice: " << x;
                seen[x] = true;
            }
        }
    }
    // A cycle with its first tagline set: every tagline once all the same.
    for (const std::uint64_t first : {0ull, 5ull, 9ull}) {
        std::set<std::uint64_t> seen;
        for (std::uint64_t k = 0; k < 10; ++k) {
            seen.insert(quip::CycleIndex(10, 3, first, k));
        }
        // Place 0 must give the chosen first number itself. As ten calls have to fill a set of
        // ten, none of the other nine places may give it again.
        EXPECT_EQ(quip::CycleIndex(10, 3, first, 0), first);
        EXPECT_EQ(seen, (std::set<std::uint64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    }
    // Another seed, another order: two orders of 1000 numbers alike by chance
    // with a chance of 1 in 1000!.
    const quip::CycleOrder a(1000, 1), b(1000, 2);
    bool differ = false;
    for (std::uint64_t k = 0; k < 1000 && !differ; ++k) {
        differ = a.at(k) != b.at(k);
    }
    EXPECT_TRUE(differ);
}

TEST(CycleState, ReadsBackWhatItWroteAndNothingElse) {
    quip::CycleState state{0x0123456789ABCDEFull, 42, 3, 7, {}};
    // The two entries reach the edges of the text form: a negative number, one with all 64 bits
    // set, and one too large for 32 bits.
    state.files.push_back({1, 2, 3, -4, 5, 6});
    state.files.push_back({~0ull, 0, 1ll << 40, 0, 0, 1000000});
    const std::string text = quip::CycleStateText(state);
    const auto back = quip::ParseCycleState(text);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->key, state.key);
    EXPECT_EQ(back->seed, state.seed);
    EXPECT_EQ(back->first, state.first);
    EXPECT_EQ(back->position, state.position);
    EXPECT_EQ(back->files, state.files);
    // Parsing is all or nothing: a byte less, a byte more or another number in the first line
    // gives no state at all, never one that is partly filled.
    for (const std::string& bad :
         {std::string(), text.substr(0, text.size() - 1), text.substr(0, 20), text + "x",
          std::string("quipmill-cycle 2\n")}) {
        EXPECT_FALSE(quip::ParseCycleState(bad).has_value()) << bad;
    }
}

// Gives each test a folder of its own with one file of 100 taglines and a state folder that only
// the first pick creates. The fixture is named like the function under test, so calls to that
// function need the quip:: prefix; the bare name means this class.
class PickInCycle : public testing::Test {
protected:
    static constexpr int kTaglines = 100;

    void SetUp() override {
        // The empty lines at the start and after taglines 0, 7, 14 and so on to 98 keep a
        // tagline's index different from its line number, so mixing up the two shows.
        std::string bytes = "\r\n";
        for (int i = 0; i < kTaglines; ++i) {
            bytes += "Tagline " + std::to_string(i) + "\r\n" + (i % 7 == 0 ? "\r\n" : "");
        }
        WriteBytes(tags, bytes);
    }

    // The picked index is dereferenced only after the test for it, on the right of the &&. The
    // bytes arrive as a view, so the callback copies them out. On a failure the check is recorded
    // and the caller gets an empty line.
    std::string pick(std::uint64_t seed) {
        const auto picked = quip::PickInCycle({tags}, {}, "rules", state, seed);
        std::string line;
        EXPECT_TRUE(picked && quip::WithTagline({tags}, {}, *picked,
                                                [&line](std::string_view bytes) { line = bytes; }));
        return line;
    }
    // Takes the same paths, the same "rules" text and the same folder as pick. If one of them
    // changed here alone, the tests would look for a file that no pick writes.
    std::string stateFile() const { return quip::CycleStatePath({tags}, "rules", state); }
    // The lock's name is repeated by hand and has to change together with the one the pick opens,
    // or the lock cases would put their FIFO and link where no pick meets them.
    std::string lockFile() const { return state + "/cycle.lock"; }

    // A pick in a process of its own, which a state that reads out of bounds
    // or waits for ever cannot take the test down with it: its exit status
    // (0 for a pick, 1 for a failure, -1 when it had to be stopped after a
    // minute) and the tagline.
    std::pair<int, std::string> pickInChild(std::uint64_t seed) {
        const std::string out = dir.file("picked.txt");
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Stays 1 unless the line was both picked and written out. The child must leave
            // through _exit, so that it neither runs on into the remaining tests nor runs
            // destructors and exit handlers that belong to the parent.
            int status = 1;
            try {
                const auto picked = quip::PickInCycle({tags}, {}, "rules", state, seed);
                std::string line;
                if (picked &&
                    quip::WithTagline({tags}, {}, *picked,
                                      [&line](std::string_view bytes) { line = bytes; })) {
                    WriteBytes(out, line);
                    status = 0;
                }
            } catch (const std::exception&) {
            }
            ::_exit(status);
        }
        const int status = WaitForChild(pid, std::chrono::seconds(60));
        // The calls of one test share picked.txt, so it is read only after a success; otherwise
        // the line of an earlier child could pass for this one's.
        return {status, status == 0 ? ReadBytes(out) : std::string()};
    }

    // The state as it stands: sound and of a cycle just begun over all the
    // taglines.
    void expectNewCycle(const std::string& what) {
        // Never read a FIFO left in place: nothing would ever come.
        struct stat st {};
        // lstat looks at the name itself, where stat would follow a link and report the regular
        // file behind it. A failed ASSERT leaves only this helper, and the calling test goes on.
        ASSERT_EQ(::lstat(stateFile().c_str(), &st), 0) << what;
        ASSERT_TRUE(S_ISREG(st.st_mode)) << what << ": the state is no regular file";
        EXPECT_EQ(st.st_uid, ::geteuid()) << what;
        const auto now = quip::ParseCycleState(ReadBytes(stateFile()));
        ASSERT_TRUE(now.has_value()) << what;
        // The pick that began the cycle is already counted, hence 1 and not 0.
        EXPECT_EQ(now->position, 1u) << what;
        ASSERT_EQ(now->files.size(), 1u) << what;
        EXPECT_EQ(now->files[0].taglines, static_cast<std::uint64_t>(kTaglines)) << what;
        EXPECT_LT(now->first, static_cast<std::uint64_t>(kTaglines)) << what;
    }
    static bool IsTagline(const std::string& line) {
        // "Tagline " has 8 characters and the numbers up to 99 add at most two, which gives the
        // limit of 10. It has to grow if kTaglines goes above 100.
        return line.starts_with("Tagline ") && line.size() <= 10;
    }

    // Must stay ahead of the two paths: members are initialized in the order of their declaration,
    // and both paths are made from dir.
    TempDir dir;
    const std::string tags = dir.file("tags.tag");
    const std::string state = dir.file("state/quipmill");
};

TEST_F(PickInCycle, EveryTaglineOnceInEachCycleInANewOrder) {
    std::vector<std::string> picks;
    std::uintmax_t stateSize = 0;
    for (int i = 0; i < 3 * kTaglines; ++i) {
        picks.push_back(pick(static_cast<std::uint64_t>(i)));
        const std::uintmax_t size = std::filesystem::file_size(stateFile());
        // The first pick only sets the measure. From then on the size may not change although the
        // position grows, so the numbers must be written in a fixed width.
        if (i > 0) {
            EXPECT_EQ(size, stateSize) << "after pick " << i;
        }
        stateSize = size;
    }
    for (int cycle = 0; cycle < 3; ++cycle) {
        std::set<std::string> once(picks.begin() + cycle * kTaglines,
                                   picks.begin() + (cycle + 1) * kTaglines);
        EXPECT_EQ(once.size(), static_cast<std::size_t>(kTaglines)) << "cycle " << cycle;
    }
    // Two cycles in the same order by chance: 1 in 100!.
    EXPECT_FALSE(std::equal(picks.begin(), picks.begin() + kTaglines, picks.begin() + kTaglines));
    // The state holds no line: a few hundred bytes for a file of any length.
    EXPECT_LT(stateSize, 256u);
}

TEST_F(PickInCycle, AChangedFileBeginsANewCycle) {
    std::set<std::string> seen;
    // Half a cycle is used up first. Were it carried on after the change, the next 101 picks would
    // run over the border between two cycles, and some line would almost surely come twice.
    for (int i = 0; i < kTaglines / 2; ++i) {
        seen.insert(pick(1));
    }
    WriteBytes(tags, ReadBytes(tags) + "Added later\r\n");
    std::vector<std::string> next;
    for (int i = 0; i < kTaglines + 1; ++i) {
        // The same seed each time still has to give 101 different lines, so within a cycle it is
        // the state that decides the line, not the seed passed in.
        next.push_back(pick(2));
    }
    // The new cycle is over all 101 taglines, the one added among them.
    EXPECT_EQ(std::set<std::string>(next.begin(), next.end()).size(),
              static_cast<std::size_t>(kTaglines + 1));
}

TEST_F(PickInCycle, PicksAtTheSameMomentNeverGiveTheSameTaglineOfACycle) {
    // 8 threads, each with its own lock file opening, take 25 picks: 200
    // picks are two whole cycles, so each tagline comes exactly twice.
    std::vector<std::vector<std::string>> picks(8);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < picks.size(); ++t) {
        // Each thread appends only to its own inner vector, and the outer one keeps its size while
        // they run, so the results need no lock. Only the state in the shared folder is contended
        // for.
        threads.emplace_back([this, t, &picks] {
            for (int i = 0; i < 25; ++i) {
                // The seeds run from 0 to 724 without a repeat, so two equal lines cannot be put
                // down to two equal seeds.
                picks[t].push_back(pick(t * 100 + static_cast<std::uint64_t>(i)));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::map<std::string, int> counts;
    for (const auto& some : picks) {
        for (const std::string& line : some) {
            ++counts[line];
        }
    }
    EXPECT_EQ(counts.size(), static_cast<std::size_t>(kTaglines));
    for (const auto& [line, count] : counts) {
        EXPECT_EQ(count, 2) << line;
    }
}

TEST_F(PickInCycle, AStateThatCannotBeKeptIsAFailureAndNoPick) {
    // A file where the parent folder belongs stops root as well, which taking away write
    // permission would not.
    WriteBytes(dir.file("state"), "a file where the folder should be");
    EXPECT_THROW((void)pick(1), quip::QuipError);
    // A state file that is damaged begins a new cycle.
    const std::string other = dir.file("other");
    (void)quip::PickInCycle({tags}, {}, "rules", other, 1);
    WriteBytes(quip::CycleStatePath({tags}, "rules", other), "quipmill-cycle 1\nkey zz\n");
    EXPECT_TRUE(quip::PickInCycle({tags}, {}, "rules", other, 2).has_value());
    // The damaged bytes must be gone too: the pick has to leave a state that parses, not merely
    // get past the bad one.
    EXPECT_TRUE(quip::ParseCycleState(ReadBytes(quip::CycleStatePath({tags}, "rules", other))));
}

TEST_F(PickInCycle, AMadeUpStateBeginsANewCycle) {
    (void)pick(1);
    const quip::CycleState sound = quip::ParseCycleState(ReadBytes(stateFile())).value();
    const std::string text = quip::CycleStateText(sound);
    // Changes a copy of the sound state and writes it in the proper form, so the key and the other
    // fields stay right and only the changed numbers can give it away. Where first is falsified,
    // position goes to 0 as well, because CycleIndex returns first itself at place 0 and the next
    // pick would use the false number directly.
    auto with = [&sound](auto change) {
        quip::CycleState state = sound;
        change(state);
        return quip::CycleStateText(state);
    };
    constexpr std::uint64_t huge = ~0ull;
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"the first tagline just past the count",
         with([](quip::CycleState& s) { s.first = kTaglines, s.position = 0; })},
        {"the first tagline far past the count",
         with([](quip::CycleState& s) { s.first = 1ull << 62, s.position = 0; })},
        {"the position past the count",
         with([](quip::CycleState& s) { s.position = kTaglines + 1; })},
        {"a count of 0", with([](quip::CycleState& s) { s.files[0].taglines = 0; })},
        {"a count past the file's size", with([](quip::CycleState& s) {
             // No file holds more taglines than it has bytes, so this count cannot be true
             // whatever the file contains.
             s.files[0].taglines = static_cast<std::uint64_t>(s.files[0].size) + 1;
         })},
        {"huge numbers", with([](quip::CycleState& s) {
             // Here first is below the count, so comparing those two finds nothing wrong; only the
             // count against the file's size does. With all 64 bits set, adding 1 to the count
             // would also wrap to 0.
             s.first = huge - 1, s.position = 0, s.files[0].taglines = huge;
         })},
        {"truncated", text.substr(0, text.size() - 5)},
        {"a line more", text + text.substr(text.find("file"))},
        {"not hexadecimal digits", text.substr(0, text.size() - 3) + "xy\n"},
        {"a sign", std::string(text).replace(text.find("position ") + 9, 1, "-")},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        WriteBytes(stateFile(), c.bytes);
        const auto [status, line] = pickInChild(7);
        EXPECT_EQ(status, 0) << c.name;
        EXPECT_TRUE(IsTagline(line)) << c.name << ": " << testing::PrintToString(line);
        expectNewCycle(c.name);
    }
}

TEST_F(PickInCycle, AFifoOrALinkAsStateOrLockIsReplacedNotWaitedFor) {
    (void)pick(1);
    const std::string target = dir.file("elsewhere");
    // The bytes are known so that a write through the link would show: the link has to be replaced
    // and its target left as it was.
    WriteBytes(target, "not the state\n");
    const struct {
        const char* name;
        std::string path;
        bool fifo;
    } cases[] = {
        {"a FIFO as the state", stateFile(), true},
        {"a FIFO as the lock", lockFile(), true},
        {"a link as the state", stateFile(), false},
        {"a link as the lock", lockFile(), false},
    };
    for (const auto& c : cases) {
        // mkfifo and symlink both fail on a name that exists, so the file of the earlier pick has
        // to go first.
        std::filesystem::remove(c.path);
        ASSERT_EQ(
            c.fifo ? ::mkfifo(c.path.c_str(), 0600) : ::symlink(target.c_str(), c.path.c_str()), 0)
            << c.name;
        // Opening a FIFO can wait for the other end, and there is none here, so the pick runs in
        // the child with its time limit.
        const auto [status, line] = pickInChild(3);
        EXPECT_EQ(status, 0) << c.name;
        EXPECT_TRUE(IsTagline(line)) << c.name;
        struct stat st {};
        ASSERT_EQ(::lstat(c.path.c_str(), &st), 0) << c.name;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << c.name << ": still not a regular file";
        EXPECT_EQ(ReadBytes(target), "not the state\n") << c.name;
        // Replacing the lock says nothing about the cycle, so a new one is demanded only where the
        // state itself was replaced.
        if (c.path == stateFile()) {
            expectNewCycle(c.name);
        }
        std::filesystem::remove(c.path);  // a FIFO left would stop the next case's pick
    }
}

TEST_F(PickInCycle, AnotherUsersStateAndLockAreReplacedByTheUsers) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give a file to another user";
    }
    // After a run under sudo: a sound state of a cycle under way, root's; here
    // root is the user and nobody the other.
    (void)pick(1);
    (void)pick(2);
    for (const std::string& path : {stateFile(), lockFile()}) {
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0) << path;
    }
    EXPECT_TRUE(IsTagline(pick(3)));
    // Two picks were taken before, so a cycle carried on would now stand at position 3. The 1
    // demanded here shows that the other user's state was not used.
    expectNewCycle("another user's state");
    struct stat st {};
    ASSERT_EQ(::stat(lockFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, ::geteuid()) << "the lock is still another user's";
}

TEST_F(PickInCycle, WhatStoppedPicksLeftIsRemovedUnderTheLock) {
    (void)pick(1);
    // Six characters after ".cycle-" mark a leftover that may go; the next name has seven and must
    // stay. The pick above comes first because it creates the folder.
    const std::string left = state + "/.cycle-Ab3dE9";
    const std::string notOurName = state + "/.cycle-longer1";
    WriteBytes(left, "quipmill-cycle 1\nkey");
    WriteBytes(notOurName, "kept");
    // This name fits the pattern as well, so only its owner can save it. Giving the file away
    // needs root, and other users skip this part while the rest of the test still runs.
    const std::string othersLeftover = state + "/.cycle-Zz09Qq";
    const bool root = ::geteuid() == 0;
    if (root) {
        WriteBytes(othersLeftover, "another user's");
        ASSERT_EQ(::chown(othersLeftover.c_str(), 65534, 65534), 0);
    }
    EXPECT_TRUE(IsTagline(pick(2)));
    EXPECT_FALSE(std::filesystem::exists(left));
    EXPECT_TRUE(std::filesystem::exists(notOurName));
    if (root) {
        EXPECT_TRUE(std::filesystem::exists(othersLeftover)) << "another user's file removed";
    }
}

}  // namespace
