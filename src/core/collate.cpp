#include "core/collate.h"

#include <sys/mman.h>
#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/uset.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>

#include "core/codepage.h"
#include "core/errors.h"
#include "core/line_sort.h"
#include "core/scope_exit.h"
#include "core/userlocale.h"
#include "core/workers.h"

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

// Keys of consecutive lines, back to back. Grown with realloc, which moves the
// pages of a large block instead of copying them, so a growth never holds two
// copies.
class KeyArena {
public:
    // Room for at least need more bytes; gives where the next key goes.
    unsigned char* room(std::size_t need) {
        if (m_capacity - m_used < need) {
            grow(std::max(need, m_capacity / 2));
        }
        return m_bytes.get() + m_used;
    }
    std::size_t roomSize() const { return m_capacity - m_used; }
    // The key at room() is length bytes long; gives where the next one begins.
    std::size_t append(std::size_t length) {
        m_used += length;
        return m_used;
    }
    const unsigned char* bytes() const { return m_bytes.get(); }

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
};

// The keys of all lines, made in pieces of 2^shift consecutive lines, each
// piece by one thread into an arena of its own; the piece of a line is its
// number shifted. The offsets of the keys in their arenas lie in one array,
// piece after piece, each piece with one offset more for the end of its last
// key.
class KeyStore {
public:
    KeyStore(std::size_t lineCount, unsigned shift)
        : m_lineCount(lineCount),
          m_shift(shift),
          m_arenas(((lineCount - 1) >> shift) + 1),
          m_offsets(lineCount + m_arenas.size(), 0) {}

    std::size_t pieces() const { return m_arenas.size(); }
    std::size_t firstLine(std::size_t piece) const { return piece << m_shift; }
    std::size_t endLine(std::size_t piece) const {
        return std::min(m_lineCount, (piece + 1) << m_shift);
    }
    // Where the offsets of a piece's keys go: the first is 0, and the key of
    // its k-th line ends at the (k + 1)-th.
    std::size_t* offsets(std::size_t piece) { return &m_offsets[firstLine(piece) + piece]; }
    // The keys of a piece, once made.
    void keep(std::size_t piece, KeyArena&& arena) { m_arenas[piece] = std::move(arena); }
    // Once every key is made, the arenas stay where they are.
    void seal() {
        m_bases.clear();
        for (const KeyArena& arena : m_arenas) {
            m_bases.push_back(arena.bytes());
        }
    }

    const unsigned char* key(std::uint32_t line) const {
        const std::size_t piece = std::size_t{line} >> m_shift;
        return m_bases[piece] + m_offsets[line + piece];
    }
    void prefetchOffset(std::uint32_t line) const {
        __builtin_prefetch(&m_offsets[line + (std::size_t{line} >> m_shift)]);
    }
    std::size_t length(std::uint32_t line) const {
        const std::size_t at = line + (std::size_t{line} >> m_shift);
        return m_offsets[at + 1] - m_offsets[at];
    }

private:
    std::size_t m_lineCount;
    unsigned m_shift;
    std::vector<KeyArena> m_arenas;
    std::vector<std::size_t> m_offsets;
    std::vector<const unsigned char*> m_bases;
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

unsigned FirstBytes(std::uint64_t chunk) {
    return static_cast<unsigned>(chunk >> 48);
}

// Below this many lines the work stays on the calling thread: starting
// threads would cost more than they save.
constexpr std::size_t kThreadsFrom = 20000;

// How the lines are cut into pieces for the threads: a few pieces for each
// thread, so that one that is slow to make does not hold up the rest.
unsigned PieceShift(std::size_t lineCount, unsigned threads) {
    if (threads <= 1) {
        return 32;  // one piece; a line's number has 32 bits
    }
    unsigned shift = 10;
    while ((lineCount >> (shift + 1)) >= 4 * std::size_t{threads}) {
        ++shift;
    }
    return shift;
}

// What one thread needs to make keys: a collator of its own (one collator
// serves one thread at a time), and its own working space.
struct KeyMaker {
    CollatorPtr clone;
    std::unique_ptr<TableKeys> table;
    std::unique_ptr<CollatorKeys> collatorKeys;
    std::string kept;
    std::string tieBreak;
    std::string converted;  // a UTF-8 line as Windows-1252 bytes
};

// Makes the keys of the lines of one piece into its arena.
void MakeKeysOfPiece(const std::vector<std::string_view>& lines, KeyStore& keys, std::size_t piece,
                     KeyMaker& maker, const Cp1252FromUtf8* fromUtf8) {
    TableKeys* const table = maker.table.get();
    CollatorKeys& collatorKeys = *maker.collatorKeys;
    std::string& kept = maker.kept;
    std::string& tieBreak = maker.tieBreak;
    std::string& converted = maker.converted;
    // The arena and its offsets are written here alone: no other thread
    // writes next to them while the keys are made.
    KeyArena arena;
    std::size_t* const offsets = keys.offsets(piece);
    const std::size_t first = keys.firstLine(piece);
    std::size_t textSize = 0;
    for (std::size_t i = keys.firstLine(piece); i < keys.endLine(piece); ++i) {
        textSize += lines[i].size();
    }
    // Plain text takes little more than a byte per letter and a few per line;
    // pages of the arena that are never written cost nothing.
    arena.room(textSize + textSize / 4 + 8 * (keys.endLine(piece) - keys.firstLine(piece)));

    for (std::size_t i = keys.firstLine(piece); i < keys.endLine(piece); ++i) {
        const std::string_view line = lines[i];
        tieBreak.clear();
        unsigned char* key = nullptr;
        std::size_t made = 0;
        if (fromUtf8 != nullptr) {
            fromUtf8->convert(line, converted);
            key = arena.room(table->bound(converted.size()));
            made = table->write(converted, key);
        } else if (table) {
            key = arena.room(table->bound(line.size()));
            made = table->write(line, key);
        }
        if (made == 0) {
            // The tie-break counts bytes of the line as it is, in every code page.
            std::string_view text = LeaveOutHyphensAndApostrophes(line, kept, tieBreak);
            if (fromUtf8 != nullptr) {
                fromUtf8->convert(text, converted);
                text = converted;
            }
            if (table) {
                key = arena.room(table->bound(text.size()) + tieBreak.size());
                made = table->write(text, key);
            } else {
                made = collatorKeys.write(text, arena, tieBreak.size());
                key = arena.room(0);
            }
        }
        std::memcpy(key + made, tieBreak.data(), tieBreak.size());
        offsets[i - first + 1] = arena.append(made + tieBreak.size());
    }
    keys.keep(piece, std::move(arena));
}

// Makes every line's key, the pieces shared out among the threads.
void MakeKeys(const std::vector<std::string_view>& lines, const std::string& locale,
              const SortOptions& options, KeyStore& keys, unsigned threads,
              const std::atomic<bool>& stopped) {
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
    const Cp1252FromUtf8* const fromUtf8 = table && options.utf8 ? &toCp1252 : nullptr;
    for (std::string_view line : lines) {
        if (line.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max() / 8)) {
            throw QuipError("Line too long to sort");
        }
    }
    std::vector<KeyMaker> makers(threads);
    RunOnWorkers(keys.pieces(), threads, [&](unsigned worker, std::size_t piece) {
        if (stopped) {
            return;
        }
        KeyMaker& maker = makers[worker];
        if (!maker.collatorKeys) {
            const UCollator* own = collator.get();
            // Keys from the table ask nothing of the collator.
            if (worker != 0 && !table) {
                UErrorCode status = U_ZERO_ERROR;
                maker.clone.reset(ucol_clone(collator.get(), &status));
                if (U_FAILURE(status) || !maker.clone) {
                    throw QuipError("Collation is not available");
                }
                own = maker.clone.get();
            }
            if (table) {
                maker.table = std::make_unique<TableKeys>(*table);
            }
            maker.collatorKeys = std::make_unique<CollatorKeys>(own, options);
        }
        MakeKeysOfPiece(lines, keys, piece, maker, fromUtf8);
    });
    keys.seal();
}

// Entries whose keys agree before depth, with their chunks from depth.
struct Group {
    std::size_t first, last, depth;
};

// The groups still to be sorted, shared by the threads. A thread takes the
// group put in last; the sort ends when no group is left and no thread holds
// one, or when a thread failed.
class GroupQueue {
public:
    void put(const Group& group) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_groups.push_back(group);
        m_changed.notify_one();
    }
    // The next group for a thread that holds none; false when the sort has ended.
    bool take(Group& group) {
        std::unique_lock<std::mutex> hold(m_lock);
        m_changed.wait(hold, [this] { return !m_groups.empty() || m_held == 0 || m_stopped; });
        if (m_groups.empty() || m_stopped) {
            m_changed.notify_all();
            return false;
        }
        group = m_groups.back();
        m_groups.pop_back();
        ++m_held;
        return true;
    }
    // The group taken last, and all it led to, is sorted.
    void done() {
        std::lock_guard<std::mutex> hold(m_lock);
        if (--m_held == 0 && m_groups.empty()) {
            m_changed.notify_all();
        }
    }
    void stop() {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stopped = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Group> m_groups;
    std::size_t m_held = 0;
    bool m_stopped = false;
};

// Memory mapped for one use and unmapped when the object ends.
class MappedSpace {
public:
    explicit MappedSpace(std::size_t size) : m_size(size) {
        m_data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m_data == MAP_FAILED) {
            throw std::bad_alloc();
        }
    }
    ~MappedSpace() { ::munmap(m_data, m_size); }
    MappedSpace(const MappedSpace&) = delete;
    MappedSpace& operator=(const MappedSpace&) = delete;
    void* data() const { return m_data; }

private:
    void* m_data;
    std::size_t m_size;
};

// The working space of the threads' radix sorts, in entries: a thread that
// needs more than its small standing space takes it from a budget, and waits
// while others hold too much of it, so that all threads together never need
// much more than one thread alone would. When the system has no space to give
// while other threads hold some, the thread waits until they have given
// theirs back and asks again: memory too short for the threads at once still
// does for one at a time.
class SpareBudget {
public:
    explicit SpareBudget(std::size_t entries) : m_budget(entries) {}
    // Maps space for entries into space; giveBack(entries) once it is unmapped.
    void take(std::size_t entries, std::optional<MappedSpace>& space) {
        std::unique_lock<std::mutex> hold(m_lock);
        m_returned.wait(hold, [&] { return m_held == 0 || m_held + entries <= m_budget; });
        m_held += entries;
        for (;;) {
            try {
                space.emplace(entries * sizeof(Entry));
                return;
            } catch (const std::bad_alloc&) {
                const bool alone = m_held == entries;
                m_held -= entries;
                m_returned.notify_all();
                if (alone) {
                    throw;
                }
                m_returned.wait(hold, [&] { return m_held == 0; });
                m_held += entries;
            }
        }
    }
    void giveBack(std::size_t entries) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_held -= entries;
        m_returned.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_returned;
    std::size_t m_budget;
    std::size_t m_held = 0;
};

// Sorts the entries by whole keys and, among equal keys, by line number. The
// first two bytes are one stable counting sort that makes the entries in
// their places; each group is then sorted on its cached eight bytes, and each
// run of equal eight bytes whose keys go on gets the next eight and is sorted
// again. Every step is stable and the entries start in line order, so equal
// keys stay in file order without being compared further. Groups are
// independent of one another, so the threads sort different groups; a big
// group found inside another is shared out, the small ones stay with the
// thread that found them. Which thread sorts a group changes nothing in the
// order.
class EntrySorter {
public:
    EntrySorter(std::vector<Entry>& entries, const KeyStore& keys, GroupQueue& shared,
                SpareBudget& budget, bool share)
        : m_entries(entries), m_keys(keys), m_shared(shared), m_budget(budget), m_share(share) {}

    // Sorts the group and every group inside it that is not shared out.
    void sort(const Group& group) {
        m_todo.push_back(group);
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
    // A group this big is worth handing to another thread.
    static constexpr std::size_t kSharedGroup = 4096;
    static constexpr std::size_t kKeptSpare = 4096;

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
        const auto size = static_cast<std::size_t>(n);
        Entry* to = nullptr;
        std::optional<MappedSpace> bigSpare;
        if (size > kKeptSpare) {
            // Space of its own for a big group, mapped and given back to the
            // system at once: kept by the allocator it would add up over the threads.
            m_budget.take(size, bigSpare);
            to = static_cast<Entry*>(bigSpare->data());
        } else {
            if (m_spare.size() < size) {
                m_spare.resize(size);
            }
            to = m_spare.data();
        }
        ScopeExit giveBack([&] {
            if (bigSpare) {
                bigSpare.reset();
                m_budget.giveBack(size);
            }
        });
        Entry* from = first;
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
                const Group next{static_cast<std::size_t>(run - m_entries.data()),
                                 static_cast<std::size_t>(end - m_entries.data()), depth + 8};
                if (m_share && next.last - next.first >= kSharedGroup) {
                    m_shared.put(next);
                } else {
                    m_todo.push_back(next);
                }
            }
            run = end;
        }
    }

    std::vector<Entry>& m_entries;
    const KeyStore& m_keys;
    GroupQueue& m_shared;
    SpareBudget& m_budget;
    bool m_share;
    std::vector<Group> m_todo;
    std::vector<Entry> m_spare;
};

// The first step of the sort: every entry made in its place by its key's
// first two bytes. Each thread counts and places the lines of one range;
// ranges in line order keep equal first bytes in line order. Gives the
// groups of more than one entry.
std::vector<Group> PlaceByFirstBytes(std::vector<Entry>& entries, const KeyStore& keys,
                                     unsigned threads) {
    constexpr std::size_t kValues = 0x10000;
    const std::size_t n = entries.size();
    // A few ranges do it about as fast as many, with fewer counts to hold.
    const std::size_t ranges = std::min(threads, 4u);
    auto rangeFirst = [n, ranges](std::size_t r) { return n * r / ranges; };
    // count[range * kValues + value]: each thread counts in a block of its own.
    std::vector<std::uint32_t> count(kValues * ranges, 0);
    RunOnWorkers(ranges, threads, [&](unsigned, std::size_t r) {
        for (std::size_t line = rangeFirst(r); line < rangeFirst(r + 1); ++line) {
            const auto l = static_cast<std::uint32_t>(line);
            ++count[r * kValues + FirstBytes(ChunkAt(keys.key(l), keys.length(l), 0))];
        }
    });
    std::vector<Group> groups;
    std::size_t at = 0;
    for (std::size_t value = 0; value < kValues; ++value) {
        const std::size_t groupFirst = at;
        for (std::size_t r = 0; r < ranges; ++r) {
            const std::size_t here = count[r * kValues + value];
            count[r * kValues + value] = static_cast<std::uint32_t>(at);
            at += here;
        }
        if (at - groupFirst > 1) {
            groups.push_back({groupFirst, at, 0});
        }
    }
    RunOnWorkers(ranges, threads, [&](unsigned, std::size_t r) {
        for (std::size_t line = rangeFirst(r); line < rangeFirst(r + 1); ++line) {
            const auto l = static_cast<std::uint32_t>(line);
            const std::size_t length = keys.length(l);
            const std::uint64_t chunk = ChunkAt(keys.key(l), length, 0);
            entries[count[r * kValues + FirstBytes(chunk)]++] = {
                chunk, l, static_cast<std::uint32_t>(std::min(length, kLongKey))};
        }
    });
    return groups;
}

void SortEntries(std::vector<Entry>& entries, const KeyStore& keys, unsigned threads) {
    std::vector<Group> groups = PlaceByFirstBytes(entries, keys, threads);
    GroupQueue shared;
    SpareBudget budget(entries.size() / 16);
    // The biggest groups are taken first, so that none is left for the end.
    std::sort(groups.begin(), groups.end(),
              [](const Group& a, const Group& b) { return a.last - a.first < b.last - b.first; });
    for (const Group& group : groups) {
        shared.put(group);
    }
    RunOnWorkers(threads, threads, [&](unsigned, std::size_t) {
        EntrySorter sorter(entries, keys, shared, budget, threads > 1);
        try {
            for (Group group; shared.take(group);) {
                sorter.sort(group);
                shared.done();
            }
        } catch (...) {
            shared.stop();
            throw;
        }
    });
}

// Puts the lines in the order of the sorted entries. Each entry's place takes
// the view it names, then the views are copied back: reads that do not depend
// on one another can miss the cache all at once, and no second list is needed.
// Both passes are shared out in ranges; the second begins once the first has
// ended everywhere.
void Reorder(std::vector<std::string_view>& lines, std::vector<Entry>& entries, unsigned threads) {
    static_assert(sizeof(Entry) >= sizeof(std::string_view));
    static_assert(std::is_trivially_copyable_v<std::string_view>);
    constexpr std::size_t kAhead = 16;
    const std::size_t n = entries.size();
    const std::size_t ranges = threads == 1 ? 1 : 4 * std::size_t{threads};
    auto rangeFirst = [n, ranges](std::size_t r) { return n * r / ranges; };
    RunOnWorkers(ranges, threads, [&](unsigned, std::size_t r) {
        const std::size_t end = rangeFirst(r + 1);
        for (std::size_t k = rangeFirst(r); k < end; ++k) {
            if (k + kAhead < end) {
                __builtin_prefetch(&lines[entries[k + kAhead].line]);
            }
            std::string_view line = lines[entries[k].line];
            std::memcpy(static_cast<void*>(&entries[k]), &line, sizeof line);
        }
    });
    RunOnWorkers(ranges, threads, [&](unsigned, std::size_t r) {
        for (std::size_t k = rangeFirst(r); k < rangeFirst(r + 1); ++k) {
            std::memcpy(static_cast<void*>(&lines[k]), &entries[k], sizeof(std::string_view));
        }
    });
}

}  // namespace

// The keys, made on a thread of their own that shares the pieces out among
// the workers, while the calling thread goes on.
struct LineSortInLocale::State {
    std::size_t lineCount = 0;
    unsigned threads = 1;
    std::optional<KeyStore> keys;
    std::atomic<bool> stopped{false};
    std::exception_ptr failure;
    std::optional<WorkerThread> maker;
};

LineSortInLocale::LineSortInLocale(const std::vector<std::string_view>& lines,
                                   const std::string& locale, const SortOptions& options)
    : m_state(std::make_unique<State>()) {
    State& state = *m_state;
    state.lineCount = lines.size();
    if (lines.size() < 2) {
        return;
    }
    if (lines.size() > std::numeric_limits<std::uint32_t>::max()) {
        throw QuipError("Too many lines to sort");
    }
    state.threads = lines.size() < kThreadsFrom ? 1 : WorkerThreads();
    state.keys.emplace(lines.size(), PieceShift(lines.size(), state.threads));
    auto make = [&state, &lines, locale, options] {
        try {
            MakeKeys(lines, locale, options, *state.keys, state.threads, state.stopped);
        } catch (...) {
            state.failure = std::current_exception();
        }
    };
    if (state.threads > 1) {
        try {
            state.maker.emplace(make);
        } catch (const std::exception&) {
            // No thread to be had: the keys are made at once.
        }
    }
    if (!state.maker) {
        make();  // nothing to share out, or no thread: made at once
    }
}

LineSortInLocale::~LineSortInLocale() {
    stop();
}

void LineSortInLocale::waitForKeys() {
    State& state = *m_state;
    if (state.maker) {
        state.maker->join();
    }
    if (state.failure) {
        std::rethrow_exception(std::exchange(state.failure, nullptr));
    }
}

void LineSortInLocale::stop() {
    m_state->stopped = true;
    if (m_state->maker) {
        m_state->maker->join();
    }
}

void LineSortInLocale::sort(std::vector<std::string_view>& lines) {
    waitForKeys();
    State& state = *m_state;
    if (state.lineCount < 2) {
        return;
    }
    if (lines.size() != state.lineCount || state.stopped || !state.keys) {
        throw QuipError("The sort was stopped");
    }
    std::vector<Entry> entries(lines.size());
    SortEntries(entries, *state.keys, state.threads);
    state.keys.reset();
    Reorder(lines, entries, state.threads);
}

void SortLinesInLocale(std::vector<std::string_view>& lines, const std::string& locale,
                       const SortOptions& options) {
    LineSortInLocale(lines, locale, options).sort(lines);
}

}  // namespace quip
