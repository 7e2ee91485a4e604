// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/other_openers.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <vector>

namespace quip {
namespace {

// Kept per thread, so that a commit on one thread does not overwrite the writer another thread is
// about to report.
thread_local std::optional<Opener> t_lastWriter;

// Whether the descriptor of /proc/PID/fdinfo/N was opened for writing.
bool OpenedForWriting(const std::string& fdinfo) {
    std::ifstream in(fdinfo);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("flags:", 0) == 0) {
            // The kernel prints the flags in octal: "0100002" masked with O_ACCMODE leaves 2,
            // which is O_RDWR, so the answer is true.
            const long flags = std::strtol(line.c_str() + 6, nullptr, 8);
            return (flags & O_ACCMODE) != O_RDONLY;
        }
    }
    return false;
}

std::string CommandName(const std::string& pidDir) {
    std::ifstream in(pidDir + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// Whether the process whose /proc folder is pidDir has the file (device,
// inode) open for writing.
bool WritesFile(const std::string& pidDir, dev_t device, ino_t inode) {
    const std::string fdDir = pidDir + "/fd";
    DIR* dir = ::opendir(fdDir.c_str());
    if (dir == nullptr) {
        return false;  // another user's process, or one that ended
    }
    bool writes = false;
    while (!writes) {
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            break;
        }
        if (entry->d_name[0] == '.') {
            continue;
        }
        struct stat st {};
        const std::string fd = fdDir + "/" + entry->d_name;
        // stat follows the /proc link to the open file itself, so device and inode match even when
        // the file was opened under another name or has been renamed since.
        if (::stat(fd.c_str(), &st) == 0 && st.st_dev == device && st.st_ino == inode) {
            // One process may hold the file several times; a read-only descriptor leaves writes
            // false and the search goes on to the next.
            writes = OpenedForWriting(pidDir + "/fdinfo/" + entry->d_name);
        }
    }
    ::closedir(dir);
    return writes;
}

// A lease break comes as SIGIO, whose default ends the process. The handler
// does nothing: F_GETLEASE tells what the break is. A handler or an ignore
// set before by someone else stays.
volatile sig_atomic_t g_leaseBroken = 0;

void NoteLeaseBreak(int) {
    g_leaseBroken = 1;
}

void TakeLeaseSignal() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction old {};
        if (::sigaction(SIGIO, nullptr, &old) == 0 && old.sa_handler == SIG_DFL &&
            (old.sa_flags & SA_SIGINFO) == 0) {
            struct sigaction take {};
            take.sa_handler = NoteLeaseBreak;
            // Without SA_RESTART a lease break could make slow system calls elsewhere in the
            // program fail with EINTR.
            take.sa_flags = SA_RESTART;
            ::sigemptyset(&take.sa_mask);
            ::sigaction(SIGIO, &take, nullptr);
        }
    });
}

std::uint64_t Load64(const unsigned char* at) {
    std::uint64_t word;
    // Copied because at may lie at any address, where reading it directly as a 64-bit word could
    // be misaligned.
    std::memcpy(&word, at, sizeof word);
    return word;
}

// Each step can be undone (the multipliers are odd), so two different inputs never give the same
// output, while the shifts carry high bits down to the low ones.
std::uint64_t Mix(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

}  // namespace

std::optional<Opener> OtherWriterOf(int fd) {
    struct stat file {};
    if (::fstat(fd, &file) != 0) {
        return std::nullopt;
    }
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) {
        return std::nullopt;
    }
    const std::string self = std::to_string(::getpid());
    std::optional<Opener> found;
    while (!found) {
        const dirent* entry = ::readdir(proc);
        if (entry == nullptr) {
            break;
        }
        const char* name = entry->d_name;
        if (name[0] < '0' || name[0] > '9' || self == name) {
            continue;
        }
        const std::string pidDir = std::string("/proc/") + name;
        if (WritesFile(pidDir, file.st_dev, file.st_ino)) {
            // The process may end before its name is read; the pid is then given with an empty
            // name.
            found = Opener{std::atoi(name), CommandName(pidDir)};
        }
    }
    ::closedir(proc);
    return found;
}

std::optional<Opener> OtherWriterOf(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return std::nullopt;
    }
    std::optional<Opener> found = OtherWriterOf(fd);
    ::close(fd);
    return found;
}

std::optional<Opener> LastWriterMet() {
    return t_lastWriter;
}

void SetLastWriterMet(std::optional<Opener> writer) {
    t_lastWriter = std::move(writer);
}

bool OpenersWatch::begin(int fd) {
    end();
    SetLastWriterMet(std::nullopt);
    TakeLeaseSignal();
    if (::fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
        // The descriptor is borrowed: end() gives back the lease but does not close it, so the
        // caller must keep it open until then.
        m_fd = fd;
        return true;
    }
    // Refused: another opening (EAGAIN), another owner's file (EACCES), a
    // file system without leases (EINVAL). Writers are looked for instead.
    std::optional<Opener> writer = OtherWriterOf(fd);
    if (writer) {
        SetLastWriterMet(std::move(writer));
        return false;
    }
    // True without a lease: m_fd stays -1, so writerWaiting() will report nothing and this one
    // look is all the watch has done.
    return true;
}

bool OpenersWatch::writerWaiting() const {
    if (m_fd < 0) {
        return false;
    }
    // A reader waiting turns the lease into a read lease (F_RDLCK); a writer
    // waiting ends it (F_UNLCK), as does the system once the break took too long.
    const int lease = ::fcntl(m_fd, F_GETLEASE);
    // A failed fcntl gives -1, which also counts as a waiting writer.
    return lease != F_WRLCK && lease != F_RDLCK;
}

void OpenersWatch::end() {
    if (m_fd >= 0) {
        ::fcntl(m_fd, F_SETLEASE, F_UNLCK);
        m_fd = -1;
    }
}

void ContentHash::block(const unsigned char* at) {
    for (int lane = 0; lane < 4; ++lane) {
        // Each lane takes its own 8 of the 32 bytes; the lanes meet only in value().
        std::uint64_t h = m_lanes[lane] ^ Load64(at + 8 * lane);
        h *= 0x9FB21C651E98DF25ull;
        m_lanes[lane] = h ^ (h >> 29);
    }
}

void ContentHash::add(std::string_view bytes) {
    const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t left = bytes.size();
    m_total += left;
    // Fills up a block begun by an earlier call, so the cuts do not matter: after 20 bytes, 20
    // more give 12 to the block and leave 8 in the tail. Between calls m_tailSize stays below
    // kBlock.
    if (m_tailSize > 0) {
        const std::size_t take = std::min(left, kBlock - m_tailSize);
        std::memcpy(m_tail + m_tailSize, at, take);
        m_tailSize += take;
        at += take;
        left -= take;
        if (m_tailSize < kBlock) {
            return;
        }
        block(m_tail);
        m_tailSize = 0;
    }
    for (; left >= kBlock; at += kBlock, left -= kBlock) {
        block(at);
    }
    std::memcpy(m_tail, at, left);
    m_tailSize = left;
}

std::uint64_t ContentHash::value() const {
    unsigned char last[kBlock] = {};
    std::memcpy(last, m_tail, m_tailSize);
    // The last block goes into a copy, so value() may be asked for midway and add() can still go
    // on.
    ContentHash end = *this;
    end.block(last);
    // The length tells apart contents that the zero padding of the last block makes alike, such as
    // "a" and "a" followed by a zero byte.
    std::uint64_t h = Mix(m_total);
    for (std::uint64_t lane : end.m_lanes) {
        // Mixing after each lane makes their order count.
        h = Mix(h ^ lane);
    }
    return h;
}

std::uint64_t HashOfBytes(std::string_view bytes) {
    ContentHash hash;
    hash.add(bytes);
    return hash.value();
}

std::optional<std::uint64_t> HashOfFile(int fd) {
    std::vector<char> buffer(std::size_t{1} << 20);
    ContentHash hash;
    for (off_t at = 0;;) {
        // pread takes its own offset, so the descriptor's position stays put. A short read does no
        // harm, since at moves by what was got.
        const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), at);
        if (got < 0) {
            // Interrupted before any byte came: at has not moved, so the same place is read again.
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        if (got == 0) {
            return hash.value();
        }
        hash.add(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        at += got;
    }
}

}  // namespace quip
