// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/collate_keys.h"

#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/uset.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include "core/codepage.h"
#include "core/errors.h"
#include "core/workers.h"

namespace quip::collate {

namespace {

constexpr char kHyphen = '-';
constexpr char kApostrophe = '\'';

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

    // The code page's character of each byte, or -1, by UTF-16 code unit.
    using ByteOfChar = std::vector<std::int16_t>;

    static bool WeightsOf(UCollator* collator, std::u16string_view text, Weights& out);
    // The checks and steps of For, in its order.
    static bool WeighsOneCharacterAtATime(UCollator* collator);
    bool takeSingles(UCollator* collator, const SortOptions& options, ByteOfChar& byteOf);
    bool takePairs(UCollator* collator, const ByteOfChar& byteOf);
    bool takePair(UCollator* collator, std::u16string_view joined, const ByteOfChar& byteOf);
    bool pairsNeverOverlap() const;
    void markPlainCharacters();
    void measureLongestCharacter();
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
    if (!WeighsOneCharacterAtATime(collator)) {
        return nullptr;
    }
    auto table = std::make_unique<TableKeys>();
    ByteOfChar byteOf(0x10000, -1);
    if (!table->takeSingles(collator, options, byteOf) || !table->takePairs(collator, byteOf) ||
        !table->pairsNeverOverlap()) {
        return nullptr;
    }
    table->markPlainCharacters();
    table->measureLongestCharacter();
    return table;
}

// No option of the collator looks beyond one character or changes the order
// of the levels: no French secondaries, no case level, no numbers read as
// such, no characters made ignorable, no scripts reordered.
bool TableKeys::WeighsOneCharacterAtATime(UCollator* collator) {
    UErrorCode status = U_ZERO_ERROR;
    for (UColAttribute attribute :
         {UCOL_FRENCH_COLLATION, UCOL_CASE_LEVEL, UCOL_NUMERIC_COLLATION}) {
        if (ucol_getAttribute(collator, attribute, &status) != UCOL_OFF) {
            return false;
        }
    }
    return ucol_getAttribute(collator, UCOL_ALTERNATE_HANDLING, &status) == UCOL_NON_IGNORABLE &&
           ucol_getReorderCodes(collator, nullptr, 0, &status) == 0 && U_SUCCESS(status);
}

// The weights of each of the code page's 256 characters on its own.
bool TableKeys::takeSingles(UCollator* collator, const SortOptions& options, ByteOfChar& byteOf) {
    for (int byte = 0; byte < 256; ++byte) {
        char16_t c = CharOfByte(options, static_cast<unsigned char>(byte));
        byteOf[c] = static_cast<std::int16_t>(byte);
        if (!WeightsOf(collator, std::u16string_view(&c, 1), m_single[byte])) {
            return false;
        }
    }
    return true;
}

// Strings that the rules treat as one (contractions and characters with a
// context before them), as far as they can occur in the code page's text.
bool TableKeys::takePairs(UCollator* collator, const ByteOfChar& byteOf) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<USet, void (*)(USet*)> joined(uset_openEmpty(), uset_close);
    ucol_getContractionsAndExpansions(collator, joined.get(), nullptr, true, &status);
    if (U_FAILURE(status)) {
        return false;
    }
    for (int32_t i = 0, n = uset_getItemCount(joined.get()); i < n; ++i) {
        UChar32 rangeStart = 0, rangeEnd = 0;
        std::array<UChar, 16> text{};
        int32_t length = uset_getItem(joined.get(), i, &rangeStart, &rangeEnd, text.data(),
                                      static_cast<int32_t>(text.size()), &status);
        if (U_FAILURE(status) || length > static_cast<int32_t>(text.size())) {
            return false;
        }
        if (!takePair(collator, std::u16string_view(text.data(), static_cast<std::size_t>(length)),
                      byteOf)) {
            return false;
        }
    }
    return true;
}

// One string the rules join: left alone when the code page's text cannot hold
// it, kept when it is two characters, refused (false) when it is more.
bool TableKeys::takePair(UCollator* collator, std::u16string_view joined,
                         const ByteOfChar& byteOf) {
    // Hyphens and apostrophes are gone before a key is made.
    auto occurs = [&byteOf](UChar c) { return byteOf[c] >= 0 && c != u'-' && c != u'\''; };
    if (joined.size() < 2 || !std::all_of(joined.begin(), joined.end(), occurs)) {
        return true;
    }
    if (joined.size() > 2) {
        return false;
    }
    Pair pair{static_cast<unsigned char>(byteOf[joined[1]]), {}};
    if (!WeightsOf(collator, joined, pair.weights)) {
        return false;
    }
    m_pairs[static_cast<std::size_t>(byteOf[joined[0]])].push_back(pair);
    return true;
}

// Pairs are taken greedily from the left; that is what the collator does
// only while no character can both end one pair and begin another.
bool TableKeys::pairsNeverOverlap() const {
    for (const auto& pairs : m_pairs) {
        for (const Pair& pair : pairs) {
            if (!m_pairs[pair.second].empty()) {
                return false;
            }
        }
    }
    return true;
}

void TableKeys::markPlainCharacters() {
    for (std::size_t byte = 0; byte < 256; ++byte) {
        const Weights& w = m_single[byte];
        if (w.primaryLength == 1 && w.secondaryCount == 1 && w.secondary[0] == kCommonSecondary &&
            m_pairs[byte].empty() && byte != kHyphen && byte != kApostrophe) {
            m_plain[byte] = w.primary[0];
        }
    }
}

// The most key bytes one character or pair can give, for bound().
void TableKeys::measureLongestCharacter() {
    auto costOf = [](const Weights& w) {
        return std::size_t{w.primaryLength} + 3 * std::size_t{w.secondaryCount};
    };
    for (const Weights& w : m_single) {
        m_maxBytesPerChar = std::max(m_maxBytesPerChar, costOf(w));
    }
    for (const auto& pairs : m_pairs) {
        for (const Pair& pair : pairs) {
            m_maxBytesPerChar = std::max(m_maxBytesPerChar, costOf(pair.weights));
        }
    }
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
        // NOLINTNEXTLINE(bugprone-not-null-terminated-result): a key's bytes, no C string
        std::memcpy(key + made, tieBreak.data(), tieBreak.size());
        offsets[i - first + 1] = arena.append(made + tieBreak.size());
    }
    keys.keep(piece, std::move(arena));
}

}  // namespace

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

}  // namespace quip::collate
