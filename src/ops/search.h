#pragma once

#include <string>
#include <string_view>

namespace quip {

// The search's match: the text occurs in the line when both are upper-cased in
// the letters a to z only; every other byte must be equal. An empty text
// occurs in no line.
class TaglineMatcher {
public:
    explicit TaglineMatcher(std::string_view text);

    bool matches(std::string_view line) const;

private:
    bool matchesAt(const char* at) const;

    std::string m_text;  // upper-cased
    // The first and last byte of the text as a quick test of a place in a
    // line: a byte b may stand there when (b | mask) == want. For a letter the
    // mask takes in both cases; for any other byte it is 0.
    unsigned char m_firstMask = 0, m_firstWant = 0;
    unsigned char m_lastMask = 0, m_lastWant = 0;
};

}  // namespace quip
