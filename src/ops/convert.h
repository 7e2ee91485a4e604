// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/codepage.h"

namespace quip {

// One file, one encoding: how a picked file's text enters a tagline file of
// another code page.
//
// Into a single-byte tagline file, a text that begins with a UTF-8 byte
// order mark, or that is valid UTF-8 holding characters beyond ASCII, is
// read as UTF-8 (the mark is dropped); a text that holds bytes the tagline
// file's page has no character for is read in the source page. Into a UTF-8
// tagline file, a text that is no valid UTF-8 is read in the source page.
// Everything else, plain ASCII among it, goes in byte for byte.
//
// Lines are counted by lineEnd, the byte that ends each line of text (the
// merge joins a picked file's lines with the tagline file's own line end, and
// no line holds that byte).

// Why a text cannot go into the tagline file: the first line that holds a
// character the tagline file's page cannot hold, or bytes that are no
// character in the page they are read in.
struct ConversionRefusal {
    std::int64_t line = 0;     // from 1
    std::string what;          // the character, or the byte, for the box
    bool noCharacter = false;  // what is a byte that stands for no character
};

struct Conversion {
    // The text in the tagline file's page; nullopt when the text goes in as
    // it is (no copy made).
    std::optional<std::string> converted;
    std::optional<ConversionRefusal> refusal;
};

Conversion ConvertForTagFile(std::string_view text, char lineEnd, const CodePage& target,
                             const CodePage& source);

// The error box's text for a refused file.
std::string ConversionRefusalMessage(const std::string& file, const ConversionRefusal& refusal);

}  // namespace quip

namespace quip {

// The character of each byte of a single-byte page (U+FFFD where it has none).
std::array<char16_t, 256> SingleByteCharacters(const CodePage& page);

// The text of bytes in page as UTF-8: what stands for no character becomes
// U+FFFD.
std::string ToUtf8(std::string_view bytes, const CodePage& page);

// The same, appended to out, for many texts of one page.
class Utf8Appender {
public:
    explicit Utf8Appender(const CodePage& page);
    void append(std::string& out, std::string_view bytes) const;

private:
    bool m_utf8;
    std::array<char16_t, 256> m_characters;
};

}  // namespace quip
