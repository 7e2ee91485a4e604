// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The sort's keys: made on worker threads here (collate_keys.cpp), sorted in
// collate.cpp; nothing else uses them.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "core/sort_options.h"

namespace quip::collate {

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

// Below this many lines the work stays on the calling thread: starting
// threads would cost more than they save.
constexpr std::size_t kThreadsFrom = 20000;

// How the lines are cut into pieces for the threads: a few pieces for each
// thread, so that one that is slow to make does not hold up the rest.
unsigned PieceShift(std::size_t lineCount, unsigned threads);

// Makes every line's key into keys, the pieces shared out among the threads;
// a piece is left out once stopped is set.
void MakeKeys(const std::vector<std::string_view>& lines, const std::string& locale,
              const SortOptions& options, KeyStore& keys, unsigned threads,
              const std::atomic<bool>& stopped);

}  // namespace quip::collate
