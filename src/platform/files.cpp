#include "platform/files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "platform/errors.h"

namespace quip {
namespace {

bool StatOf(const std::string& path, struct stat& st) {
    return ::stat(path.c_str(), &st) == 0;
}

bool NoWriteBits(const struct stat& st) {
    return (st.st_mode & 0222) == 0;
}

std::string FolderForChecks(const std::string& path) {
    std::string folder = FolderOf(path);
    return folder.empty() ? std::string(".") : folder;
}

// ENOENT means a missing file or a missing folder on the way; tell them apart.
int MissingCode(const std::string& path) {
    return IsFolder(FolderForChecks(path)) ? kFileNotFound : kPathNotFound;
}

int CodeFromErrno(int err, const std::string& path) {
    if (err == ENOENT) {
        return MissingCode(path);
    }
    return ErrorCodeFromErrno(err);
}

// A folder that no one may write refuses every entry made, removed or moved in it.
bool FolderRefusesChanges(const std::string& path) {
    struct stat st {};
    return StatOf(FolderForChecks(path), st) && S_ISDIR(st.st_mode) && NoWriteBits(st);
}

int OpenFd(const std::string& path, int flags, int& fd) {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    return fd < 0 ? CodeFromErrno(errno, path) : kOk;
}

// Emulates a file opened without sharing by others: a lock on the open file description.
int Lock(int fd, bool exclusive) {
    if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        return errno == EWOULDBLOCK ? kSharingViolation : ErrorCodeFromErrno(errno);
    }
    return kOk;
}

// Checks that a file may be changed (written, emptied, deleted, replaced).
int WritableCheck(const std::string& path) {
    struct stat st {};
    if (StatOf(path, st)) {
        if (S_ISDIR(st.st_mode)) {
            return kAccessDenied;
        }
        return NoWriteBits(st) ? kAccessDenied : kOk;
    }
    if (errno == ENOENT && !IsFolder(FolderForChecks(path))) {
        return kPathNotFound;
    }
    return FolderRefusesChanges(path) ? kAccessDenied : kOk;
}

int CopyBytes(int from, int to) {
    std::vector<char> buffer(1 << 20);
    for (;;) {
        ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return ErrorCodeFromErrno(errno);
        }
        if (got == 0) {
            return kOk;
        }
        for (ssize_t done = 0; done < got;) {
            ssize_t put = ::write(to, buffer.data() + done, static_cast<size_t>(got - done));
            if (put < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return ErrorCodeFromErrno(errno);
            }
            done += put;
        }
    }
}

// Copies the open file into a new file to, its data on the disk before it returns.
int CopyInto(int fromFd, const std::string& to) {
    int toFd = -1;
    if (int rc = OpenFd(to, O_WRONLY | O_CREAT | O_EXCL, toFd); rc != kOk) {
        return rc;
    }
    ::lseek(fromFd, 0, SEEK_SET);
    int rc = CopyBytes(fromFd, toFd);
    if (rc == kOk && ::fsync(toFd) != 0) {
        rc = ErrorCodeFromErrno(errno);
    }
    if (::close(toFd) != 0 && rc == kOk) {
        rc = ErrorCodeFromErrno(errno);
    }
    if (rc != kOk) {
        ::unlink(to.c_str());
    }
    return rc;
}

int CopyThenDelete(const std::string& from, const std::string& to, int fromFd) {
    if (int rc = CopyInto(fromFd, to); rc != kOk) {
        return rc;
    }
    if (::unlink(from.c_str()) != 0) {
        int err = ErrorCodeFromErrno(errno);
        ::unlink(to.c_str());
        return err;
    }
    return kOk;
}

}  // namespace

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

int File::open(const std::string& path, OpenMode mode) {
    close();
    if (path.empty()) {
        return kFileNotFound;
    }
    int flags = O_RDONLY;
    bool exclusive = true;
    bool truncate = false;
    switch (mode) {
        case OpenMode::Read:
            exclusive = false;
            break;
        case OpenMode::ReadExclusive:
            break;
        case OpenMode::Write:
            flags = O_WRONLY | O_CREAT;
            truncate = true;
            break;
        case OpenMode::CreateExclusive:
            flags = O_RDWR | O_CREAT;
            truncate = true;
            break;
        case OpenMode::Append:
            flags = O_RDWR;
            break;
    }
    if (flags != O_RDONLY) {
        if (int rc = WritableCheck(path); rc != kOk) {
            return rc;
        }
    }
    int fd = -1;
    if (int rc = OpenFd(path, flags, fd); rc != kOk) {
        return rc;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return kAccessDenied;
    }
    if (int rc = Lock(fd, exclusive); rc != kOk) {
        ::close(fd);
        return rc;
    }
    if (truncate && ::ftruncate(fd, 0) != 0) {
        int rc = ErrorCodeFromErrno(errno);
        ::close(fd);
        return rc;
    }
    m_fd = fd;
    return kOk;
}

int File::close() {
    if (m_fd < 0) {
        return kOk;
    }
    int rc = ::close(m_fd) == 0 ? kOk : ErrorCodeFromErrno(errno);
    m_fd = -1;
    return rc;
}

std::int64_t File::read(void* buffer, std::size_t size) {
    for (;;) {
        ssize_t got = ::read(m_fd, buffer, size);
        if (got >= 0) {
            return got;
        }
        if (errno != EINTR) {
            return -ErrorCodeFromErrno(errno);
        }
    }
}

int File::write(const void* data, std::size_t size) {
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t put = ::write(m_fd, at, size);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return ErrorCodeFromErrno(errno);
        }
        at += put;
        size -= static_cast<std::size_t>(put);
    }
    return kOk;
}

std::int64_t File::size() const {
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) {
        return -ErrorCodeFromErrno(errno);
    }
    return st.st_size;
}

int File::seek(std::int64_t offset) {
    return ::lseek(m_fd, offset, SEEK_SET) < 0 ? ErrorCodeFromErrno(errno) : kOk;
}

int File::truncate(std::int64_t offset) {
    return ::ftruncate(m_fd, offset) != 0 ? ErrorCodeFromErrno(errno) : kOk;
}

int File::sync() {
    return ::fsync(m_fd) != 0 ? ErrorCodeFromErrno(errno) : kOk;
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && StatOf(path, st) && !S_ISDIR(st.st_mode);
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return !path.empty() && StatOf(path, st) && S_ISDIR(st.st_mode);
}

bool IsReadOnlyFile(const std::string& path) {
    struct stat st {};
    return StatOf(path, st) && !S_ISDIR(st.st_mode) && NoWriteBits(st);
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    if (StatOf(a, sa) && StatOf(b, sb)) {
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    }
    return false;
}

int DeleteFile(const std::string& path) {
    struct stat st {};
    if (path.empty()) {
        return kFileNotFound;
    }
    if (!StatOf(path, st)) {
        return CodeFromErrno(errno, path);
    }
    if (S_ISDIR(st.st_mode) || NoWriteBits(st) || FolderRefusesChanges(path)) {
        return kAccessDenied;
    }
    // A file that another opening holds cannot be deleted.
    int fd = -1;
    if (OpenFd(path, O_RDONLY, fd) == kOk) {
        int rc = Lock(fd, true);
        if (rc == kOk && ::unlink(path.c_str()) != 0) {
            rc = CodeFromErrno(errno, path);
        }
        ::close(fd);
        return rc;
    }
    return ::unlink(path.c_str()) == 0 ? kOk : CodeFromErrno(errno, path);
}

int MoveFile(const std::string& from, const std::string& to) {
    struct stat st {};
    if (from.empty() || !StatOf(from, st)) {
        return from.empty() ? kFileNotFound : CodeFromErrno(errno, from);
    }
    if (to.empty()) {
        return kPathNotFound;
    }
    if (FolderRefusesChanges(from) || FolderRefusesChanges(to)) {
        return kAccessDenied;
    }
    int fd = -1;
    if (int rc = OpenFd(from, O_RDONLY, fd); rc != kOk) {
        return rc;
    }
    int rc = Lock(fd, true);
    if (rc == kOk) {
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
            if (errno == EXDEV) {
                rc = CopyThenDelete(from, to, fd);
            } else {
                rc = CodeFromErrno(errno, to);
            }
        }
    }
    ::close(fd);
    return rc;
}

int ReplaceFile(const std::string& from, const std::string& to) {
    struct stat st {};
    if (!StatOf(to, st)) {
        return CodeFromErrno(errno, to);
    }
    if (S_ISDIR(st.st_mode) || NoWriteBits(st) || FolderRefusesChanges(to)) {
        return kAccessDenied;
    }
    int fromFd = -1;
    if (int rc = OpenFd(from, O_RDONLY, fromFd); rc != kOk) {
        return rc;
    }
    int toFd = -1;
    if (int rc = OpenFd(to, O_RDONLY, toFd); rc != kOk) {
        ::close(fromFd);
        return rc;
    }
    // Both files are held for the program alone while they change places.
    int rc = Lock(fromFd, true);
    if (rc == kOk) {
        rc = Lock(toFd, true);
    }
    if (rc == kOk && ::fsync(fromFd) != 0) {
        rc = ErrorCodeFromErrno(errno);
    }
    if (rc == kOk && ::rename(from.c_str(), to.c_str()) != 0) {
        if (errno == EXDEV) {
            // The copy takes the name only once it is complete; the source goes last.
            const std::string beside = to + ".$$$";
            ::unlink(beside.c_str());
            rc = CopyInto(fromFd, beside);
            if (rc == kOk && ::rename(beside.c_str(), to.c_str()) != 0) {
                rc = CodeFromErrno(errno, to);
                ::unlink(beside.c_str());
            }
            if (rc == kOk) {
                ::unlink(from.c_str());
            }
        } else {
            rc = CodeFromErrno(errno, to);
        }
    }
    ::close(toFd);
    ::close(fromFd);
    return rc;
}

int CreateEmptyFile(const std::string& path) {
    if (int rc = WritableCheck(path); rc != kOk) {
        return rc;
    }
    int fd = -1;
    if (int rc = OpenFd(path, O_WRONLY | O_CREAT | O_EXCL, fd); rc != kOk) {
        return rc;
    }
    return ::close(fd) == 0 ? kOk : ErrorCodeFromErrno(errno);
}

FolderLock::~FolderLock() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

int FolderLock::acquire(const std::string& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return kOk;  // nothing to hold; the operation's own file errors tell the rest
    }
    if (int rc = Lock(fd, true); rc != kOk) {
        ::close(fd);
        return rc;
    }
    m_fd = fd;
    return kOk;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string out(folder);
    if (out.empty() || out.back() != '/') {
        out += '/';
    }
    out += name;
    return out;
}

std::string FolderOf(std::string_view path) {
    auto slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        return {};
    }
    return std::string(path.substr(0, slash == 0 ? 1 : slash));
}

std::string FileNameOf(std::string_view path) {
    auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string AbsolutePath(std::string_view path) {
    if (!path.empty() && path.front() == '/') {
        return std::string(path);
    }
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr) {
        return std::string(path);
    }
    return JoinPath(cwd, path);
}

std::string ExecutableFolder() {
    char exe[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) {
        return AbsolutePath(".");
    }
    return FolderOf(std::string_view(exe, static_cast<size_t>(n)));
}

}  // namespace quip
