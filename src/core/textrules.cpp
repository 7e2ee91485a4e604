// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/textrules.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <functional>

namespace quip {

// Holds text rules that depend on no locale setting: upper-casing of a to z, case folding of UTF-8
// and strict parsing of whole numbers. The functions keep no state between calls. Folding walks
// the bytes once and rebuilds them in the caller's string, while parsing gives no value at the
// first byte that breaks its rule.
void UpperAZInPlace(std::string& text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
}

std::string UpperAZ(std::string_view text) {
    std::string out(text);
    UpperAZInPlace(out);
    return out;
}

void FoldCaseUtf8Into(std::string_view text, std::string& out) {
    // Cleared before text is read, so text must not be a view of out; the string's storage can
    // serve again on the next call.
    out.clear();
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        const uint8_t b = s[i];
        if (b < 0x80) {
            out += static_cast<char>(b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b);
            ++i;
            continue;
        }
        const int32_t start = i;
        UChar32 c;
        // Moves i past the character, or past the ill-formed bytes with c negative.
        U8_NEXT(s, i, length, c);
        if (c < 0) {
            // Each byte of an ill-formed sequence on its own, as it stands.
            for (int32_t k = start; k < i; ++k) {
                // Byte FF becomes U+DCFF, written as ED B3 BF.
                const unsigned escaped = 0xDC00u + s[k];
                out += static_cast<char>(0xE0 | (escaped >> 12));
                out += static_cast<char>(0x80 | ((escaped >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (escaped & 0x3F));
            }
            continue;
        }
        // Folding can change the byte count: the three-byte Kelvin sign U+212A becomes the single
        // byte "k".
        c = u_foldCase(c, U_FOLD_CASE_DEFAULT);
        char bytes[4];
        int32_t n = 0;
        U8_APPEND_UNSAFE(reinterpret_cast<uint8_t*>(bytes), n, c);
        out.append(bytes, static_cast<std::size_t>(n));
    }
}

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

std::optional<std::int32_t> ParseWholeNumber(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && text[at] == ' ') {
        ++at;
    }
    if (at < text.size() && text[at] == '$') {
        ++at;
        std::size_t digits = text.size() - at;
        // Leading zeros count as digits, so "$000000001" is refused.
        if (digits == 0 || digits > 8) {
            return std::nullopt;
        }
        std::uint32_t value = 0;
        for (; at < text.size(); ++at) {
            int d = HexDigit(text[at]);
            if (d < 0) {
                return std::nullopt;
            }
            value = value * 16 + static_cast<std::uint32_t>(d);
        }
        // Eight digits can set the sign bit: "$FFFFFFFF" gives -1.
        return static_cast<std::int32_t>(value);
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    // Blanks alone or a bare sign end here.
    if (at == text.size()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (; at < text.size(); ++at) {
        char c = text[at];
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
        // Lets 2147483648 pass for the sake of "-2147483648"; testing after each digit keeps long
        // input from overflowing the 64-bit value.
        if (value > 2147483648LL) {
            return std::nullopt;
        }
    }
    if (negative) {
        value = -value;
    }
    // Refuses 2147483648 without a minus.
    if (value > INT32_MAX || value < INT32_MIN) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace quip
