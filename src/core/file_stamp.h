// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace quip {

// One version of one file: which file it is, its size, its last change of
// content and its last change of any kind. Two stamps differ when another
// program has replaced or rewritten the file; the second time (st_ctim) also
// catches a writer that keeps the size and sets the modification time back,
// since no program can set it.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = -1;  // -1: no file
    std::int64_t changedNs = 0;
    std::int64_t statusChangedNs = 0;
    bool exists() const { return size >= 0; }
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

}  // namespace quip
