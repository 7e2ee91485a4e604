/*
 * Folds the letters a to z to upper case and turns text into 32-bit whole numbers, decimal or,
 * after a $, hexadecimal. The folding compares bytes with a fixed range, so no locale takes part
 * and accented letters stay as they are. A number may have leading spaces but must then fill the
 * text to its end; anything else yields no value rather than a partial one.
 */
#include "platform/textrules.h"

#include <algorithm>
#include <functional>

namespace quip {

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
        // Eight digits are 32 bits, so the unsigned sum cannot overflow; $FFFFFFFF comes back as
        // -1.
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
        return static_cast<std::int32_t>(value);
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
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
        // Stopping here keeps the 64-bit sum from overflowing on long input, yet lets 2147483648
        // through for the sign to decide: with a minus it fits, without one it is refused below.
        if (value > 2147483648LL) {
            return std::nullopt;
        }
    }
    if (negative) {
        value = -value;
    }
    if (value > INT32_MAX || value < INT32_MIN) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace quip
