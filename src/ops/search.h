// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace quip {

// The search's match: the text occurs in the line when both are upper-cased in
// the letters a to z only; every other byte must be equal. An empty text
// occurs in no line.
//
// With unicodeFolding, text and lines are UTF-8, and the text occurs in the
// line when it does once both are case-folded as Unicode folds them
// (FoldCaseUtf8Into); bytes that are no valid UTF-8 match only themselves.
class TaglineMatcher {
public:
    explicit TaglineMatcher(std::string_view text, bool unicodeFolding = false);

    bool matches(std::string_view line) const;

private:
    bool matchesAZ(std::string_view line) const;
    bool matchesAt(const char* at) const;

    bool m_unicode = false;
    bool m_foldedAscii =
        true;              // the folded text is ASCII: an ASCII line needs the a-to-z rule only
    std::string m_folded;  // the text folded, for the Unicode rule
    mutable std::string m_line;  // a line folded, kept for its storage

    std::string m_text;  // upper-cased
    // Two bytes of the text, the rarest in English text, as a quick test of a
    // place in a line: at offset m_firstAt (m_lastAt) from the place a byte b
    // may stand when (b | mask) == want. For a letter the mask takes in both
    // cases; for any other byte it is 0.
    std::size_t m_firstAt = 0, m_lastAt = 0;
    unsigned char m_firstMask = 0, m_firstWant = 0;
    unsigned char m_lastMask = 0, m_lastWant = 0;
};

}  // namespace quip
