// SPDX-License-Identifier: GPL-3.0-or-later
// Lines in the user's locale: their keys are made first (collate_keys.cpp),
// then sorted here by a radix sort on worker threads (a queue of groups, a
// budget of spare space, a sorter per thread), and the lines put in that order.

#include "core/collate.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>

#include "core/collate_keys.h"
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

using collate::KeyStore;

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

unsigned FirstBytes(std::uint64_t chunk) {
    return static_cast<unsigned>(chunk >> 48);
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
            std::memcpy(static_cast<void*>(&entries[k]), &line, sizeof(std::string_view));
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
    state.threads = lines.size() < collate::kThreadsFrom ? 1 : WorkerThreads();
    state.keys.emplace(lines.size(), collate::PieceShift(lines.size(), state.threads));
    auto make = [&state, &lines, locale, options] {
        try {
            collate::MakeKeys(lines, locale, options, *state.keys, state.threads, state.stopped);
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
