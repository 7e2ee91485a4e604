// SPDX-License-Identifier: GPL-3.0-or-later
// Other programs that have a file open, and what a file holds, for the last
// steps of putting a new file in the place of another: a program that writes
// through an opening it keeps would write into the replaced file, and a
// change that keeps the size and the times shows only in the content.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quip {

// A process that has a file open, as /proc shows it.
struct Opener {
    int pid = 0;
    std::string name;  // its command name (/proc/PID/comm)
};

// Another process (never this one) that has the file of the open descriptor
// fd open for writing (O_WRONLY or O_RDWR), found among the open files of the
// processes this one may look into (/proc/PID/fd, /proc/PID/fdinfo); none
// when no such opening is seen.
std::optional<Opener> OtherWriterOf(int fd);
// The same for the file a name reaches (links followed); none when it cannot
// be opened.
std::optional<Opener> OtherWriterOf(const std::string& path);

// The writer the last commit on this thread refused for (kOpenElsewhere),
// when it could be named.
std::optional<Opener> LastWriterMet();
void SetLastWriterMet(std::optional<Opener> writer);

// Keeps the openings of one file in view from before a check until the names
// have changed. Where the system gives one, a write lease on the held file:
// it is had only while no other opening of the file exists, and another
// program that opens the file meanwhile waits in its open until the lease
// ends, while F_GETLEASE tells whether it opens for writing. Where no lease
// can be had (another opening, a reader's too; a file of another owner; a
// file system without leases), the open files of the processes are looked
// at instead: a writer refuses, readers do not.
class OpenersWatch {
public:
    OpenersWatch() = default;
    ~OpenersWatch() { end(); }
    OpenersWatch(const OpenersWatch&) = delete;
    OpenersWatch& operator=(const OpenersWatch&) = delete;

    // Begins on the file of the open descriptor fd. Gives true, or false when
    // another program has it open for writing (that writer then in
    // LastWriterMet()).
    bool begin(int fd);
    // True when a program is waiting to open the file for writing (or the
    // system took the lease back); always false without a lease.
    bool writerWaiting() const;
    // Ends the lease: a program waiting in its open goes on.
    void end();
    bool leased() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// A fast 64-bit hash of a file's bytes, fed in pieces of any size: the same
// bytes give the same value however they are cut. It tells a changed content
// from the one read; it is no defence against one who makes collisions.
class ContentHash {
public:
    void add(std::string_view bytes);
    std::uint64_t value() const;

private:
    static constexpr std::size_t kBlock = 32;
    void block(const unsigned char* at);
    std::uint64_t m_lanes[4] = {0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull,
                                0x27D4EB2F165667C5ull};
    unsigned char m_tail[kBlock] = {};
    std::size_t m_tailSize = 0;
    std::uint64_t m_total = 0;
};

// The hash of the bytes given.
std::uint64_t HashOfBytes(std::string_view bytes);
// The hash of the whole content of the open file fd, read from its start
// (the descriptor's offset is left as it was); none when it cannot be read.
std::optional<std::uint64_t> HashOfFile(int fd);

}  // namespace quip
