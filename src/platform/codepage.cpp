/*
 * Converts between Windows-1252 bytes and UTF-16, one byte to one code unit. Bytes 0x80 to 0x9F go
 * through a table and the others keep their value. Decoding for display then swaps three control
 * characters for pictures, which encoding turns back into the same bytes. Both public encoders
 * share one loop that fills its output and reports whether a "?" was put in: one ignores the
 * report, the other returns no text on false.
 */
#include "platform/codepage.h"

#include <array>

namespace quip {
namespace {

// 0x80 to 0x9F; the rest of the code page is Latin-1.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr char16_t kNulPicture = 0x2400;
constexpr char16_t kLfPicture = 0x240A;
constexpr char16_t kCrPicture = 0x240D;

int EncodeOne(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        return c;
    }
    // The index gives the byte: U+2122 is entry 25, so 0x80 + 25 = 0x99. U+0080 has no entry, as
    // byte 0x80 is U+20AC, so it ends as "?".
    for (std::size_t i = 0; i < kHigh.size(); ++i) {
        if (kHigh[i] == c) {
            return static_cast<int>(0x80 + i);
        }
    }
    switch (c) {
        case kNulPicture:
            return 0x00;
        case kLfPicture:
            return 0x0A;
        case kCrPicture:
            return 0x0D;
        default:
            return '?';
    }
}

}  // namespace

char16_t Cp1252ToUnicode(unsigned char byte) {
    return byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : static_cast<char16_t>(byte);
}

std::u16string DecodeCp1252(std::string_view bytes) {
    std::u16string out(bytes.size(), u'\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out[i] = Cp1252ToUnicode(static_cast<unsigned char>(bytes[i]));
    }
    return out;
}

std::u16string DecodeCp1252ForDisplay(std::string_view bytes) {
    std::u16string out(bytes.size(), u'\0');
    DecodeCp1252ForDisplayInto(bytes, out.data());
    return out;
}

// Writes one unit per byte and no terminator.
void DecodeCp1252ForDisplayInto(std::string_view bytes, char16_t* out) {
    for (const char byte : bytes) {
        char16_t c = Cp1252ToUnicode(static_cast<unsigned char>(byte));
        if (c == 0x00) {
            c = kNulPicture;
        } else if (c == 0x0A) {
            c = kLfPicture;
        } else if (c == 0x0D) {
            c = kCrPicture;
        }
        *out++ = c;
    }
}

namespace {

constexpr int kNotHeld = -1;

int EncodeOrRefuse(char16_t c) {
    const int byte = EncodeOne(c);
    // A "?" in the text is held as 0x3F; the same result for another character means it was
    // replaced.
    return byte == '?' && c != u'?' ? kNotHeld : byte;
}

// The bytes of text; false when a character had to become "?".
bool Encode(std::u16string_view text, std::string& out) {
    out.assign(text.size(), '\0');
    std::size_t n = 0;
    // Plain ASCII goes straight through.
    while (n < text.size() && text[n] < 0x80) {
        out[n] = static_cast<char>(text[n]);
        ++n;
    }
    if (n == text.size()) {
        return true;
    }
    // Drops the zero filling after the ASCII part, since the loop below appends.
    out.resize(n);
    bool held = true;
    for (std::size_t i = n; i < text.size(); ++i) {
        char16_t c = text[i];
        // A high surrogate at the very end has no partner to skip and becomes "?" through
        // EncodeOrRefuse.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
            ++i;  // a character beyond the BMP is one character, shown as one "?"
            out += '?';
            held = false;
            continue;
        }
        const int byte = EncodeOrRefuse(c);
        held = held && byte != kNotHeld;
        out += static_cast<char>(byte == kNotHeld ? '?' : byte);
    }
    return held;
}

}  // namespace

std::string EncodeCp1252(std::u16string_view text) {
    std::string out;
    Encode(text, out);
    return out;
}

// The three control pictures count as held: U+240A gives byte 0x0A, not nullopt.
std::optional<std::string> EncodeCp1252Exactly(std::u16string_view text) {
    std::string out;
    if (!Encode(text, out)) {
        return std::nullopt;
    }
    return out;
}

}  // namespace quip
