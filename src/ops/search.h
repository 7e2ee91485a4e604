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

    // Not const: the upper-cased line is made in a buffer the matcher keeps, so
    // a search of a long file allocates nothing per line.
    bool matches(std::string_view line);

private:
    std::string m_text;   // upper-cased
    std::string m_upper;  // the line in hand, upper-cased
};

}  // namespace quip
