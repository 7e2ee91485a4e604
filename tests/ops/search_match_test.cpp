// SPDX-License-Identifier: GPL-3.0-or-later
// The search's match: upper-casing in a to z only, a plain substring, and an
// empty text that occurs nowhere.

#include "ops/search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/textrules.h"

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

// Against the rule as written (upper-case both, then look for the text), over
// every short line and text of a small alphabet where the shifts of the search
// can go wrong: repeats, both cases, a byte that is no letter.
TEST(SearchMatch, AgreesWithTheRuleAsWritten) {
    const std::string alphabet = "aAbB \xe9";
    auto all = [&](std::size_t maxLength) {
        std::vector<std::string> out = {""};
        for (std::size_t from = 0; out.back().size() < maxLength;) {
            const std::size_t to = out.size();
            for (std::size_t i = from; i < to; ++i) {
                for (char c : alphabet) {
                    out.push_back(out[i] + c);
                }
            }
            from = to;
        }
        return out;
    };
    // The plain definition: the upper-cased text at some position of the
    // upper-cased line; an empty text occurs nowhere.
    auto occursIn = [](const std::string& needle, const std::string& hay) {
        for (std::size_t at = 0; !needle.empty() && at + needle.size() <= hay.size(); ++at) {
            if (hay.compare(at, needle.size(), needle) == 0) {
                return true;
            }
        }
        return false;
    };
    auto check = [&](const std::string& text, const std::string& line) {
        ASSERT_EQ(TaglineMatcher(text).matches(line), occursIn(UpperAZ(text), UpperAZ(line)))
            << "text '" << text << "' line '" << line << "'";
    };
    const std::vector<std::string> texts = all(3);
    for (const std::string& text : texts) {
        for (const std::string& line : all(5)) {
            check(text, line);
        }
    }
    // Long lines, where places are tested many at a time: the text anywhere,
    // near the ends included, or nowhere.
    std::mt19937 random(4);
    for (int n = 0; n < 20000; ++n) {
        std::string line(random() % 70, ' ');
        for (char& c : line) {
            c = alphabet[random() % alphabet.size()];
        }
        check(texts[random() % texts.size()], line);
    }
    // Longer texts, whose two quickly tested bytes stand anywhere in them,
    // made of letters of every frequency, blanks and other bytes.
    const std::string bytes = "eEtTzZqQgG x\xe9-";
    for (int n = 0; n < 20000; ++n) {
        std::string text(1 + random() % 9, ' ');
        std::string line(random() % 70, ' ');
        for (std::string* s : {&text, &line}) {
            for (char& c : *s) {
                c = bytes[random() % (s == &text ? bytes.size() : 6)];
            }
        }
        // Often the text itself inside the line.
        if (random() % 2 == 0 && text.size() <= line.size()) {
            line.replace(random() % (line.size() - text.size() + 1), text.size(), text);
        }
        check(text, line);
    }
}

}  // namespace
}  // namespace quip
