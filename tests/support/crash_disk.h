// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A disk whose every write and flush is written down, and the disk as a
// power cut could have left it at any moment, rebuilt from what was written
// down (the crash-point replay, tests/faults/crash_points_test.cpp).
//
// LoggingDisk: an ext4 file system on a loop device (direct I/O, so the page
// cache of the backing file keeps no write back and reorders nothing) whose
// backing file is the one file of logging_disk, a FUSE file system of ours
// that logs each write the loop device makes and each flush (the loop
// device's flush is an fsync of its backing file) in the order it serves
// them, one at a time. Everything is undone by the destructor, also when a
// test fails half-way: the ext4 unmounted, the loop device detached, the FUSE
// file system unmounted and its process waited for.
//
// Replay: the image as mkfs left it, plus the logged writes up to a point
// (and any chosen few of the writes after the last flush before it), mounted
// read-write from a copy of its own through a loop device, so ext4 replays its
// journal as it does after a power cut; a look at the files follows, then
// everything is undone again, and e2fsck checks the file system as recovered.
// Needs root; why() says why not.

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "tempdir.h"

namespace crashdisk {

// Runs a program with its arguments, its output dropped: its exit status.
inline int Run(const std::vector<std::string>& argv) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        std::vector<char*> args;
        for (const std::string& arg : argv) {
            args.push_back(const_cast<char*>(arg.c_str()));
        }
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    return pid < 0 ? -1 : WaitForChild(pid, std::chrono::minutes(2));
}

// A loop device on a file, detached by the destructor. It takes the first of
// /dev/loop0.. that is free (others may take some meanwhile), and waits for
// one while all are taken.
class LoopDevice {
public:
    LoopDevice(const std::string& file, bool directIo) {
        const int backing = ::open(file.c_str(), O_RDWR | O_CLOEXEC | (directIo ? O_DIRECT : 0));
        if (backing < 0) {
            m_why = "cannot open " + file + ": " + std::strerror(errno);
            return;
        }
        // All taken (by other tests, say): again until one is given back.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        bool busy = true;
        while (m_fd < 0 && busy && std::chrono::steady_clock::now() < deadline) {
            busy = false;
            for (int n = 0; n < 256 && m_fd < 0; ++n) {
                const std::string device = "/dev/loop" + std::to_string(n);
                const int fd = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
                if (fd < 0) {
                    if (errno == ENOENT) {
                        break;
                    }
                    continue;
                }
                loop_config config{};
                config.fd = static_cast<std::uint32_t>(backing);
                config.block_size = 4096;
                // Cleared by the kernel once nothing holds it, should the test die.
                config.info.lo_flags = LO_FLAGS_AUTOCLEAR | (directIo ? LO_FLAGS_DIRECT_IO : 0);
                if (::ioctl(fd, LOOP_CONFIGURE, &config) == 0) {
                    m_fd = fd;
                    m_path = device;
                    m_why.clear();
                } else {
                    busy = busy || errno == EBUSY;
                    m_why = device + ": " + std::strerror(errno);
                    ::close(fd);
                }
            }
            if (m_fd < 0 && busy) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        ::close(backing);
        if (m_fd < 0 && m_why.empty()) {
            m_why = "no free loop device";
        }
        if (m_fd >= 0 && directIo && ReadBytes(sysfs("dio")).rfind('1', 0) != 0) {
            m_why = m_path + " works without direct I/O";
        }
    }
    ~LoopDevice() {
        if (m_fd >= 0) {
            ::ioctl(m_fd, LOOP_CLR_FD, 0);
            ::close(m_fd);
        }
    }
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;

    bool attached() const { return m_fd >= 0; }
    // Empty when attached as asked; else why not.
    const std::string& why() const { return m_why; }
    const std::string& path() const { return m_path; }

private:
    std::string sysfs(const std::string& name) const {
        return "/sys/block/" + m_path.substr(5) + "/loop/" + name;
    }
    int m_fd = -1;
    std::string m_path;
    std::string m_why;
};

// A mount, unmounted by the destructor.
class Mounted {
public:
    Mounted(const std::string& source, const std::string& folder, const char* type,
            unsigned long flags = 0, const char* data = nullptr)
        : m_folder(folder) {
        ::mkdir(folder.c_str(), 0755);
        m_mounted = ::mount(source.c_str(), folder.c_str(), type, flags, data) == 0;
        if (!m_mounted) {
            m_why = "mount " + source + " on " + folder + ": " + std::strerror(errno);
        }
    }
    ~Mounted() { unmount(); }
    Mounted(const Mounted&) = delete;
    Mounted& operator=(const Mounted&) = delete;

    bool mounted() const { return m_mounted; }
    const std::string& why() const { return m_why; }
    void unmount() {
        if (m_mounted && ::umount2(m_folder.c_str(), 0) != 0) {
            ::umount2(m_folder.c_str(), MNT_DETACH);
        }
        m_mounted = false;
    }

private:
    std::string m_folder;
    bool m_mounted = false;
    std::string m_why;
};

// A record of the log: a write (its place on the disk and where its bytes
// stand in the log) or a flush. logged: where the record stands in the log.
struct Record {
    bool flush = false;
    std::uint64_t offset = 0;
    std::uint32_t length = 0;
    std::size_t data = 0;
    std::size_t logged = 0;
    bool lastBlock = true;  // the last block of its write
};

// The log as records, each write cut into blocks of the disk's block size,
// as a disk may do some blocks of a write it was not told to flush and not
// others.
struct DiskLog {
    static constexpr std::uint32_t kBlock = 4096;
    std::string bytes;
    std::vector<Record> records;
    // False when a record is cut short.
    bool read(const std::string& path) {
        bytes = ReadBytes(path);
        records.clear();
        std::size_t at = 0;
        while (at < bytes.size()) {
            Record r;
            r.logged = at;
            if (bytes[at] == 'F') {
                r.flush = true;
                ++at;
                records.push_back(r);
                continue;
            }
            if (bytes[at] != 'W' || at + 13 > bytes.size()) {
                return false;
            }
            std::uint64_t offset = 0;
            std::uint32_t length = 0;
            std::memcpy(&offset, bytes.data() + at + 1, 8);
            std::memcpy(&length, bytes.data() + at + 9, 4);
            const std::size_t data = at + 13;
            at = data + length;
            if (at > bytes.size()) {
                return false;
            }
            for (std::uint32_t done = 0; done < length; done += r.length) {
                r.offset = offset + done;
                r.length = std::min(kBlock, length - done);
                r.data = data + done;
                r.lastBlock = done + r.length == length;
                records.push_back(r);
            }
        }
        return true;
    }
    // The index of the first record that stands at or after the byte offset
    // of the log.
    std::size_t recordAt(std::size_t logOffset) const {
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (records[i].logged >= logOffset) {
                return i;
            }
        }
        return records.size();
    }
};

// The logging disk, mounted at folder() until the destructor or stop().
class LoggingDisk {
public:
    // work: an empty folder of the test's own; fuse: the logging_disk program.
    LoggingDisk(const std::string& work, const std::string& fuse, const std::string& size = "32M")
        : m_work(work) {
        ::mkdir(m_work.c_str(), 0755);
        if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0) {
            m_why = "needs root and /dev/fuse";
            return;
        }
        // Every inode table and the journal written now, so that nothing
        // writes them later in the background.
        if (Run({"mkfs.ext4", "-q", "-F", "-b", "4096", "-E",
                 "lazy_itable_init=0,lazy_journal_init=0", image(), size}) != 0) {
            m_why = "mkfs.ext4 failed (e2fsprogs?)";
            return;
        }
        std::error_code ec;
        std::filesystem::copy_file(image(), base(), ec);
        if (ec) {
            m_why = "cannot copy the image: " + ec.message();
            return;
        }
        ::mkdir(fuseFolder().c_str(), 0755);
        m_daemon = ::fork();
        if (m_daemon == 0) {
            ::execl(fuse.c_str(), fuse.c_str(), fuseFolder().c_str(), image().c_str(),
                    logPath().c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        m_fuseMounted = WaitForDisk();
        if (!m_fuseMounted) {
            m_why = "the FUSE file system did not come up";
            return;
        }
        m_loop = std::make_unique<LoopDevice>(fuseFolder() + "/disk", true);
        if (!m_loop->why().empty()) {
            m_why = m_loop->why();
            return;
        }
        // Only the flushes of what runs on it commit ext4's journal: its own
        // timer (an hour) outlasts any test, which ctest stops long before.
        m_mount = std::make_unique<Mounted>(m_loop->path(), folder(), "ext4", 0, "commit=3600");
        if (!m_mount->mounted()) {
            m_why = m_mount->why();
        }
    }
    ~LoggingDisk() { stop(); }
    LoggingDisk(const LoggingDisk&) = delete;
    LoggingDisk& operator=(const LoggingDisk&) = delete;

    // Empty when the disk is mounted; else why not.
    const std::string& why() const { return m_why; }
    std::string folder() const { return m_work + "/disk"; }
    std::string base() const { return m_work + "/base.img"; }
    std::string logPath() const { return m_work + "/disk.log"; }
    // Where a Replay of this disk keeps its copy.
    std::string replayFolder() const { return m_work; }

    // Everything written so far flushed: the log's size then.
    std::size_t mark() const {
        const int fd = ::open(folder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::syncfs(fd);
        ::close(fd);
        return logSize();
    }
    std::size_t logSize() const {
        struct stat st {};
        return ::stat(logPath().c_str(), &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
    }

    // Unmounts and detaches everything; the log is whole then.
    void stop() {
        m_mount.reset();
        m_loop.reset();
        if (m_fuseMounted) {
            if (::umount2(fuseFolder().c_str(), 0) != 0) {
                ::umount2(fuseFolder().c_str(), MNT_DETACH);
            }
            m_fuseMounted = false;
        }
        if (m_daemon > 0) {
            WaitForChild(m_daemon, std::chrono::seconds(30));
            m_daemon = -1;
        }
    }

private:
    std::string image() const { return m_work + "/disk.img"; }
    std::string fuseFolder() const { return m_work + "/fuse"; }

    bool WaitForDisk() {
        const std::string disk = fuseFolder() + "/disk";
        for (;;) {
            struct stat st {};
            if (::stat(disk.c_str(), &st) == 0 && st.st_size > 0) {
                return true;
            }
            int status = 0;
            if (::waitpid(m_daemon, &status, WNOHANG) == m_daemon) {
                m_daemon = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    std::string m_work;
    std::string m_why;
    pid_t m_daemon = -1;
    bool m_fuseMounted = false;
    std::unique_ptr<LoopDevice> m_loop;
    std::unique_ptr<Mounted> m_mount;
};

// The disk rebuilt at points of a log: look(folder) sees the file system
// mounted at folder, after ext4's own recovery, and gives "" when what it
// sees is right, else what is wrong.
class Replay {
public:
    Replay(const std::string& base, const DiskLog& log, const std::string& work)
        : m_log(log),
          m_image(ReadBytes(base)),
          m_scratch(work + "/replay.img"),
          m_folder(work + "/replay") {
        m_copy = m_image;
        std::ofstream(m_scratch, std::ios::binary) << m_copy;
    }

    // The disk with the writes of records [0, upto), then those of extra (the
    // indices of writes at or after upto, in the order given). "" when it
    // mounts and look is content, else what went wrong.
    std::string at(std::size_t upto, const std::vector<std::size_t>& extra,
                   const std::function<std::string(const std::string&)>& look) {
        for (; m_applied < upto; ++m_applied) {
            apply(m_image, m_log.records[m_applied]);
        }
        if (m_applied > upto) {
            return "the replay goes forward only";
        }
        std::string wanted = m_image;
        for (std::size_t i : extra) {
            apply(wanted, m_log.records[i]);
        }
        if (!writeScratch(wanted)) {
            return "cannot write " + m_scratch;
        }
        std::string verdict;
        {
            LoopDevice loop(m_scratch, false);
            if (!loop.why().empty()) {
                return loop.why();
            }
            Mounted mounted(loop.path(), m_folder, "ext4");
            if (!mounted.mounted()) {
                return "the disk does not mount: " + mounted.why();
            }
            verdict = look(m_folder);
        }
        // The file system as recovered is whole, as ext4 promises at any cut.
        if (verdict.empty() && Run({"e2fsck", "-f", "-n", m_scratch}) != 0) {
            verdict = "e2fsck finds the file system damaged";
        }
        // What the recovery wrote is read back, so that the next point starts
        // from the bytes the copy holds.
        m_copy = ReadBytes(m_scratch);
        ++m_mounts;
        return verdict;
    }
    int mounts() const { return m_mounts; }

private:
    void apply(std::string& image, const Record& r) const {
        if (!r.flush && r.offset + r.length <= image.size()) {
            std::memcpy(image.data() + r.offset, m_log.bytes.data() + r.data, r.length);
        }
    }
    // Only the blocks that differ from what the copy holds.
    bool writeScratch(const std::string& wanted) {
        const int fd = ::open(m_scratch.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0 || m_copy.size() != wanted.size()) {
            return false;
        }
        constexpr std::size_t kBlock = 4096;
        bool ok = true;
        for (std::size_t at = 0; at < wanted.size() && ok; at += kBlock) {
            const std::size_t n = std::min(kBlock, wanted.size() - at);
            if (std::memcmp(wanted.data() + at, m_copy.data() + at, n) != 0) {
                ok = ::pwrite(fd, wanted.data() + at, n, static_cast<off_t>(at)) ==
                     static_cast<ssize_t>(n);
            }
        }
        ::close(fd);
        m_copy = wanted;
        return ok;
    }

    const DiskLog& m_log;
    std::string m_image;  // the base with records [0, m_applied) written
    std::size_t m_applied = 0;
    std::string m_copy;  // what the scratch file holds
    std::string m_scratch;
    std::string m_folder;
    int m_mounts = 0;
};

}  // namespace crashdisk
