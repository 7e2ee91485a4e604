// SPDX-License-Identifier: GPL-3.0-or-later
#include "ops/convert.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

namespace quip {
namespace {

// Decides whether a text must change its encoding before it joins a tagline file, and rebuilds it
// if so. ConvertForTagFile scans the bytes once as UTF-8, then either leaves the text alone,
// refuses it, or sends it through one of two loops that look characters up in 256-entry tables. A
// refusal ends the work at the first character that cannot be carried over and records its line.
// Utf8Appender and ToUtf8 go the other way for single strings and refuse nothing. U+FFFD marks a
// table entry that has no character.
constexpr char16_t kNoCharacter = 0xFFFD;

// The byte of each character a single-byte page holds (-1: none); a
// character two bytes decode to takes the first of them.
std::vector<std::int16_t> CharacterBytes(const std::array<char16_t, 256>& characters) {
    // One entry for each char16_t value, so a table character can index it without a range check.
    std::vector<std::int16_t> bytes(0x10000, -1);
    // Counting down lets the lowest byte write last: if 41h and C1h both decoded to one character,
    // 41h would stay.
    for (int byte = 255; byte >= 0; --byte) {
        const char16_t c = characters[static_cast<std::size_t>(byte)];
        // Skipping these keeps U+FFFD itself at -1, so one found in a text is refused instead of
        // becoming an undefined byte.
        if (c != kNoCharacter) {
            bytes[c] = static_cast<std::int16_t>(byte);
        }
    }
    return bytes;
}

// The macro checks nothing, so c must be a real code point; four bytes hold the longest, and
// U+20AC takes three (E2 82 AC).
void AppendUtf8(std::string& out, UChar32 c) {
    char utf8[4];
    int32_t n = 0;
    U8_APPEND_UNSAFE(reinterpret_cast<uint8_t*>(utf8), n, c);
    out.append(utf8, static_cast<std::size_t>(n));
}

// beyondAscii covers only what precedes firstInvalid, so it describes the whole text only when
// firstInvalid is npos.
struct Utf8Scan {
    std::size_t firstInvalid = std::string_view::npos;
    bool beyondAscii = false;
};

Utf8Scan ScanUtf8(std::string_view text) {
    Utf8Scan scan;
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    // ICU's macros index with int32_t, so the text must be shorter than 2 GiB.
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        // U8_NEXT moves i past the sequence, so its start is kept for the report.
        const int32_t at = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0) {
            scan.firstInvalid = static_cast<std::size_t>(at);
            return scan;
        }
        scan.beyondAscii = true;
    }
    return scan;
}

std::int64_t LineOf(std::string_view text, std::size_t at, char lineEnd) {
    return 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), lineEnd);
}

std::string ByteText(unsigned char byte) {
    char text[32];
    std::snprintf(text, sizeof text, "the byte %02Xh", byte);
    return text;
}

std::string CharacterText(UChar32 c) {
    std::string text = "\"";
    char bytes[4];
    int32_t n = 0;
    U8_APPEND_UNSAFE(reinterpret_cast<uint8_t*>(bytes), n, c);
    text.append(bytes, static_cast<std::size_t>(n));
    char code[16];
    // At least four hex digits; the longest case, U+10FFFF, needs 13 bytes with the closing NUL.
    std::snprintf(code, sizeof code, "\" (U+%04X)", static_cast<unsigned>(c));
    return text + code;
}

// at must lie inside text. The final true picks the "stands for no character" wording in
// ConversionRefusalMessage.
ConversionRefusal RefuseByte(std::string_view text, std::size_t at, char lineEnd) {
    return {LineOf(text, at, lineEnd), ByteText(static_cast<unsigned char>(text[at])), true};
}

// UTF-8 (valid, its mark already left out) into a single-byte page.
Conversion Utf8ToSingleByte(std::string_view whole, std::size_t from, char lineEnd,
                            const std::vector<std::int16_t>& bytesOf) {
    Conversion result;
    std::string out;
    out.reserve(whole.size() - from);
    const auto* s = reinterpret_cast<const uint8_t*>(whole.data());
    const auto length = static_cast<int32_t>(whole.size());
    // Starts behind the mark but keeps offsets into the whole text, so LineOf needs no correction.
    for (auto i = static_cast<int32_t>(from); i < length;) {
        if (s[i] < 0x80) {
            // ASCII stands where it stands in every page the program takes.
            const int32_t start = i;
            while (i < length && s[i] < 0x80) {
                ++i;
            }
            out.append(whole.data() + start, static_cast<std::size_t>(i - start));
            continue;
        }
        const int32_t at = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        // The table ends at U+FFFF; a character above it, such as U+1F600, has no entry and is
        // refused like any other the page lacks.
        const int byte = c >= 0 && c <= 0xFFFF ? bytesOf[static_cast<std::size_t>(c)] : -1;
        if (byte < 0) {
            // What was built so far is dropped: converted stays unset, so a caller never gets half
            // a text.
            result.refusal = ConversionRefusal{LineOf(whole, static_cast<std::size_t>(at), lineEnd),
                                               CharacterText(c), false};
            return result;
        }
        out += static_cast<char>(byte);
    }
    result.converted = std::move(out);
    return result;
}

// Bytes of a single-byte page into UTF-8, or into another single-byte page
// (bytesOf given).
Conversion FromSingleByte(std::string_view text, char lineEnd,
                          const std::array<char16_t, 256>& characters,
                          const std::vector<std::int16_t>* bytesOf) {
    Conversion result;
    std::string out;
    // A quarter more is only a first guess for UTF-8 (1000 bytes reserve 1250); the string grows
    // when accented text needs more.
    out.reserve(bytesOf != nullptr ? text.size() : text.size() + text.size() / 4);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            out += static_cast<char>(byte);
            continue;
        }
        const char16_t c = characters[byte];
        // Must come before the lookup in bytesOf, so that an undefined byte is reported as a byte
        // and not as the character U+FFFD.
        if (c == kNoCharacter) {
            result.refusal = RefuseByte(text, i, lineEnd);
            return result;
        }
        if (bytesOf != nullptr) {
            const int to = (*bytesOf)[c];
            if (to < 0) {
                result.refusal = ConversionRefusal{LineOf(text, i, lineEnd), CharacterText(c)};
                return result;
            }
            out += static_cast<char>(to);
            continue;
        }
        AppendUtf8(out, c);
    }
    result.converted = std::move(out);
    return result;
}

}  // namespace

std::array<char16_t, 256> SingleByteCharacters(const CodePage& page) {
    std::array<char16_t, 256> table{};
    // A page without a table of its own is read as Windows-1252.
    if (const auto* own = page.byteTable()) {
        table = *own;
    } else {
        for (int byte = 0; byte < 256; ++byte) {
            table[static_cast<std::size_t>(byte)] =
                Cp1252ToUnicode(static_cast<unsigned char>(byte));
        }
    }
    return table;
}

// The table is built once here, so one appender can serve many strings cheaply.
Utf8Appender::Utf8Appender(const CodePage& page)
    : m_utf8(page.isUtf8()), m_characters(SingleByteCharacters(page)) {}

// Adds to out without clearing it. Each call decodes by itself, so bytes must not end in the
// middle of a UTF-8 sequence that the next call continues.
void Utf8Appender::append(std::string& out, std::string_view bytes) const {
    const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
    const auto length = static_cast<int32_t>(bytes.size());
    for (int32_t i = 0; i < length;) {
        // Runs of ASCII go over as they are.
        const int32_t start = i;
        while (i < length && s[i] < 0x80) {
            ++i;
        }
        out.append(bytes.data() + start, static_cast<std::size_t>(i - start));
        if (i == length) {
            break;
        }
        if (!m_utf8) {
            // An undefined byte comes out as U+FFFD, since that is what the table holds for it.
            AppendUtf8(out, m_characters[s[i++]]);
            continue;
        }
        const int32_t at = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0) {
            // U8_NEXT has moved on by at least one byte even here, so the loop still ends.
            AppendUtf8(out, kNoCharacter);
        } else {
            out.append(bytes.data() + at, static_cast<std::size_t>(i - at));
        }
    }
}

std::string ToUtf8(std::string_view bytes, const CodePage& page) {
    std::string out;
    out.reserve(bytes.size());
    // Builds the page's table on every call; for many strings, keep one Utf8Appender.
    Utf8Appender(page).append(out, bytes);
    return out;
}

// The order of the tests decides how the bytes are read. With Windows-1252 as source and a UTF-8
// target, "caf" plus E9h is invalid UTF-8 and becomes "caf" plus C3h A9h; with a Windows-1252
// target, "caf" plus C3h A9h is valid UTF-8 and becomes "caf" plus E9h.
Conversion ConvertForTagFile(std::string_view text, char lineEnd, const CodePage& target,
                             const CodePage& source) {
    const bool marked = text.starts_with(kUtf8ByteOrderMark);
    const Utf8Scan scan = ScanUtf8(text);
    const bool validUtf8 = scan.firstInvalid == std::string_view::npos;
    // A file that says it is UTF-8 and is not is refused: read in any other
    // page, its UTF-8 lines would turn into other characters.
    if (marked && !validUtf8) {
        return {.converted = std::nullopt, .refusal = RefuseByte(text, scan.firstInvalid, lineEnd)};
    }
    const std::array<char16_t, 256> sourceCharacters = SingleByteCharacters(source);
    if (target.isUtf8()) {
        if (validUtf8) {
            // An empty Conversion means the text is usable as it stands.
            return {};
        }
        return FromSingleByte(text, lineEnd, sourceCharacters, nullptr);
    }
    const std::array<char16_t, 256> targetCharacters = SingleByteCharacters(target);
    // Valid UTF-8 beyond ASCII is read as UTF-8 even without a mark, whatever source says.
    if (marked || (validUtf8 && scan.beyondAscii)) {
        return Utf8ToSingleByte(text, marked ? kUtf8ByteOrderMark.size() : 0, lineEnd,
                                CharacterBytes(targetCharacters));
    }
    // Only pure ASCII or invalid UTF-8 gets here. The source page counts only if some byte has no
    // character in the target.
    const bool heldByTarget = std::all_of(text.begin(), text.end(), [&](char b) {
        return targetCharacters[static_cast<unsigned char>(b)] != kNoCharacter;
    });
    if (heldByTarget) {
        return {};
    }
    const std::vector<std::int16_t> bytesOf = CharacterBytes(targetCharacters);
    return FromSingleByte(text, lineEnd, sourceCharacters, &bytesOf);
}

std::string ConversionRefusalMessage(const std::string& file, const ConversionRefusal& refusal) {
    return file + " was not merged: its line " + std::to_string(refusal.line) + " holds " +
           refusal.what +
           (refusal.noCharacter ? ", which stands for no character in the code page it is read in"
                                : ", which the tagline file's code page cannot hold");
}

}  // namespace quip
