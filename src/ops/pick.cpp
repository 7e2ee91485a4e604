#include "ops/pick.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>

#include <cmath>
#include <limits>
#include <random>

#include "ops/search.h"
#include "ops/textlinefile.h"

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

// Reading buffer of the pick: big enough that the line layer rarely gathers.
constexpr std::size_t kReadBuffer = 256 * 1024;
// A kept line longer than this is read again at the end instead of copied.
constexpr std::size_t kLongestCopy = 64 * 1024;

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
        m_kind[byte] = byte >= 0x80 && m_codePage.isUtf8()
                           ? kDecode
                           : KindOf(m_codePage.decode(std::string_view(&c, 1)).front());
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
    // Byte by byte: a control ends it at once; anything but ASCII in UTF-8,
    // and every line the length filter measures that is not all ASCII, is
    // decoded.
    bool blank = true;
    bool ascii = true;
    bool decode = false;
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        ascii = ascii && byte < 0x80;
        switch (m_kind[byte]) {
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
    const bool measure = m_maxLength && !ascii;
    if (decode || measure) {
        m_text = m_codePage.decode(line);
        if (decode && !acceptsText(m_text, blank)) {
            return false;
        }
    }
    if (blank) {
        return false;
    }
    if (m_maxLength && (ascii ? line.size() : shownLength(m_text)) > *m_maxLength) {
        return false;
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

std::optional<std::string> TaglineAt(const std::string& path, const PickRules& rules,
                                     std::uint64_t index) {
    const TaglineFilter filter(rules);
    std::optional<std::string> found;
    std::uint64_t at = 0;
    ForEachTagline(path, rules, filter, [&](std::string_view line) {
        if (at++ == index) {
            found.emplace(line);
            return false;
        }
        return true;
    });
    return found;
}

std::optional<std::string> PickTagline(const std::vector<std::string>& paths,
                                       const PickRules& rules, std::uint64_t seed) {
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
    std::size_t keptFile = 0;
    std::uint64_t keptIndex = 0;  // within its file
    std::optional<std::string> kept;
    bool any = false;
    for (std::size_t f = 0; f < paths.size(); ++f) {
        std::uint64_t inFile = 0;
        ForEachTagline(paths[f], rules, filter, [&](std::string_view line) {
            ++seen;
            if (seen == next) {
                any = true;
                keptFile = f;
                keptIndex = inFile;
                if (line.size() <= kLongestCopy) {
                    kept.emplace(line);
                } else {
                    kept.reset();
                }
                const double beyond = std::floor(static_cast<double>(seen) / unit());
                next = beyond >= 0x1p63 ? std::numeric_limits<std::uint64_t>::max()
                                        : static_cast<std::uint64_t>(beyond) + 1;
            }
            ++inFile;
            return true;
        });
    }
    if (any && !kept) {
        kept = TaglineAt(paths[keptFile], rules, keptIndex);
    }
    return kept;
}

}  // namespace quip
