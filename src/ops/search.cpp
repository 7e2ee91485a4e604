#include "ops/search.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "platform/textrules.h"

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

bool AnySet(Block b) {
    std::uint64_t halves[2];
    std::memcpy(halves, &b, sizeof halves);
    return (halves[0] | halves[1]) != 0;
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
    quickTest(static_cast<unsigned char>(m_text.front()), m_firstMask, m_firstWant);
    quickTest(static_cast<unsigned char>(m_text.back()), m_lastMask, m_lastWant);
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

// Every place in the line is first tested on the text's first and last byte,
// sixteen places at a time; only the places that pass are compared in full.
bool TaglineMatcher::matchesAZ(std::string_view line) const {
    const std::size_t length = m_text.size();
    if (length == 0 || line.size() < length) {
        return false;
    }
    const char* const begin = line.data();
    const std::size_t places = line.size() - length + 1;
    if (places < kBlock) {
        for (std::size_t at = 0; at < places; ++at) {
            const auto first = static_cast<unsigned char>(begin[at]);
            if ((first | m_firstMask) == m_firstWant && matchesAt(begin + at)) {
                return true;
            }
        }
        return false;
    }
    const Block firstMask = Splat(m_firstMask), firstWant = Splat(m_firstWant);
    const Block lastMask = Splat(m_lastMask), lastWant = Splat(m_lastWant);
    auto blockMatches = [&](std::size_t at) {
        const Block first = Load(begin + at);
        const Block last = Load(begin + at + length - 1);
        const auto hit = ((first | firstMask) == firstWant) & ((last | lastMask) == lastWant);
        if (!AnySet(reinterpret_cast<const Block&>(hit))) {
            return false;
        }
        for (std::size_t i = 0; i < kBlock; ++i) {
            if (hit[i] && matchesAt(begin + at + i)) {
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
