#include "platform/collate.h"

#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/uset.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>

#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/userlocale.h"

namespace quip {

std::string UserCollationLocale() {
    return UserLocaleFor("LC_COLLATE");
}

namespace {

// Sorting a large file is dominated by making the keys and moving them about.
// So every key lives in one arena, in line order, and the sort moves small
// fixed-size entries that carry eight key bytes at a time.
//
// A key is made from the line with its hyphens and apostrophes left out: the
// collator's weights of its characters, ending in a zero byte, with no other
// zero in them. A line that had such characters gets a tie-break after that
// zero: where they stood and which they were, in bytes that are never zero,
// then one more zero. So "coop" (no tie-break) sorts before "co-op". In both
// forms a zero byte is followed by a non-zero byte or by nothing, so comparing
// two keys as if each were padded with zeros without end gives the same order
// as comparing them byte by byte with the shorter first, and keys equal when
// padded are equal.

constexpr char kHyphen = '-';
constexpr char kApostrophe = '\'';

struct FreeDeleter {
    void operator()(unsigned char* p) const { std::free(p); }
};

// Keys of all lines, back to back. Grown with realloc, which moves the pages
// of a large block instead of copying them, so a growth never holds two copies.
class KeyArena {
public:
    explicit KeyArena(std::size_t lineCount) : m_offsets(lineCount + 1, 0) {}

    // Room for at least need more bytes; gives where the next key goes.
    unsigned char* room(std::size_t need) {
        if (m_capacity - m_used < need) {
            grow(std::max(need, m_capacity / 2));
        }
        return m_bytes.get() + m_used;
    }
    std::size_t roomSize() const { return m_capacity - m_used; }
    void append(std::size_t line, std::size_t length) {
        m_used += length;
        m_offsets[line + 1] = m_used;
    }

    const unsigned char* key(std::uint32_t line) const { return m_bytes.get() + m_offsets[line]; }
    void prefetchOffset(std::uint32_t line) const { __builtin_prefetch(&m_offsets[line]); }
    std::size_t length(std::uint32_t line) const { return m_offsets[line + 1] - m_offsets[line]; }

private:
    void grow(std::size_t more) {
        void* bytes = std::realloc(m_bytes.get(), m_capacity + more);
        if (bytes == nullptr) {
            throw std::bad_alloc();
        }
        (void)m_bytes.release();
        m_bytes.reset(static_cast<unsigned char*>(bytes));
        m_capacity += more;
    }

    std::unique_ptr<unsigned char, FreeDeleter> m_bytes;
    std::size_t m_capacity = 0;
    std::size_t m_used = 0;
    std::vector<std::size_t> m_offsets;
};

// One line in the sort: the eight key bytes from a depth that is a multiple of
// eight, read as a big-endian number so that comparing numbers compares bytes.
struct Entry {
    std::uint64_t chunk;
    std::uint32_t line;
    std::uint32_t length;  // of the key, at most kLongKey
};

constexpr std::size_t kLongKey = std::numeric_limits<std::uint32_t>::max();

std::uint64_t ChunkAt(const unsigned char* key, std::size_t length, std::size_t depth) {
    if (length <= depth) {
        return 0;
    }
    std::size_t rest = length - depth;
    std::uint64_t value = 0;
    std::memcpy(&value, key + depth, std::min<std::size_t>(rest, 8));
    if constexpr (std::endian::native == std::endian::little) {
        value = __builtin_bswap64(value);
    }
    return value;
}

// Appends n to out in bytes that are never zero, in an order-keeping form:
// a count of digits, then the digits in base 255, each plus one.
void PutNonZeroNumber(std::string& out, std::size_t n) {
    unsigned char digits[sizeof(std::size_t) + 1];
    int count = 0;
    do {
        digits[count++] = static_cast<unsigned char>(n % 255 + 1);
        n /= 255;
    } while (n > 0);
    out += static_cast<char>(count);
    while (count > 0) {
        out += static_cast<char>(digits[--count]);
    }
}

// The line without its hyphens and apostrophes (the line itself when it has
// none, else kept), and the tie-break that says where they stood.
std::string_view LeaveOutHyphensAndApostrophes(std::string_view line, std::string& kept,
                                               std::string& tieBreak) {
    std::size_t at = 0;
    while (at < line.size() && line[at] != kHyphen && line[at] != kApostrophe) {
        ++at;
    }
    if (at == line.size()) {
        return line;
    }
    kept.assign(line.substr(0, at));
    for (; at < line.size(); ++at) {
        char c = line[at];
        if (c == kHyphen || c == kApostrophe) {
            PutNonZeroNumber(tieBreak, at);
            tieBreak += c;
        } else {
            kept += c;
        }
    }
    tieBreak += '\0';
    return kept;
}

struct CollatorCloser {
    void operator()(UCollator* c) const { ucol_close(c); }
};
using CollatorPtr = std::unique_ptr<UCollator, CollatorCloser>;

CollatorPtr OpenCollator(const std::string& locale) {
    UErrorCode status = U_ZERO_ERROR;
    CollatorPtr collator(ucol_open(locale.c_str(), &status));
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        collator.reset(ucol_open("", &status));
    }
    if (U_FAILURE(status) || !collator) {
        throw QuipError("Collation is not available");
    }
    // Case plays no part; accents do.
    ucol_setStrength(collator.get(), UCOL_SECONDARY);
    return collator;
}

char16_t CharOfByte(const SortOptions& options, unsigned char byte) {
    return options.byteTable != nullptr ? (*options.byteTable)[byte] : Cp1252ToUnicode(byte);
}

// Keys from the collator's own sort keys: right for every collator.
class CollatorKeys {
public:
    CollatorKeys(const UCollator* collator, const SortOptions& options)
        : m_collator(collator), m_utf8(options.utf8) {
        for (int byte = 0; byte < 256; ++byte) {
            m_decode[static_cast<std::size_t>(byte)] =
                CharOfByte(options, static_cast<unsigned char>(byte));
        }
    }

    // Writes the key of text at the arena's free room, leaving room for extra
    // bytes after it; gives the key's length.
    std::size_t write(std::string_view text, KeyArena& keys, std::size_t extra) {
        if (m_units.size() < text.size()) {
            m_units.resize(text.size());
        }
        auto count = static_cast<int32_t>(text.size());
        if (m_utf8) {
            count = DecodeUtf8(text);
        } else {
            for (std::size_t i = 0; i < text.size(); ++i) {
                m_units[i] = m_decode[static_cast<unsigned char>(text[i])];
            }
        }
        std::size_t room =
            std::min<std::size_t>(keys.roomSize(), std::numeric_limits<int32_t>::max());
        auto made = static_cast<std::size_t>(ucol_getSortKey(
            m_collator, m_units.data(), count, keys.room(0), static_cast<int32_t>(room)));
        if (made == 0) {
            throw QuipError("Collation failed");
        }
        if (made + extra > room) {
            ucol_getSortKey(m_collator, m_units.data(), count, keys.room(made + extra),
                            static_cast<int32_t>(made));
        }
        return made;
    }

private:
    // Into m_units, at most one unit a byte; gives the count of units.
    int32_t DecodeUtf8(std::string_view text) {
        const auto* s = reinterpret_cast<const uint8_t*>(text.data());
        const auto length = static_cast<int32_t>(text.size());
        int32_t n = 0;
        for (int32_t i = 0; i < length;) {
            if (s[i] < 0x80) {
                m_units[static_cast<std::size_t>(n++)] = s[i++];
                continue;
            }
            UChar32 c;
            U8_NEXT(s, i, length, c);
            if (c < 0) {
                c = 0xFFFD;
            }
            U16_APPEND_UNSAFE(m_units.data(), n, c);
        }
        return n;
    }

    const UCollator* m_collator;
    bool m_utf8;
    std::array<UChar, 256> m_decode{};
    std::vector<UChar> m_units;
};

// Keys put together from the collator's weights for each of the 256 characters,
// many times faster than asking the collator line by line. They are in a form
// of our own, but order lines exactly as the collator's sort keys do, because
// they hold the same weights in the same order: the primary weights of all
// characters, a separator, then their secondary weights. That holds only while
// a character's weights do not depend on its neighbours, so the table is made
// only for collators whose rules join no more than two of the code page's
// characters (such pairs, as the "l" + middle dot of the root rules, get their
// own entries) and that use no option that looks beyond one character.
class TableKeys {
public:
    static std::unique_ptr<TableKeys> For(UCollator* collator, const SortOptions& options);

    // An upper bound of the length of the key of text of this length.
    std::size_t bound(std::size_t length) const { return length * m_maxBytesPerChar + 4; }

    // Writes the key of text at out; gives its length, or 0 when text holds
    // a hyphen or an apostrophe, which must be left out first.
    std::size_t write(std::string_view text, unsigned char* out);

private:
    static constexpr std::uint16_t kCommonSecondary = 0x0500;
    // Runs of the common secondary weight are written as one count byte, as
    // ICU does: counts below kMiddle when a lower weight or the end follows,
    // above it when a higher weight follows; kMiddle for each full kRun.
    static constexpr unsigned kLow = 0x05;
    static constexpr unsigned kRun = 0x20;
    static constexpr unsigned kMiddle = kLow + kRun;
    static constexpr unsigned kHigh = kMiddle + kRun;
    static constexpr std::size_t kMaxPrimaryBytes = 16;
    static constexpr std::size_t kMaxSecondaries = 6;

    struct Weights {
        std::uint8_t primaryLength = 0;
        std::uint8_t secondaryCount = 0;
        std::array<std::uint8_t, kMaxPrimaryBytes> primary{};
        std::array<std::uint16_t, kMaxSecondaries> secondary{};
    };
    struct Pair {
        unsigned char second;
        Weights weights;
    };

    static bool WeightsOf(UCollator* collator, std::u16string_view text, Weights& out);
    void flushRun(unsigned char*& at, std::size_t& run, bool higherFollows) const;

    // For a character of one primary byte and the common secondary weight, as
    // most letters are, that byte; else 0.
    std::array<std::uint8_t, 256> m_plain{};
    std::array<Weights, 256> m_single{};
    std::array<std::vector<Pair>, 256> m_pairs{};
    std::size_t m_maxBytesPerChar = 1;
    std::vector<unsigned char> m_secondaries;
};

bool TableKeys::WeightsOf(UCollator* collator, std::u16string_view text, Weights& out) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCollationElements, void (*)(UCollationElements*)> elements(
        ucol_openElements(collator, text.data(), static_cast<int32_t>(text.size()), &status),
        ucol_closeElements);
    if (U_FAILURE(status)) {
        return false;
    }
    // The iterator gives each weight as one or two 32-bit halves: primary high
    // 16 bits, secondary high byte, tertiary; a second half, marked by 0xC0 in
    // its low byte, holds the primary's low 16 bits and the secondary's low byte.
    std::int32_t half = ucol_next(elements.get(), &status);
    while (half != UCOL_NULLORDER && U_SUCCESS(status)) {
        auto first = static_cast<std::uint32_t>(half);
        std::uint32_t second = 0;
        half = ucol_next(elements.get(), &status);
        if (half != UCOL_NULLORDER && (static_cast<std::uint32_t>(half) & 0xC0) == 0xC0) {
            second = static_cast<std::uint32_t>(half);
            half = ucol_next(elements.get(), &status);
        }
        std::uint32_t primary = (first & 0xFFFF0000) | (second >> 16);
        auto secondary = static_cast<std::uint16_t>((first & 0xFF00) | ((second >> 8) & 0xFF));
        for (int shift = 24; shift >= 0 && (primary << (24 - shift)) != 0; shift -= 8) {
            if (out.primaryLength == kMaxPrimaryBytes) {
                return false;
            }
            out.primary[out.primaryLength++] = static_cast<std::uint8_t>(primary >> shift);
        }
        if (secondary != 0) {
            unsigned lead = secondary >> 8;
            if (out.secondaryCount == kMaxSecondaries ||
                (secondary != kCommonSecondary && lead >= kLow && lead <= kHigh)) {
                return false;
            }
            out.secondary[out.secondaryCount++] = secondary;
        }
    }
    return U_SUCCESS(status);
}

std::unique_ptr<TableKeys> TableKeys::For(UCollator* collator, const SortOptions& options) {
    UErrorCode status = U_ZERO_ERROR;
    for (UColAttribute attribute :
         {UCOL_FRENCH_COLLATION, UCOL_CASE_LEVEL, UCOL_NUMERIC_COLLATION}) {
        if (ucol_getAttribute(collator, attribute, &status) != UCOL_OFF) {
            return nullptr;
        }
    }
    if (ucol_getAttribute(collator, UCOL_ALTERNATE_HANDLING, &status) != UCOL_NON_IGNORABLE ||
        ucol_getReorderCodes(collator, nullptr, 0, &status) != 0 || U_FAILURE(status)) {
        return nullptr;
    }
    auto table = std::make_unique<TableKeys>();
    std::vector<std::int16_t> byteOf(0x10000, -1);
    for (int byte = 0; byte < 256; ++byte) {
        char16_t c = CharOfByte(options, static_cast<unsigned char>(byte));
        byteOf[c] = static_cast<std::int16_t>(byte);
        if (!WeightsOf(collator, std::u16string_view(&c, 1), table->m_single[byte])) {
            return nullptr;
        }
    }
    // Strings that the rules treat as one (contractions and characters with a
    // context before them), as far as they can occur in the code page's text.
    std::unique_ptr<USet, void (*)(USet*)> joined(uset_openEmpty(), uset_close);
    ucol_getContractionsAndExpansions(collator, joined.get(), nullptr, true, &status);
    if (U_FAILURE(status)) {
        return nullptr;
    }
    for (int32_t i = 0, n = uset_getItemCount(joined.get()); i < n; ++i) {
        UChar32 rangeStart = 0, rangeEnd = 0;
        std::array<UChar, 16> text{};
        int32_t length = uset_getItem(joined.get(), i, &rangeStart, &rangeEnd, text.data(),
                                      static_cast<int32_t>(text.size()), &status);
        if (U_FAILURE(status) || length > static_cast<int32_t>(text.size())) {
            return nullptr;
        }
        // Hyphens and apostrophes are gone before a key is made.
        auto occurs = [&byteOf](UChar c) { return byteOf[c] >= 0 && c != u'-' && c != u'\''; };
        if (length < 2 || !std::all_of(text.begin(), text.begin() + length, occurs)) {
            continue;
        }
        if (length > 2) {
            return nullptr;
        }
        Pair pair{static_cast<unsigned char>(byteOf[text[1]]), {}};
        if (!WeightsOf(collator, std::u16string_view(text.data(), 2), pair.weights)) {
            return nullptr;
        }
        table->m_pairs[static_cast<std::size_t>(byteOf[text[0]])].push_back(pair);
    }
    // Pairs are taken greedily from the left; that is what the collator does
    // only while no character can both end one pair and begin another.
    for (const auto& pairs : table->m_pairs) {
        for (const Pair& pair : pairs) {
            if (!table->m_pairs[pair.second].empty()) {
                return nullptr;
            }
        }
    }
    for (std::size_t byte = 0; byte < 256; ++byte) {
        const Weights& w = table->m_single[byte];
        if (w.primaryLength == 1 && w.secondaryCount == 1 && w.secondary[0] == kCommonSecondary &&
            table->m_pairs[byte].empty() && byte != kHyphen && byte != kApostrophe) {
            table->m_plain[byte] = w.primary[0];
        }
    }
    auto costOf = [](const Weights& w) {
        return std::size_t{w.primaryLength} + 3 * std::size_t{w.secondaryCount};
    };
    for (const Weights& w : table->m_single) {
        table->m_maxBytesPerChar = std::max(table->m_maxBytesPerChar, costOf(w));
    }
    for (const auto& pairs : table->m_pairs) {
        for (const Pair& pair : pairs) {
            table->m_maxBytesPerChar = std::max(table->m_maxBytesPerChar, costOf(pair.weights));
        }
    }
    return table;
}

void TableKeys::flushRun(unsigned char*& at, std::size_t& run, bool higherFollows) const {
    if (run == 0) {
        return;
    }
    std::size_t rest = run - 1;
    for (; rest >= kRun; rest -= kRun) {
        *at++ = static_cast<unsigned char>(kMiddle);
    }
    *at++ = static_cast<unsigned char>(higherFollows ? kHigh - rest : kLow + rest);
    run = 0;
}

std::size_t TableKeys::write(std::string_view text, unsigned char* out) {
    if (m_secondaries.size() < bound(text.size())) {
        m_secondaries.resize(bound(text.size()));
    }
    unsigned char* primary = out;
    unsigned char* secondary = m_secondaries.data();
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (std::uint8_t plain = m_plain[byte]; plain != 0) {
            *primary++ = plain;
            ++run;
            continue;
        }
        if (byte == kHyphen || byte == kApostrophe) {
            return 0;
        }
        const Weights* w = &m_single[byte];
        if (!m_pairs[byte].empty() && i + 1 < text.size()) {
            auto next = static_cast<unsigned char>(text[i + 1]);
            for (const Pair& pair : m_pairs[byte]) {
                if (pair.second == next) {
                    w = &pair.weights;
                    ++i;
                    break;
                }
            }
        }
        std::memcpy(primary, w->primary.data(), w->primaryLength);
        primary += w->primaryLength;
        for (std::size_t k = 0; k < w->secondaryCount; ++k) {
            std::uint16_t s = w->secondary[k];
            if (s == kCommonSecondary) {
                ++run;
                continue;
            }
            flushRun(secondary, run, s > kCommonSecondary);
            *secondary++ = static_cast<unsigned char>(s >> 8);
            if ((s & 0xFF) != 0) {
                *secondary++ = static_cast<unsigned char>(s & 0xFF);
            }
        }
    }
    flushRun(secondary, run, false);
    *primary++ = 0x01;
    auto secondaryLength = static_cast<std::size_t>(secondary - m_secondaries.data());
    std::memcpy(primary, m_secondaries.data(), secondaryLength);
    primary += secondaryLength;
    *primary++ = 0x00;
    return static_cast<std::size_t>(primary - out);
}

// UTF-8 text whose every character Windows-1252 holds, as Windows-1252 bytes:
// so a UTF-8 file of such text gets its keys from the table too.
class Cp1252FromUtf8 {
public:
    Cp1252FromUtf8() {
        for (int byte = 0x80; byte < 256; ++byte) {
            const char16_t c = Cp1252ToUnicode(static_cast<unsigned char>(byte));
            if (c < m_byteOf.size()) {
                m_byteOf[c] = static_cast<unsigned char>(byte);
            }
        }
    }

    // Whether every line is valid UTF-8 of such characters only.
    bool holds(const std::vector<std::string_view>& lines) const {
        for (std::string_view line : lines) {
            if (!convertInto(line, nullptr)) {
                return false;
            }
        }
        return true;
    }

    // The bytes of text, into out; false when it is no such text.
    bool convert(std::string_view text, std::string& out) const {
        out.resize(text.size());
        return convertInto(text, &out);
    }

private:
    // Writes into *out (of text's size at least, cut to the bytes written)
    // unless out is nullptr. ASCII goes eight bytes at a time.
    bool convertInto(std::string_view text, std::string* out) const {
        const auto* s = reinterpret_cast<const uint8_t*>(text.data());
        const auto length = static_cast<int32_t>(text.size());
        char* to = out != nullptr ? out->data() : nullptr;
        int32_t n = 0;
        for (int32_t i = 0; i < length;) {
            std::uint64_t word = 0;
            if (length - i >= 8 &&
                (std::memcpy(&word, s + i, 8), (word & 0x8080808080808080ULL) == 0)) {
                if (to != nullptr) {
                    std::memcpy(to + n, s + i, 8);
                }
                i += 8;
                n += 8;
                continue;
            }
            if (s[i] < 0x80) {
                if (to != nullptr) {
                    to[n] = static_cast<char>(s[i]);
                }
                ++i;
                ++n;
                continue;
            }
            UChar32 c;
            U8_NEXT(s, i, length, c);
            if (c < 0 || static_cast<std::size_t>(c) >= m_byteOf.size() || m_byteOf[c] == 0) {
                return false;
            }
            if (to != nullptr) {
                to[n] = static_cast<char>(m_byteOf[c]);
            }
            ++n;
        }
        if (out != nullptr) {
            out->resize(static_cast<std::size_t>(n));
        }
        return true;
    }

    // Up to U+2122, the highest character of the code page.
    std::array<unsigned char, 0x2123> m_byteOf{};
};

// How many keys begin with each value of two bytes, read as a big-endian number.
using FirstBytesCount = std::vector<std::size_t>;

unsigned FirstBytes(std::uint64_t chunk) {
    return static_cast<unsigned>(chunk >> 48);
}

// Makes every line's key, counting their first two bytes.
void MakeKeys(const std::vector<std::string_view>& lines, const std::string& locale, KeyArena& keys,
              FirstBytesCount& count, const SortOptions& options) {
    CollatorPtr collator = OpenCollator(locale);
    // Making the table costs about as much as ten thousand keys from the
    // collator. It holds the weights of the code page's 256 characters; UTF-8
    // lines use it when Windows-1252 holds every character of them.
    constexpr std::size_t kTableFrom = 10000;
    const Cp1252FromUtf8 toCp1252;
    std::unique_ptr<TableKeys> table =
        lines.size() >= kTableFrom && (!options.utf8 || toCp1252.holds(lines))
            ? TableKeys::For(collator.get(), options)
            : nullptr;
    const bool fromUtf8 = table && options.utf8;
    std::string converted;
    CollatorKeys collatorKeys(collator.get(), options);
    std::size_t textSize = 0;
    for (std::string_view line : lines) {
        textSize += line.size();
        if (line.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max() / 8)) {
            throw QuipError("Line too long to sort");
        }
    }
    // Plain text takes little more than a byte per letter and a few per line;
    // pages of the arena that are never written cost nothing.
    keys.room(textSize + textSize / 4 + 8 * lines.size());
    std::string kept;
    std::string tieBreak;

    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        tieBreak.clear();
        unsigned char* key = nullptr;
        std::size_t made = 0;
        if (fromUtf8) {
            toCp1252.convert(line, converted);
            key = keys.room(table->bound(converted.size()));
            made = table->write(converted, key);
        } else if (table) {
            key = keys.room(table->bound(line.size()));
            made = table->write(line, key);
        }
        if (made == 0) {
            // The tie-break counts bytes of the line as it is, in every code page.
            std::string_view text = LeaveOutHyphensAndApostrophes(line, kept, tieBreak);
            if (fromUtf8) {
                toCp1252.convert(text, converted);
                text = converted;
            }
            if (table) {
                key = keys.room(table->bound(text.size()) + tieBreak.size());
                made = table->write(text, key);
            } else {
                made = collatorKeys.write(text, keys, tieBreak.size());
                key = keys.room(0);
            }
        }
        std::memcpy(key + made, tieBreak.data(), tieBreak.size());
        std::size_t length = made + tieBreak.size();
        ++count[FirstBytes(ChunkAt(key, length, 0))];
        keys.append(i, length);
    }
}

// Sorts the entries by whole keys and, among equal keys, by line number. The
// first two bytes are one stable counting sort that makes the entries in
// their places; each group is then sorted on its cached eight bytes, and each
// run of equal eight bytes whose keys go on gets the next eight and is sorted
// again. Every step is stable and the entries start in line order, so equal
// keys stay in file order without being compared further.
class EntrySorter {
public:
    EntrySorter(std::vector<Entry>& entries, const KeyArena& keys)
        : m_entries(entries), m_keys(keys) {}

    void run(const FirstBytesCount& count) {
        std::vector<std::size_t> next(count.size());
        for (std::size_t b = 0, at = 0; b < count.size(); ++b) {
            next[b] = at;
            if (count[b] > 1) {
                m_todo.push_back({at, at + count[b], 0});
            }
            at += count[b];
        }
        for (std::uint32_t line = 0; line < m_entries.size(); ++line) {
            std::size_t length = m_keys.length(line);
            std::uint64_t chunk = ChunkAt(m_keys.key(line), length, 0);
            m_entries[next[FirstBytes(chunk)]++] = {
                chunk, line, static_cast<std::uint32_t>(std::min(length, kLongKey))};
        }
        while (!m_todo.empty()) {
            Group g = m_todo.back();
            m_todo.pop_back();
            Entry* first = m_entries.data() + g.first;
            Entry* last = m_entries.data() + g.last;
            if (g.depth > 0) {
                loadChunks(first, last, g.depth);
            }
            sortByChunk(first, last);
            takeOnEqualRuns(first, last, g.depth);
        }
    }

private:
    static constexpr std::ptrdiff_t kSmallGroup = 32;

    // Entries whose keys agree before depth, with their chunks from depth.
    struct Group {
        std::size_t first, last, depth;
    };

    // The keys lie all over the arena, so their bytes are asked for well
    // before they are needed: offsets first, then the key bytes themselves.
    void loadChunks(Entry* first, Entry* last, std::size_t depth) {
        constexpr std::ptrdiff_t kAhead = 16;
        std::ptrdiff_t n = last - first;
        for (std::ptrdiff_t i = 0; i < n; ++i) {
            if (i + 2 * kAhead < n) {
                m_keys.prefetchOffset(first[i + 2 * kAhead].line);
            }
            if (i + kAhead < n) {
                __builtin_prefetch(m_keys.key(first[i + kAhead].line) + depth);
            }
            Entry& e = first[i];
            e.chunk = ChunkAt(m_keys.key(e.line), m_keys.length(e.line), depth);
        }
    }

    // A stable sort on the chunks: insertion for few entries, else a
    // least-significant-byte-first radix sort that skips the bytes all share.
    void sortByChunk(Entry* first, Entry* last) {
        std::ptrdiff_t n = last - first;
        if (n <= kSmallGroup) {
            for (Entry* e = first + 1; e < last; ++e) {
                Entry held = *e;
                Entry* to = e;
                for (; to != first && (to - 1)->chunk > held.chunk; --to) {
                    *to = *(to - 1);
                }
                *to = held;
            }
            return;
        }
        std::array<std::array<std::uint32_t, 256>, 8> count{};
        for (const Entry* e = first; e != last; ++e) {
            for (unsigned k = 0; k < 8; ++k) {
                ++count[k][(e->chunk >> (8 * k)) & 0xFF];
            }
        }
        if (m_spare.size() < static_cast<std::size_t>(n)) {
            m_spare.resize(static_cast<std::size_t>(n));
        }
        Entry* from = first;
        Entry* to = m_spare.data();
        for (unsigned k = 0; k < 8; ++k) {
            std::array<std::uint32_t, 256>& c = count[k];
            if (c[(first->chunk >> (8 * k)) & 0xFF] == static_cast<std::uint32_t>(n)) {
                continue;
            }
            for (std::uint32_t b = 0, at = 0; b < 256; ++b) {
                std::uint32_t here = c[b];
                c[b] = at;
                at += here;
            }
            for (const Entry* e = from; e != from + n; ++e) {
                to[c[(e->chunk >> (8 * k)) & 0xFF]++] = *e;
            }
            std::swap(from, to);
        }
        if (from != first) {
            std::copy(from, from + n, first);
        }
    }

    // Runs of equal chunks in which some key goes on are sorted again on the
    // next eight bytes; there a key that ended reads as zeros and stays first.
    // A run in which every key ends here holds equal keys.
    void takeOnEqualRuns(Entry* first, Entry* last, std::size_t depth) {
        for (Entry* run = first; run != last;) {
            Entry* end = run + 1;
            bool goesOn = run->length > depth + 8;
            while (end != last && end->chunk == run->chunk) {
                goesOn = goesOn || end->length > depth + 8;
                ++end;
            }
            if (end - run > 1 && goesOn) {
                m_todo.push_back({static_cast<std::size_t>(run - m_entries.data()),
                                  static_cast<std::size_t>(end - m_entries.data()), depth + 8});
            }
            run = end;
        }
    }

    std::vector<Entry>& m_entries;
    const KeyArena& m_keys;
    std::vector<Group> m_todo;
    std::vector<Entry> m_spare;
};

// Puts the lines in the order of the sorted entries. Each entry's place takes
// the view it names, then the views are copied back: reads that do not depend
// on one another can miss the cache all at once, and no second list is needed.
void Reorder(std::vector<std::string_view>& lines, std::vector<Entry>& entries) {
    static_assert(sizeof(Entry) >= sizeof(std::string_view));
    static_assert(std::is_trivially_copyable_v<std::string_view>);
    constexpr std::size_t kAhead = 16;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        if (k + kAhead < entries.size()) {
            __builtin_prefetch(&lines[entries[k + kAhead].line]);
        }
        std::string_view line = lines[entries[k].line];
        std::memcpy(static_cast<void*>(&entries[k]), &line, sizeof line);
    }
    for (std::size_t k = 0; k < entries.size(); ++k) {
        std::memcpy(static_cast<void*>(&lines[k]), &entries[k], sizeof(std::string_view));
    }
}

}  // namespace

void SortLinesInLocale(std::vector<std::string_view>& lines, const std::string& locale,
                       const SortOptions& options) {
    if (lines.size() < 2) {
        return;
    }
    if (lines.size() > std::numeric_limits<std::uint32_t>::max()) {
        throw QuipError("Too many lines to sort");
    }
    std::vector<Entry> entries(lines.size());
    {
        KeyArena keys(lines.size());
        FirstBytesCount count(0x10000, 0);
        MakeKeys(lines, locale, keys, count, options);
        EntrySorter(entries, keys).run(count);
    }
    Reorder(lines, entries);
}

}  // namespace quip
