// SPDX-License-Identifier: GPL-3.0-or-later
// A disk that writes down what is done to it, for the crash-point replay
// (crash_disk.h): a FUSE file system of one file, "disk", whose bytes are those
// of the image file given. A loop device on it hands every block write and
// every flush of the file system above to this process, one at a time (it
// serves one request after another), and each is appended to the log in the
// order served:
//   'W' offset (8 bytes) length (4 bytes) the bytes   a write
//   'F'                                               a flush (fsync of the disk)
// A range the loop device discards or zeroes is logged as a write of zeros.
// The log is written straight to its file (no buffer), so once a request is
// answered its record is in the log.
//
//   logging_disk MOUNTPOINT IMAGE LOG
//
// It runs in the foreground until MOUNTPOINT is unmounted.

#define FUSE_USE_VERSION 31

#include <fcntl.h>
#include <fuse.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kName = "disk";

int g_image = -1;
int g_log = -1;
off_t g_size = 0;

bool PutAll(int fd, const void* data, std::size_t size) {
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t put = ::write(fd, at, size);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        at += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

// One record, written in one call.
bool LogWrite(off_t offset, const char* data, std::size_t size) {
    char head[13];
    head[0] = 'W';
    const auto at = static_cast<std::uint64_t>(offset);
    const auto length = static_cast<std::uint32_t>(size);
    std::memcpy(head + 1, &at, 8);
    std::memcpy(head + 9, &length, 4);
    iovec parts[2] = {{head, sizeof head}, {const_cast<char*>(data), size}};
    ssize_t put = ::writev(g_log, parts, 2);
    if (put < 0) {
        return false;
    }
    // A short write: the rest after it.
    const auto whole = static_cast<ssize_t>(sizeof head + size);
    if (put < static_cast<ssize_t>(sizeof head)) {
        if (!PutAll(g_log, head + put, sizeof head - static_cast<std::size_t>(put))) {
            return false;
        }
        put = sizeof head;
    }
    return put == whole || PutAll(g_log, data + (put - static_cast<ssize_t>(sizeof head)),
                                  static_cast<std::size_t>(whole - put));
}

bool IsDisk(const char* path) {
    return path[0] == '/' && std::strcmp(path + 1, kName) == 0;
}

int GetAttr(const char* path, struct stat* st, fuse_file_info*) {
    std::memset(st, 0, sizeof *st);
    if (std::strcmp(path, "/") == 0) {
        st->st_mode = S_IFDIR | 0755;
        st->st_nlink = 2;
        return 0;
    }
    if (!IsDisk(path)) {
        return -ENOENT;
    }
    st->st_mode = S_IFREG | 0600;
    st->st_nlink = 1;
    st->st_size = g_size;
    return 0;
}

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
            fuse_readdir_flags) {
    if (std::strcmp(path, "/") != 0) {
        return -ENOENT;
    }
    fill(buffer, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    fill(buffer, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    fill(buffer, kName, nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    return 0;
}

int Open(const char* path, fuse_file_info*) {
    return IsDisk(path) ? 0 : -ENOENT;
}

int Read(const char*, char* buffer, std::size_t size, off_t offset, fuse_file_info*) {
    const ssize_t got = ::pread(g_image, buffer, size, offset);
    return got < 0 ? -errno : static_cast<int>(got);
}

int Write(const char*, const char* data, std::size_t size, off_t offset, fuse_file_info*) {
    if (offset < 0 || offset + static_cast<off_t>(size) > g_size) {
        return -ENOSPC;
    }
    if (!LogWrite(offset, data, size)) {
        return -EIO;
    }
    std::size_t done = 0;
    while (done < size) {
        const ssize_t put =
            ::pwrite(g_image, data + done, size - done, offset + static_cast<off_t>(done));
        if (put <= 0) {
            return -EIO;
        }
        done += static_cast<std::size_t>(put);
    }
    return static_cast<int>(size);
}

int Fsync(const char*, int, fuse_file_info*) {
    return PutAll(g_log, "F", 1) ? 0 : -EIO;
}

// A discarded or zeroed range reads as zeros afterwards.
int Fallocate(const char*, int mode, off_t offset, off_t length, fuse_file_info*) {
    if ((mode & (FALLOC_FL_PUNCH_HOLE | FALLOC_FL_ZERO_RANGE)) == 0 || offset < 0 ||
        offset + length > g_size) {
        return -EOPNOTSUPP;
    }
    const std::vector<char> zeros(static_cast<std::size_t>(length), '\0');
    return Write(nullptr, zeros.data(), zeros.size(), offset, nullptr) < 0 ? -EIO : 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: logging_disk MOUNTPOINT IMAGE LOG\n");
        return 2;
    }
    g_image = ::open(argv[2], O_RDWR | O_CLOEXEC);
    g_log = ::open(argv[3], O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    struct stat st {};
    if (g_image < 0 || g_log < 0 || ::fstat(g_image, &st) != 0) {
        std::perror("logging_disk");
        return 1;
    }
    g_size = st.st_size;

    fuse_operations ops{};
    ops.getattr = GetAttr;
    ops.readdir = ReadDir;
    ops.open = Open;
    ops.read = Read;
    ops.write = Write;
    ops.fsync = Fsync;
    ops.fallocate = Fallocate;
    // In the foreground, one request at a time: the log's order is the order served.
    std::string program = argv[0];
    std::string foreground = "-f";
    std::string single = "-s";
    std::string mountpoint = argv[1];
    char* args[] = {program.data(), foreground.data(), single.data(), mountpoint.data(), nullptr};
    return fuse_main(4, args, &ops, nullptr);
}
