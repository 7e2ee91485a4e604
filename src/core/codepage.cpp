// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/codepage.h"

#include <unicode/ucnv.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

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

// The byte for one UTF-16 unit. A unit in the 0x80 to 0x9F block is found by its index in kHigh:
// U+2122 stands at index 25, so it gives 0x80 + 25 = 0x99. The control pictures turn back into the
// bytes they were shown for. The result "?" is ambiguous, being both the real character and the
// substitute; EncodeOrRefuse tells the two apart.
int EncodeOne(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        return c;
    }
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

// Subtracting 0x80 keeps the index within the 32 entries of kHigh; bytes outside that block have
// the same value as their character.
char16_t Cp1252ToUnicode(unsigned char byte) {
    return byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : static_cast<char16_t>(byte);
}

// One byte gives exactly one unit, so an offset into the text is also an offset into the bytes.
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

// Negative, so it can never be mistaken for a byte value.
constexpr int kNotHeld = -1;

int EncodeOrRefuse(char16_t c) {
    const int byte = EncodeOne(c);
    return byte == '?' && c != u'?' ? kNotHeld : byte;
}

// The bytes of text; false when a character had to become "?".
bool Encode(std::u16string_view text, std::string& out) {
    // Sized in full first so that the ASCII loop can store by index; the resize further down cuts
    // it back to the ASCII prefix, and the remaining bytes are appended.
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
    out.resize(n);
    bool held = true;
    for (std::size_t i = n; i < text.size(); ++i) {
        char16_t c = text[i];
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

std::optional<std::string> EncodeCp1252Exactly(std::u16string_view text) {
    std::string out;
    // The text with substitutes that Encode leaves in out is dropped here; a caller gets the exact
    // bytes or nothing.
    if (!Encode(text, out)) {
        return std::nullopt;
    }
    return out;
}

}  // namespace quip

// --- Other code pages ------------------------------------------------------

namespace quip {

// The two directions of a single-byte page. Once Named has filled it, encode holds each character
// once, in ascending order, which the binary search in byteOf relies on.
struct CodePage::Table {
    std::array<char16_t, 256> decode{};
    // Whether a byte decodes to a character that encodes back to that byte.
    std::array<bool, 256> exact{};
    std::vector<std::pair<char16_t, unsigned char>> encode;  // sorted by character

    int byteOf(char16_t c) const {
        // Pairs compare by character and then by byte, so searching for (c, 0) lands on the entry
        // for c whatever its byte is. The result is -1 when the page lacks the character.
        auto at = std::lower_bound(encode.begin(), encode.end(),
                                   std::pair<char16_t, unsigned char>(c, 0));
        return at != encode.end() && at->first == c ? at->second : -1;
    }
};

namespace {

constexpr char16_t kReplacement = 0xFFFD;

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// Gives one spelling for all aliases of a converter, so that two names can be compared; empty when
// ICU cannot open the name. The name is copied into the returned string before the converter
// closes.
std::string CanonicalName(const char* name) {
    UErrorCode status = U_ZERO_ERROR;
    ConverterPtr converter(ucnv_open(name, &status));
    if (U_FAILURE(status) || !converter) {
        return {};
    }
    const char* canonical = ucnv_getName(converter.get(), &status);
    return U_SUCCESS(status) && canonical != nullptr ? canonical : "";
}

bool IsPicturedControl(char16_t c) {
    return c == 0x00 || c == 0x0A || c == 0x0D;
}

// Characters the results window would take for a paragraph or frame mark
// (and so cut the line there): they show as U+FFFD.
bool IsWindowMark(char16_t c) {
    return c == 0x2028 || c == 0x2029 || c == 0xFDD0 || c == 0xFDD1;
}

// Call it only for a character IsPicturedControl accepts: whatever is neither NUL nor LF comes out
// as the CR picture.
char16_t PictureOf(char16_t c) {
    return c == 0x00 ? kNulPicture : (c == 0x0A ? kLfPicture : kCrPicture);
}

}  // namespace

// Settles the cases from cheapest to dearest: an empty name, UTF-8 and Windows-1252 need no table,
// and any other page must pass the single-byte and ASCII tests before it gets one.
std::optional<CodePage> CodePage::Named(std::string_view name) {
    CodePage page;
    if (name.empty()) {
        return page;
    }
    const std::string wanted(name);
    UErrorCode status = U_ZERO_ERROR;
    ConverterPtr converter(ucnv_open(wanted.c_str(), &status));
    if (U_FAILURE(status) || !converter) {
        return std::nullopt;
    }
    const std::string canonical = CanonicalName(wanted.c_str());
    if (canonical == CanonicalName("UTF-8")) {
        page.m_utf8 = true;
        return page;
    }
    // Left without a table on purpose: a page with neither the UTF-8 flag nor a table is what
    // isWindows1252 recognises, and it takes the fixed conversion above.
    if (canonical == CanonicalName("windows-1252")) {
        return page;
    }
    if (ucnv_getMaxCharSize(converter.get()) != 1) {
        return std::nullopt;
    }
    auto table = std::make_shared<Table>();
    for (int byte = 0; byte < 256; ++byte) {
        const char in = static_cast<char>(byte);
        UChar out[4];
        // ICU calls do nothing when handed a failed status, so without this reset one unmapped
        // byte would make every later byte look unmapped too.
        status = U_ZERO_ERROR;
        ucnv_reset(converter.get());
        // With the stop callback an unmapped byte reports an error instead of yielding a
        // substitute character that would pass for a real mapping.
        ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                            &status);
        const int32_t length = ucnv_toUChars(converter.get(), out, 4, &in, 1, &status);
        // A byte counts as mapped only when it gives a single unit that is a whole character,
        // since decode has one slot for each byte.
        const bool mapped = U_SUCCESS(status) && length == 1 && !U16_IS_SURROGATE(out[0]);
        table->decode[static_cast<std::size_t>(byte)] = mapped ? out[0] : kReplacement;
        table->exact[static_cast<std::size_t>(byte)] = mapped;
    }
    // Lines are found by their CR and LF bytes, and the de-dupe and the search
    // work on ASCII letters and punctuation: those must be where ASCII has them.
    for (int byte = 0; byte < 0x80; ++byte) {
        // Control characters other than LF and CR, and 0x7F, may differ. An EBCDIC page fails
        // here, its letters lying elsewhere.
        if ((byte == 0x0A || byte == 0x0D || byte >= 0x20) && byte != 0x7F &&
            table->decode[static_cast<std::size_t>(byte)] != byte) {
            return std::nullopt;
        }
    }
    for (int byte = 0; byte < 256; ++byte) {
        // Unmapped bytes stay out of the reverse list, so the U+FFFD they show as does not encode
        // to one of them.
        if (table->exact[static_cast<std::size_t>(byte)]) {
            table->encode.emplace_back(table->decode[static_cast<std::size_t>(byte)],
                                       static_cast<unsigned char>(byte));
        }
    }
    // Bytes were added in ascending order and a stable sort keeps that order among equal
    // characters, so the lowest byte comes first in each run.
    std::stable_sort(table->encode.begin(), table->encode.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // A character two bytes decode to encodes to the first of them only.
    for (std::size_t i = 1; i < table->encode.size(); ++i) {
        // Must run before the duplicates are erased. If 0x41 and 0xC1 both gave "A", the entry for
        // 0xC1 would follow that for 0x41 and lose its exact mark, and the erase below would then
        // keep 0x41 alone.
        if (table->encode[i].first == table->encode[i - 1].first) {
            table->exact[table->encode[i].second] = false;
        }
    }
    table->encode.erase(
        std::unique(table->encode.begin(), table->encode.end(),
                    [](const auto& a, const auto& b) { return a.first == b.first; }),
        table->encode.end());
    // The table becomes const here, and copies of the page share it rather than duplicate it.
    page.m_table = std::move(table);
    return page;
}

// The pointer stays good only as long as some CodePage sharing this table is alive.
const std::array<char16_t, 256>* CodePage::byteTable() const {
    return m_table ? &m_table->decode : nullptr;
}

std::u16string CodePage::decode(std::string_view bytes) const {
    if (m_table) {
        std::u16string out(bytes.size(), u'\0');
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            out[i] = m_table->decode[static_cast<unsigned char>(bytes[i])];
        }
        return out;
    }
    if (!m_utf8) {
        return DecodeCp1252(bytes);
    }
    std::u16string out;
    // Enough for any input: UTF-8 never takes fewer bytes than UTF-16 takes units, four bytes
    // giving at most two.
    out.reserve(bytes.size());
    const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
    const auto length = static_cast<int32_t>(bytes.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        // Moves i past the whole sequence, or past the ill-formed part with c negative, so the
        // loop advances on bad input as well.
        U8_NEXT(s, i, length, c);
        if (c < 0) {
            out += kReplacement;
        } else if (c <= 0xFFFF) {
            out += static_cast<char16_t>(c);
        } else {
            // Beyond the BMP a character takes two units: F0 9F 98 80 is U+1F600 and becomes D83D
            // DE00.
            out += static_cast<char16_t>(U16_LEAD(c));
            out += static_cast<char16_t>(U16_TRAIL(c));
        }
    }
    return out;
}

std::u16string CodePage::decodeForDisplay(std::string_view bytes, bool* exact) const {
    // Every byte comes back here, since EncodeOne undoes the pictures and the undefined bytes map
    // to themselves.
    if (isWindows1252()) {
        if (exact != nullptr) {
            *exact = true;
        }
        return DecodeCp1252ForDisplay(bytes);
    }
    bool same = true;
    if (m_table) {
        for (char b : bytes) {
            // Pictured controls need no exception in a table page, because encodeInto turns the
            // pictures back into their bytes.
            same = same && m_table->exact[static_cast<unsigned char>(b)];
        }
    } else {
        // Valid UTF-8 without the three pictured controls encodes back as it
        // was; a byte order mark too, but the results window drops U+FEFF
        // from its text, so such a line is no exact one either.
        const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
        const auto length = static_cast<int32_t>(bytes.size());
        for (int32_t i = 0; i < length && same;) {
            UChar32 c;
            U8_NEXT(s, i, length, c);
            // The range tests guard the casts: U+1000A cut to 16 bits would be 0x000A and be taken
            // for LF.
            same = c >= 0 && !(c <= 0x0D && IsPicturedControl(static_cast<char16_t>(c))) &&
                   c != 0xFEFF && !(c <= 0xFFFF && IsWindowMark(static_cast<char16_t>(c)));
        }
    }
    // Exactness was judged on the bytes, before the replacements below hide what stood there.
    std::u16string out = decode(bytes);
    for (char16_t& c : out) {
        if (IsPicturedControl(c)) {
            c = PictureOf(c);
        } else if (IsWindowMark(c)) {
            // This also catches a table page whose byte decodes to a mark: the byte had its exact
            // mark, but the U+FFFD now shown does not encode back to it.
            c = kReplacement;
            same = false;
        }
    }
    if (exact != nullptr) {
        *exact = same;
    }
    return out;
}

// Handles table pages and UTF-8 only. A Windows-1252 page would fall through to the UTF-8 part, so
// encode and encodeExactly branch off before calling. Returns false when some character became
// "?", with out still filled in full.
bool CodePage::encodeInto(std::u16string_view text, std::string& out) const {
    out.clear();
    bool held = true;
    if (m_table) {
        out.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            char16_t c = text[i];
            if (U16_IS_LEAD(c) && i + 1 < text.size() && U16_IS_TRAIL(text[i + 1])) {
                ++i;  // one character beyond the BMP, one "?"
                out += '?';
                held = false;
                continue;
            }
            // The reverse of PictureOf. The UTF-8 part below has no such step: there U+240A is
            // written as its own three bytes, E2 90 8A, which is why decodeForDisplay calls a line
            // with a real LF inexact.
            if (c == kNulPicture || c == kLfPicture || c == kCrPicture) {
                c = c == kNulPicture ? 0x00 : (c == kLfPicture ? 0x0A : 0x0D);
            }
            const int byte = m_table->byteOf(c);
            held = held && byte >= 0;
            out += static_cast<char>(byte >= 0 ? byte : '?');
        }
        return held;
    }
    // Three bytes for each unit is the most UTF-8 needs; a surrogate pair takes four for its two
    // units.
    out.reserve(text.size() * 3);
    for (std::size_t i = 0; i < text.size(); ++i) {
        UChar32 c = text[i];
        if (U16_IS_LEAD(c) && i + 1 < text.size() && U16_IS_TRAIL(text[i + 1])) {
            c = U16_GET_SUPPLEMENTARY(c, text[i + 1]);
            // Skips the trail unit, which would otherwise be met again as a lone surrogate.
            ++i;
        } else if (U16_IS_SURROGATE(c)) {
            out += '?';
            held = false;
            continue;
        }
        char bytes[4];
        int32_t n = 0;
        // The macro does no bounds check; four bytes suffice because c is at most U+10FFFF here.
        U8_APPEND_UNSAFE(reinterpret_cast<uint8_t*>(bytes), n, c);
        out.append(bytes, static_cast<std::size_t>(n));
    }
    return held;
}

std::string CodePage::encode(std::u16string_view text) const {
    if (isWindows1252()) {
        return EncodeCp1252(text);
    }
    std::string out;
    encodeInto(text, out);
    return out;
}

std::optional<std::string> CodePage::encodeExactly(std::u16string_view text) const {
    if (isWindows1252()) {
        return EncodeCp1252Exactly(text);
    }
    std::string out;
    // For UTF-8 this fails only on an unpaired surrogate; for a table page, on any character
    // without a byte.
    if (!encodeInto(text, out)) {
        return std::nullopt;
    }
    return out;
}

CodePage SingleByteSourcePage(std::string_view name) {
    const std::optional<CodePage> page = CodePage::Named(name);
    // A name that Named refuses and one that means UTF-8 both end in the default page, so the
    // caller never has to handle a failure.
    return page && !page->isUtf8() ? *page : CodePage();
}

}  // namespace quip
