// The search's match: upper-casing in a to z only, a plain substring, and an
// empty text that occurs nowhere.

#include "ops/search.h"

#include <gtest/gtest.h>

#include <string>

namespace quip {
namespace {

using namespace std::string_literals;

struct MatchCase {
    const char* what;
    std::string text;
    std::string line;
    bool matches;
};

const MatchCase kCases[] = {
    {"inside a word, either case", "cat", "Concatenate", true},
    {"upper-case line", "cat", "CAT nap", true},
    {"upper-case text", "CAT", "concatenate", true},
    {"absent", "cat", "dog", false},
    {"a leading blank takes part", " cat", "cat nap", false},
    {"a blank before it in the line", " cat", "a cat", true},
    {"a trailing blank takes part", "cat ", "the cat", false},
    {"empty text, some line", "", "anything", false},
    {"empty text, empty line", "", "", false},
    {"text longer than the line", "catnap", "cat", false},
    {"twice in the line", "ab", "abab", true},
    {"accents keep their case", "\xe9", "CAF\xc9", false},
    {"accents, same case", "caf\xe9", "CAF\xe9 au lait", true},
    {"y with diaeresis is no y", "\xff", "\x9f", false},
    {"brackets are no letters", "{", "[", false},
    {"at sign is no grave accent", "`", "@", false},
    {"a and z, the letters at the edges", "az", "xAZx", true},
    {"NUL inside", "a\0b"s, "xA\0Bx"s, true},
};

TEST(SearchMatch, Cases) {
    for (const MatchCase& c : kCases) {
        TaglineMatcher matcher(c.text);
        EXPECT_EQ(matcher.matches(c.line), c.matches) << c.what;
    }
}

// One matcher serves a whole file: a line in hand never leaks into the next.
TEST(SearchMatch, LongLineThenShortLine) {
    TaglineMatcher matcher("cat");
    EXPECT_TRUE(matcher.matches(std::string(1000, 'x') + "cat"));
    EXPECT_FALSE(matcher.matches("ca"));
    EXPECT_FALSE(matcher.matches("xxxx"));
}

}  // namespace
}  // namespace quip
