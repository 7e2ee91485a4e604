// The random pick of one tagline: which lines can come, how likely each is.

#include "ops/pick.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "platform/errors.h"
#include "tempdir.h"

namespace {

// No row below has more than two taglines, so a fair pick would miss one of them over 400 seeds
// with a chance of about 2 to the power -399.
constexpr int kSeeds = 400;

// Every seed's pick, counted.
std::map<std::string, int> PicksOver(const std::string& path, int seeds) {
    std::map<std::string, int> picks;
    for (int seed = 0; seed < seeds; ++seed) {
        // A seed without a pick adds no entry, so a file with no taglines gives an empty map.
        if (const auto line = quip::PickTagline(path, static_cast<std::uint64_t>(seed))) {
            ++picks[*line];
        }
    }
    return picks;
}

TEST(PickTagline, EveryTaglineCanComeAndNothingElse) {
    // Only CR LF parts lines here, so "Up\nDown" is one tagline. Empty lines are passed over, but
    // two blanks count as a line.
    const struct {
        const char* name;
        std::string bytes;
        std::set<std::string> taglines;  // empty: no pick at all
    } cases[] = {
        {"empty file", "", {}},
        {"only empty lines", "\r\n\r\n\r\n", {}},
        {"empty lines between", "\r\nOne\r\n\r\nTwo\r\n\r\n", {"One", "Two"}},
        {"one line, no line end", "Only one", {"Only one"}},
        {"last line without its end", "First\r\nLast", {"First", "Last"}},
        {"a lone LF stays in its line", "Up\nDown\r\nNext\r\n", {"Up\nDown", "Next"}},
        {"Ctrl-Z ends the data", "Kept\r\n\x1aLost\r\n", {"Kept"}},
        {"bytes as stored", "Caf\xe9\r\n\x80uro\r\n", {"Caf\xe9", "\x80uro"}},
        {"blank lines are taglines", "  \r\nWord\r\n", {"  ", "Word"}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        WriteBytes(dir.file("tags.tag"), c.bytes);
        const auto picks = PicksOver(dir.file("tags.tag"), kSeeds);
        std::set<std::string> picked;
        for (const auto& [line, count] : picks) {
            picked.insert(line);
        }
        // Equal sets rule out both a tagline that does not come and a line that should not.
        EXPECT_EQ(picked, c.taglines) << c.name;
    }
}

TEST(PickTagline, EachTaglineIsAsLikelyAsAnother) {
    // Ten taglines among empty lines; over 20,000 seeds each should come about
    // 2,000 times. Chi-square with 9 degrees of freedom: 27.9 at p = 0.001.
    TempDir dir;
    std::string bytes;
    for (int i = 0; i < 10; ++i) {
        // An empty line follows taglines 0, 3, 6 and 9, 14 lines in all. A pick that drew among
        // all 14 and stepped back from an empty one would give those four about 2857 picks each
        // instead of 2000.
        bytes += "Tagline " + std::to_string(i) + "\r\n" + (i % 3 == 0 ? "\r\n" : "");
    }
    WriteBytes(dir.file("tags.tag"), bytes);
    const int seeds = 20000;
    const auto picks = PicksOver(dir.file("tags.tag"), seeds);
    // Needed before the sum: a tagline without picks has no entry, so the 2000 it should add to
    // the chi-square would go missing.
    ASSERT_EQ(picks.size(), 10u);
    const double expected = seeds / 10.0;
    double chiSquare = 0;
    for (const auto& [line, count] : picks) {
        // A count of 2060 is 60 off and adds 3600 / 2000 = 1.8.
        chiSquare += (count - expected) * (count - expected) / expected;
    }
    EXPECT_LT(chiSquare, 27.9);
}

TEST(PickTagline, SameSeedSamePick) {
    TempDir dir;
    WriteBytes(dir.file("tags.tag"), "A\r\nB\r\nC\r\nD\r\nE\r\n");
    // Each call gets the path anew, so the pick may depend only on the file and the seed, not on
    // earlier calls.
    for (std::uint64_t seed = 0; seed < 20; ++seed) {
        EXPECT_EQ(quip::PickTagline(dir.file("tags.tag"), seed),
                  quip::PickTagline(dir.file("tags.tag"), seed));
    }
}

TEST(PickTagline, FilesThatCannotBeReadRaiseTheirError) {
    TempDir dir;
    const struct {
        std::string path;
        // A folder in place of a file is refused as access denied, not as missing.
        int code;
    } cases[] = {{dir.file("missing.tag"), quip::kFileNotFound}, {dir.path(), quip::kAccessDenied}};
    for (const auto& c : cases) {
        try {
            (void)quip::PickTagline(c.path, 1);
            // Reached only if no error was raised. An exception other than IoError passes the
            // catch and fails the test too.
            ADD_FAILURE() << c.path << " gave a pick";
        } catch (const quip::IoError& failure) {
            EXPECT_EQ(failure.code(), c.code) << c.path;
        }
    }
}

}  // namespace
