// SPDX-License-Identifier: GPL-3.0-or-later
#include "ops/pick.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "core/textlinefile.h"
#include "ops/search.h"

namespace quip {
namespace {

enum Kind : unsigned char { kOrdinary, kBlank, kControl, kDecode };

Kind KindOf(char16_t c) {
    if (c == u'\t') {
        return kBlank;
    }
    if (u_charType(c) == U_CONTROL_CHAR || c == 0x2028 || c == 0x2029) {
        return kControl;
    }
    if (u_isUWhiteSpace(c) || c == 0xFEFF) {
        return kBlank;
    }
    return kOrdinary;
}

// A character that is one character as shown whatever stands beside it
// (nothing below the combining accents at U+0300 joins its neighbours).
bool StandsAlone(char16_t c) {
    return c < 0x300 || (!U16_IS_SURROGATE(c) &&
                         u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK) == U_GCB_OTHER);
}

// Sixteen bytes at a time, in the compiler's portable vectors (SSE2 on x86-64).
using Block = unsigned char __attribute__((vector_size(16)));

// Reading buffer of the pick: big enough that the line layer rarely gathers.
constexpr std::size_t kReadBuffer = 256 * 1024;

// Calls take(line) for each tagline of the file in order, until it gives false.
template <class Take>
void ForEachTagline(const std::string& path, const PickRules& rules, const TaglineFilter& filter,
                    Take&& take) {
    try {
        TextLineFile file;
        file.SetReadBuffer(kReadBuffer);
        file.SetLineEnds(rules.lineEnds);
        file.OpenForReading(path);
        std::string_view line;
        bool first = true;
        while (file.ReadLineView(line)) {
            if (first) {
                line = WithoutByteOrderMark(line);
                first = false;
            }
            if (filter.accepts(line) && !take(line)) {
                break;
            }
        }
        file.Close();
    } catch (const PickFileError&) {
        throw;
    } catch (const IoError& failure) {
        throw PickFileError(path, failure.code());
    }
}

}  // namespace

std::string_view WithoutByteOrderMark(std::string_view firstLine) {
    if (firstLine.starts_with(kUtf8ByteOrderMark)) {
        firstLine.remove_prefix(kUtf8ByteOrderMark.size());
    }
    return firstLine;
}

TaglineFilter::TaglineFilter(const PickRules& rules)
    : m_codePage(rules.codePage), m_maxLength(rules.maxLength) {
    if (rules.match) {
        m_matcher = std::make_unique<TaglineMatcher>(*rules.match, m_codePage.isUtf8());
    }
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        const char16_t shown = m_codePage.decode(std::string_view(&c, 1)).front();
        m_kind[byte] = byte >= 0x80 && m_codePage.isUtf8() ? kDecode : KindOf(shown);
        m_bytesAreCharacters = m_bytesAreCharacters && !m_codePage.isUtf8() && StandsAlone(shown);
    }
}

TaglineFilter::~TaglineFilter() {
    if (m_characters != nullptr) {
        ubrk_close(m_characters);
    }
}

bool TaglineFilter::acceptsText(std::u16string_view text, bool& blank) const {
    for (const char16_t c : text) {
        switch (KindOf(c)) {
            case kControl:
                return false;
            case kOrdinary:
                blank = false;
                break;
            default:
                break;
        }
    }
    return true;
}

std::size_t TaglineFilter::shownLength(std::u16string_view text) const {
    // A text of characters that never join others is as long as its units.
    if (std::all_of(text.begin(), text.end(), [](char16_t c) { return StandsAlone(c); })) {
        return text.size();
    }
    UErrorCode status = U_ZERO_ERROR;
    if (m_characters == nullptr) {
        m_characters = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
        if (U_FAILURE(status)) {
            m_characters = nullptr;
            return text.size();
        }
    }
    ubrk_setText(m_characters, reinterpret_cast<const UChar*>(text.data()),
                 static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status)) {
        return text.size();
    }
    std::size_t count = 0;
    ubrk_first(m_characters);
    while (ubrk_next(m_characters) != UBRK_DONE) {
        ++count;
    }
    return count;
}

bool TaglineFilter::accepts(std::string_view line) const {
    if (line.empty()) {
        return false;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
    const std::size_t size = line.size();
    // Up to the first byte that is neither a blank nor a control (most often
    // the first byte), by kind.
    bool blank = true;
    bool decode = false;
    bool high = false;
    std::size_t at = 0;
    for (; at < size && blank && !decode; ++at) {
        high = high || bytes[at] >= 0x80;
        switch (m_kind[bytes[at]]) {
            case kControl:
                return false;
            case kOrdinary:
                blank = false;
                break;
            case kDecode:
                decode = true;
                break;
            default:
                break;
        }
    }
    // The rest only for controls and for bytes to decode: sixteen at a time,
    // by kind only where a block holds a byte below a blank, DEL or one of
    // 80h to FFh.
    while (at < size && !decode) {
        if (size - at >= sizeof(Block)) {
            Block block;
            std::memcpy(&block, bytes + at, sizeof block);
            const Block special = (block < 0x20) | (block >= 0x7F);
            std::uint64_t halves[2];
            std::memcpy(halves, &special, sizeof halves);
            if ((halves[0] | halves[1]) == 0) {
                at += sizeof(Block);
                continue;
            }
        }
        const std::size_t end = std::min(size, at + sizeof(Block));
        for (; at < end && !decode; ++at) {
            high = high || bytes[at] >= 0x80;
            switch (m_kind[bytes[at]]) {
                case kControl:
                    return false;
                case kDecode:
                    decode = true;
                    break;
                default:
                    break;
            }
        }
    }
    if (decode) {
        m_text = m_codePage.decode(line);
        blank = true;
        if (!acceptsText(m_text, blank)) {
            return false;
        }
    }
    if (blank) {
        return false;
    }
    if (m_maxLength && line.size() > *m_maxLength) {
        // Each character is one byte at least; in a single-byte code page
        // whose every byte is a character of its own, exactly one.
        if (!high || m_bytesAreCharacters) {
            return false;
        }
        if (!decode) {
            m_text = m_codePage.decode(line);
        }
        if (shownLength(m_text) > *m_maxLength) {
            return false;
        }
    }
    return !m_matcher || m_matcher->matches(line);
}

std::uint64_t CountTaglines(const std::string& path, const PickRules& rules) {
    const TaglineFilter filter(rules);
    std::uint64_t count = 0;
    ForEachTagline(path, rules, filter, [&](std::string_view) {
        ++count;
        return true;
    });
    return count;
}

bool TaglineAt(const std::string& path, const PickRules& rules, std::uint64_t index,
               const TaglineSink& take) {
    const TaglineFilter filter(rules);
    bool found = false;
    std::uint64_t at = 0;
    ForEachTagline(path, rules, filter, [&](std::string_view line) {
        if (at++ == index) {
            found = true;
            take(line);
            return false;
        }
        return true;
    });
    return found;
}

std::optional<std::string> TaglineAt(const std::string& path, const PickRules& rules,
                                     std::uint64_t index) {
    std::optional<std::string> found;
    TaglineAt(path, rules, index, [&found](std::string_view line) { found.emplace(line); });
    return found;
}

bool WithTagline(const std::vector<std::string>& paths, const PickRules& rules,
                 const PickedTagline& picked, const TaglineSink& take) {
    if (picked.bytes) {
        take(*picked.bytes);
        return true;
    }
    return TaglineAt(paths.at(picked.file), rules, picked.index, take);
}

std::optional<std::string> PickTagline(const std::vector<std::string>& paths,
                                       const PickRules& rules, std::uint64_t seed) {
    std::vector<std::uint64_t> counts;
    std::uint64_t picked = 0;
    const auto tagline = PickAndCount(paths, rules, seed, counts, picked);
    std::optional<std::string> line;
    if (tagline) {
        WithTagline(paths, rules, *tagline,
                    [&line](std::string_view bytes) { line.emplace(bytes); });
    }
    return line;
}

std::optional<PickedTagline> PickAndCount(const std::vector<std::string>& paths,
                                          const PickRules& rules, std::uint64_t seed,
                                          std::vector<std::uint64_t>& counts,
                                          std::uint64_t& picked) {
    counts.assign(paths.size(), 0);
    picked = 0;
    std::mt19937_64 random(seed);
    // A number in (0, 1], of 53 random bits.
    auto unit = [&random] { return static_cast<double>((random() >> 11) + 1) * 0x1p-53; };
    const TaglineFilter filter(rules);
    // Reservoir sampling of one: the i-th tagline takes the place of the one
    // kept with chance 1/i. After the tagline kept at i, the next to take its
    // place stands beyond j with chance i/j, so it is drawn at once, as
    // floor(i / u) + 1 for u uniform in (0, 1], and the taglines between are
    // only counted.
    std::uint64_t seen = 0;
    std::uint64_t next = 1;
    std::optional<PickedTagline> kept;
    for (std::size_t f = 0; f < paths.size(); ++f) {
        std::uint64_t inFile = 0;
        ForEachTagline(paths[f], rules, filter, [&](std::string_view line) {
            ++seen;
            if (seen == next) {
                picked = seen - 1;
                if (!kept) {
                    kept.emplace();
                }
                kept->file = f;
                kept->index = inFile;
                if (line.size() <= kLongestKeptTagline) {
                    kept->bytes.emplace(line);
                } else {
                    kept->bytes.reset();
                }
                const double beyond = std::floor(static_cast<double>(seen) / unit());
                next = beyond >= 0x1p63 ? std::numeric_limits<std::uint64_t>::max()
                                        : static_cast<std::uint64_t>(beyond) + 1;
            }
            ++inFile;
            return true;
        });
        counts[f] = inFile;
    }
    return kept;
}

}  // namespace quip
