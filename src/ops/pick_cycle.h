// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "ops/pick.h"

namespace quip {

// A permutation of 0 .. n-1 drawn from a seed, computed one position at a
// time in constant memory: a four-round Feistel network over the smallest
// square power of two that holds n, walking the cycle until it gives a number
// below n.
class CycleOrder {
public:
    CycleOrder(std::uint64_t n, std::uint64_t seed);
    // The number at a position, 0 <= position < n.
    std::uint64_t at(std::uint64_t position) const;

private:
    std::uint64_t scramble(std::uint64_t x) const;

    std::uint64_t m_n;
    unsigned m_halfBits = 1;
    std::uint64_t m_keys[4] = {};
};

// The tagline at a position of a cycle over n taglines: first at position 0,
// then the others in the order of CycleOrder(n - 1, seed).
std::uint64_t CycleIndex(std::uint64_t n, std::uint64_t seed, std::uint64_t first,
                         std::uint64_t position);

// A file as the cycle knows it: which file it is and how it stood when its
// taglines were counted.
struct CycleFile {
    std::uint64_t device = 0, inode = 0;
    std::int64_t size = 0, modifiedNs = 0, changedNs = 0;
    std::uint64_t taglines = 0;
    friend bool operator==(const CycleFile&, const CycleFile&) = default;
};

// Where a cycle stands: which files under which rules (key), its order (the
// tagline first and the order of the others, from seed), how many taglines of
// it have been printed (position).
struct CycleState {
    std::uint64_t key = 0;
    std::uint64_t seed = 0;
    std::uint64_t first = 0;
    std::uint64_t position = 0;
    std::vector<CycleFile> files;
};

// The state as its file holds it: one line of fixed width per number, so its
// size depends on the number of files alone.
std::string CycleStateText(const CycleState& state);
std::optional<CycleState> ParseCycleState(std::string_view text);

// The cycle's state is not kept in its folder: the folder is another user's
// or others may write in it. Nothing of the state was read or written.
class CycleStateRefused : public QuipError {
public:
    using QuipError::QuipError;
};

// The next tagline of the cycle (for WithTagline) over these files under these rules
// (ruleText names the rules for the state's key), the cycle's state kept in
// stateFolder (made when missing). No tagline is given twice until every one
// has been given; then a new cycle begins in a new order from freshSeed. A
// change to a file (its identity, size or times) begins a new cycle over the
// files as they are then. Picks at the same moment take turns through a lock
// in the folder and get successive positions. The state is written under a
// new name and renamed over the old, so it is whole or unchanged. Nothing when
// the files hold no tagline; IoError when a file cannot be read,
// CycleStateRefused for a folder that is not the user's alone, QuipError
// when the state cannot be kept. The lock and the state are used only when
// they are regular files of the user's, and a state only when its every
// number holds; anything else (another user's file, a link, a FIFO, a
// damaged or made-up state) is replaced: a new cycle begins. Temporary files
// that stopped picks left are removed while the lock is held.
std::optional<PickedTagline> PickInCycle(const std::vector<std::string>& paths,
                                         const PickRules& rules, std::string_view ruleText,
                                         const std::string& stateFolder, std::uint64_t freshSeed);

// The state file PickInCycle keeps for these files and rules.
std::string CycleStatePath(const std::vector<std::string>& paths, std::string_view ruleText,
                           const std::string& stateFolder);

}  // namespace quip
