// SPDX-License-Identifier: GPL-3.0-or-later
#include "ops/search.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/textrules.h"

namespace quip {
namespace {

constexpr std::array<unsigned char, 256> MakeUpperTable() {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c) {
        table[c] = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    return table;
}
constexpr std::array<unsigned char, 256> kUpper = MakeUpperTable();

constexpr unsigned char kCaseBit = 0x20;

// Sixteen bytes at a time, in the compiler's portable vectors (SSE2 on x86-64).
using Block = unsigned char __attribute__((vector_size(16)));
constexpr std::size_t kBlock = sizeof(Block);

Block Load(const char* at) {
    Block b;
    std::memcpy(&b, at, kBlock);
    return b;
}

Block Splat(unsigned char c) {
    Block b;
    for (std::size_t i = 0; i < kBlock; ++i) {
        b[i] = c;
    }
    return b;
}

// A mask with one bit for each of the sixteen places whose test passed.
unsigned PassedPlaces(Block hit) {
#if defined(__SSE2__)
    return static_cast<unsigned>(_mm_movemask_epi8(reinterpret_cast<__m128i>(hit)));
#else
    unsigned bits = 0;
    for (std::size_t i = 0; i < kBlock; ++i) {
        bits |= hit[i] ? 1u << i : 0u;
    }
    return bits;
#endif
}

// How rare a byte of the text is in English text, as a guess: letters by
// their frequency (e the most common), a blank more common than any, other
// bytes rarer than most letters.
int Rarity(unsigned char upper) {
    constexpr std::string_view kByFrequency = "ETAOINSHRDLCUMWFGYPBVKJXQZ";
    if (upper == ' ') {
        return -1;
    }
    const std::size_t rank = kByFrequency.find(static_cast<char>(upper));
    return rank == std::string_view::npos ? 20 : static_cast<int>(rank);
}

bool IsAscii(std::string_view text) {
    unsigned char any = 0;
    for (char c : text) {
        any |= static_cast<unsigned char>(c);
    }
    return any < 0x80;
}

}  // namespace

TaglineMatcher::TaglineMatcher(std::string_view text, bool unicodeFolding)
    : m_unicode(unicodeFolding), m_text(UpperAZ(text)) {
    if (m_unicode) {
        FoldCaseUtf8Into(text, m_folded);
        m_foldedAscii = IsAscii(m_folded);
        // An ASCII line folds as the a-to-z rule upper-cases, so the fast
        // matcher serves it, with the folded text.
        m_text = m_foldedAscii ? UpperAZ(m_folded) : std::string();
    }
    if (m_text.empty()) {
        return;
    }
    auto quickTest = [](unsigned char c, unsigned char& mask, unsigned char& want) {
        mask = (c >= 'A' && c <= 'Z') ? kCaseBit : 0;
        want = static_cast<unsigned char>(c | mask);
    };
    // The rarest byte and, apart from it, the next rarest: places pass the
    // test seldom, and only those are compared in full.
    auto rarity = [this](std::size_t at) { return Rarity(static_cast<unsigned char>(m_text[at])); };
    std::size_t rarest = 0;
    for (std::size_t at = 1; at < m_text.size(); ++at) {
        rarest = rarity(at) > rarity(rarest) ? at : rarest;
    }
    std::size_t other = rarest == 0 ? m_text.size() - 1 : 0;
    for (std::size_t at = 0; at < m_text.size(); ++at) {
        if (at != rarest && rarity(at) > rarity(other)) {
            other = at;
        }
    }
    m_firstAt = std::min(rarest, other);
    m_lastAt = std::max(rarest, other);
    quickTest(static_cast<unsigned char>(m_text[m_firstAt]), m_firstMask, m_firstWant);
    quickTest(static_cast<unsigned char>(m_text[m_lastAt]), m_lastMask, m_lastWant);
}

bool TaglineMatcher::matchesAt(const char* at) const {
    for (std::size_t i = 0; i < m_text.size(); ++i) {
        if (kUpper[static_cast<unsigned char>(at[i])] != static_cast<unsigned char>(m_text[i])) {
            return false;
        }
    }
    return true;
}

bool TaglineMatcher::matches(std::string_view line) const {
    if (!m_unicode) {
        return matchesAZ(line);
    }
    if (m_folded.empty()) {
        return false;
    }
    if (IsAscii(line)) {
        return m_foldedAscii && matchesAZ(line);
    }
    FoldCaseUtf8Into(line, m_line);
    return m_line.find(m_folded) != std::string::npos;
}

// Every place in the line is first tested on two bytes of the text, sixteen
// places at a time; only the places that pass are compared in full.
bool TaglineMatcher::matchesAZ(std::string_view line) const {
    const std::size_t length = m_text.size();
    if (length == 0 || line.size() < length) {
        return false;
    }
    const char* const begin = line.data();
    const std::size_t places = line.size() - length + 1;
    if (places < kBlock) {
        for (std::size_t at = 0; at < places; ++at) {
            const auto first = static_cast<unsigned char>(begin[at + m_firstAt]);
            if ((first | m_firstMask) == m_firstWant && matchesAt(begin + at)) {
                return true;
            }
        }
        return false;
    }
    const Block firstMask = Splat(m_firstMask), firstWant = Splat(m_firstWant);
    const Block lastMask = Splat(m_lastMask), lastWant = Splat(m_lastWant);
    // The blocks of bytes at the two offsets stay inside the line: a place is
    // at most places - 1 and an offset at most length - 1.
    auto blockMatches = [&](std::size_t at) {
        const Block first = Load(begin + at + m_firstAt);
        const Block last = Load(begin + at + m_lastAt);
        const auto hit = ((first | firstMask) == firstWant) & ((last | lastMask) == lastWant);
        for (unsigned passed = PassedPlaces(reinterpret_cast<const Block&>(hit)); passed != 0;
             passed &= passed - 1) {
            if (matchesAt(begin + at + static_cast<std::size_t>(__builtin_ctz(passed)))) {
                return true;
            }
        }
        return false;
    };
    std::size_t at = 0;
    for (; at + kBlock <= places; at += kBlock) {
        if (blockMatches(at)) {
            return true;
        }
    }
    // The last places in one more block, which may go over some places again.
    return at < places && blockMatches(places - kBlock);
}

}  // namespace quip
