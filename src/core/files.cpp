// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/files.h"

#include <acl/libacl.h>
#include <attr/libattr.h>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/acl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "core/errors.h"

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

// What kind of entry may be opened, replaced or deleted as a file.
int KindCode(const struct stat& st) {
    if (S_ISDIR(st.st_mode)) {
        return kAccessDenied;
    }
    return S_ISREG(st.st_mode) ? kOk : kNotRegularFile;
}

// A folder that no one may write refuses every entry made, removed or moved in it.
bool FolderRefusesChanges(const std::string& path) {
    struct stat st {};
    return StatOf(FolderForChecks(path), st) && S_ISDIR(st.st_mode) && NoWriteBits(st);
}

// Opens without ever waiting (a FIFO, a device), then refuses anything that
// is not a regular file before a byte is read, written or cut.
// The size it has once open goes to size, when asked for.
int OpenFd(const std::string& path, int flags, File& file, off_t* size = nullptr) {
    file.adopt(::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666));
    const int fd = file.fd();
    if (fd < 0) {
        return CodeFromErrno(errno, path);
    }
    struct stat st {};
    int rc = ::fstat(fd, &st) == 0 ? KindCode(st) : ErrorCodeFromErrno(errno);
    if (size != nullptr) {
        *size = st.st_size;
    }
    // The flag changes nothing for a regular file, only what else would open.
    if (rc == kOk && !S_ISREG(st.st_mode) &&
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        rc = ErrorCodeFromErrno(errno);
    }
    if (rc != kOk) {
        file.close();
    }
    return rc;
}

// Opens a name as it stands, never following a link and never waiting: for
// the program's own files, which are looked at and removed.
void OpenNoFollow(const std::string& path, File& file) {
    file.adopt(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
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
        if (int rc = KindCode(st); rc != kOk) {
            return rc;
        }
        return NoWriteBits(st) ? kAccessDenied : kOk;
    }
    if (errno != ENOENT) {
        return FolderRefusesChanges(path) ? kAccessDenied : kOk;
    }
    // A new file: its folder must be there and take it (one look at the folder).
    struct stat folder {};
    if (!StatOf(FolderForChecks(path), folder) || !S_ISDIR(folder.st_mode)) {
        return kPathNotFound;
    }
    return NoWriteBits(folder) ? kAccessDenied : kOk;
}

int CopyBytes(int from, int to) {
    std::vector<char> buffer(1 << 20);
    for (;;) {
        ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return ReadErrorCodeFromErrno(errno);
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

FileStamp StampFrom(const struct stat& st) {
    FileStamp stamp;
    stamp.device = static_cast<std::uint64_t>(st.st_dev);
    stamp.inode = static_cast<std::uint64_t>(st.st_ino);
    stamp.size = static_cast<std::int64_t>(st.st_size);
    stamp.changedNs =
        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.statusChangedNs =
        static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return stamp;
}

// Copies the open file into a file that replaces `to` in one rename once it is
// complete and on disk, when to is still the version expected.
int CopyIntoPlace(int fromFd, const std::string& to, const std::optional<FileStamp>& expected) {
    struct stat st {};
    if (::fstat(fromFd, &st) != 0) {
        return ErrorCodeFromErrno(errno);
    }
    NewFileBeside copy;
    if (int rc = copy.create(to); rc != kOk) {
        return rc;
    }
    copy.setModeForNew(st.st_mode & 07777);
    if (::lseek(fromFd, 0, SEEK_SET) < 0) {
        return ErrorCodeFromErrno(errno);
    }
    if (int rc = CopyBytes(fromFd, copy.file().fd()); rc != kOk) {
        return rc;
    }
    return copy.commit(expected);
}

// The first part of the names of the new files made beside target.
std::string NewFilePrefix(const std::string& target) {
    // Room for the rest of the name inside the file system's 255 bytes.
    constexpr std::size_t kNameRoom = 200;
    // Appended, not "." + a temporary: GCC 12 warns of that falsely at -O3 (-Wrestrict).
    return std::string(".").append(FileNameOf(target), 0, kNameRoom).append(".quipmill-");
}
constexpr std::size_t kUniquePart = 6;  // the Xs of mkostemps

mode_t DefaultNewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Gives the open file fd what the file open as fromFd carries: its owner and
// group (only where the process may: root, or a group of its own), its mode
// (after them, as a change of owner clears the set-user and set-group bits),
// its access ACL (whose mask the mode's group bits stand for) and its
// extended attributes. Gives kOk or the error code of an ACL or attribute
// that could not be copied: a file that would lose them is not put in place.
int TakeLookOf(int fd, int fromFd) {
    struct stat st {};
    if (::fstat(fromFd, &st) != 0) {
        return ErrorCodeFromErrno(errno);
    }
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
        [[maybe_unused]] int ignored = ::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
    }
    if (::fchmod(fd, st.st_mode & 07777) != 0) {
        return ErrorCodeFromErrno(errno);
    }
    // Only an ACL beyond the mode is copied; the mode alone stands for the rest.
    if (::acl_extended_fd(fromFd) == 1) {
        acl_t acl = ::acl_get_fd(fromFd);
        if (acl == nullptr) {
            return ErrorCodeFromErrno(errno);
        }
        const int set = ::acl_set_fd(fd, acl);
        const int err = errno;
        ::acl_free(acl);
        if (set != 0) {
            return ErrorCodeFromErrno(err);
        }
    }
    // The default check leaves out the ACLs (copied above) and the names a
    // copy must not carry (the system's own, as cp --preserve=all does).
    if (::attr_copy_fd(nullptr, fromFd, nullptr, fd, nullptr, nullptr) != 0) {
        return ErrorCodeFromErrno(errno);
    }
    return kOk;
}

// Watches one file for changes by anyone: its content written or cut, its
// times or mode set, its last name removed. The file's own moves are not
// changes. Where the system gives no watch (its limits reached), the stamps
// alone tell.
class ChangeWatch {
public:
    explicit ChangeWatch(const std::string& path)
        : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (m_fd >= 0 && ::inotify_add_watch(m_fd, path.c_str(), kChanges) < 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~ChangeWatch() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    ChangeWatch(const ChangeWatch&) = delete;
    ChangeWatch& operator=(const ChangeWatch&) = delete;

    // True when a change was seen since the watch began (or the queue
    // overflowed); with contentOnly, only a write or a cut of the content
    // counts (the other changes are then those of the program's own rename).
    bool changed(bool contentOnly = false) {
        const std::uint32_t counted = contentOnly ? IN_MODIFY : kChanges;
        alignas(inotify_event) char events[4096];
        while (m_fd >= 0 && !m_changed) {
            const ssize_t got = ::read(m_fd, events, sizeof events);
            if (got <= 0) {
                break;
            }
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                m_changed = m_changed || (event->mask & (counted | IN_Q_OVERFLOW)) != 0;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return m_changed;
    }

private:
    static constexpr std::uint32_t kChanges = IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF;
    int m_fd;
    bool m_changed = false;
};

// The version a name reaches now, the name itself not followed.
FileStamp StampOfName(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? StampFrom(st) : FileStamp{};
}

// Whether the file that came out of an exchange is the version expected:
// the same file, its size and its modification time, and no change seen by
// the watch. Its change time is no help here, as the exchange itself sets it.
bool CameOutAsExpected(const std::string& at, const File& held, const FileStamp& expected,
                       ChangeWatch& watch) {
    const FileStamp out = StampOfName(at);
    const FileStamp now = held.stamp();
    return out.device == expected.device && out.inode == expected.inode &&
           now.device == expected.device && now.inode == expected.inode &&
           now.size == expected.size && now.changedNs == expected.changedNs && !watch.changed();
}

CommitSeam g_commitSeam = nullptr;

int AtMoment(CommitMoment moment, const std::string& target) {
    return g_commitSeam != nullptr ? g_commitSeam(moment, target) : 0;
}

// Exchanges the names of two files (after the seam's turn, if one is set).
int ExchangeNames(const std::string& a, const std::string& b) {
    if (const int refused = AtMoment(CommitMoment::BeforeExchange, b); refused != 0) {
        errno = refused;
        return -1;
    }
    return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
}

// The last steps of putting a complete file (open as fd, named from) in the
// place of to: its data on disk, to still the version expected (when given),
// the names changed in one step (never over an existing file unless replace),
// the folder flushed. old, when open, holds the file that stands at to.
//
// Over an expected version the names are exchanged, not renamed: the file
// that stood at to comes out at from, still whole, and is looked at again.
// A write by another program between the check and the exchange, or while
// the exchange was made, shows there; the names are then exchanged back, so
// the other program's version is at to again, and kChangedMeanwhile tells.
// Where the file system knows no exchange, the check and a rename follow
// each other, and a change seen after the rename is copied back into place.
int MoveIntoPlace(int fd, const std::string& from, const std::string& to,
                  const std::optional<FileStamp>& expected, bool replace, File& old) {
    if (::fsync(fd) != 0) {
        return ErrorCodeFromErrno(errno);
    }
    const std::string folder = FolderForChecks(to);
    auto done = [&folder](int rc) {
        if (rc == kOk || rc == kChangedMeanwhile) {
            SyncFolder(folder);
        }
        return rc;
    };
    const bool mustBeMissing = expected && !expected->exists();
    if (!replace || mustBeMissing) {
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
            return done(kOk);
        }
        if (errno == EEXIST) {
            return mustBeMissing ? kChangedMeanwhile : kFileExists;
        }
        if (errno != EINVAL || !mustBeMissing) {
            return CodeFromErrno(errno, to);
        }
        // A file system without RENAME_NOREPLACE: a look, then the rename.
        if (StampOf(to).exists()) {
            return kChangedMeanwhile;
        }
        return ::rename(from.c_str(), to.c_str()) == 0 ? done(kOk) : CodeFromErrno(errno, to);
    }
    if (!expected) {
        return ::rename(from.c_str(), to.c_str()) == 0 ? done(kOk) : CodeFromErrno(errno, to);
    }
    if (old.fd() < 0) {
        // The file at to could not be held (no read access): the check and the rename.
        if (StampOf(to) != *expected) {
            return kChangedMeanwhile;
        }
        return ::rename(from.c_str(), to.c_str()) == 0 ? done(kOk) : CodeFromErrno(errno, to);
    }
    ChangeWatch watch(to);
    if (old.stamp() != *expected || StampOf(to) != *expected) {
        return kChangedMeanwhile;
    }
    if (ExchangeNames(from, to) == 0) {
        AtMoment(CommitMoment::AfterExchange, to);
        if (CameOutAsExpected(from, old, *expected, watch)) {
            ::unlink(from.c_str());  // the replaced file
            return done(kOk);
        }
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) != 0) {
            // The other program's version goes back over the new file.
            [[maybe_unused]] int ignored = ::rename(from.c_str(), to.c_str());
        }
        return done(kChangedMeanwhile);
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        return CodeFromErrno(errno, to);
    }
    if (watch.changed() || StampOf(to) != *expected) {
        return kChangedMeanwhile;
    }
    if (::rename(from.c_str(), to.c_str()) != 0) {
        return CodeFromErrno(errno, to);
    }
    AtMoment(CommitMoment::AfterExchange, to);
    // The replaced file is still held: a change made to it meanwhile goes
    // back under the name, as a copy.
    const FileStamp now = old.stamp();
    if (watch.changed(true) || now.size != expected->size || now.changedNs != expected->changedNs) {
        CopyIntoPlace(old.fd(), to, std::nullopt);
        return done(kChangedMeanwhile);
    }
    return done(kOk);
}

}  // namespace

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
        case OpenMode::CreateNew:
            flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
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
    off_t size = 0;
    if (int rc = OpenFd(path, flags, *this, &size); rc != kOk) {
        return rc;
    }
    int rc = Lock(m_fd, exclusive);
    // An empty file is left as it is: on ext4 emptying a file, even an empty
    // one, makes its closing write its data out at once (the guard for files
    // rewritten in place), which for a new file only costs time.
    if (rc == kOk && truncate && size != 0 && ::ftruncate(m_fd, 0) != 0) {
        rc = ErrorCodeFromErrno(errno);
    }
    if (rc != kOk) {
        close();
    }
    return rc;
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
            return -ReadErrorCodeFromErrno(errno);
        }
    }
}

std::int64_t File::copyInto(File& to, std::size_t size) {
    for (;;) {
        const ssize_t copied = ::copy_file_range(m_fd, nullptr, to.m_fd, nullptr, size, 0);
        if (copied >= 0) {
            return copied;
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

unsigned File::mode() const {
    struct stat st {};
    return ::fstat(m_fd, &st) == 0 ? static_cast<unsigned>(st.st_mode & 07777) : 0600;
}

FileStamp File::stamp() const {
    struct stat st {};
    return ::fstat(m_fd, &st) == 0 ? StampFrom(st) : FileStamp{};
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

FileStamp StampOf(const std::string& path) {
    struct stat st {};
    return !path.empty() && StatOf(path, st) ? StampFrom(st) : FileStamp{};
}

int RegularFileCheck(const std::string& path) {
    struct stat st {};
    return StatOf(path, st) ? KindCode(st) : kOk;
}

bool IsDanglingLink(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) &&
           !StatOf(path, st);
}

std::string ResolvePath(const std::string& path) {
    if (path.empty()) {
        return path;
    }
    std::string at = AbsolutePath(path);
    // A chain of links, each step read by hand, so that a link whose file is
    // missing still gives the name it points to. 40 steps, as the kernel allows.
    for (int step = 0; step < 40; ++step) {
        if (char* real = ::realpath(at.c_str(), nullptr)) {
            std::string out(real);
            ::free(real);
            return out;
        }
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            break;
        }
        std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) +
                                 1);
        const ssize_t n = ::readlink(at.c_str(), target.data(), target.size() - 1);
        if (n <= 0) {
            break;
        }
        std::string next(target.data(), static_cast<std::size_t>(n));
        at = next.front() == '/' ? next : JoinPath(FolderOf(at), next);
    }
    // A missing file: its folder resolved, its own name kept.
    const std::string folder = FolderOf(at);
    if (char* real = ::realpath(folder.empty() ? "." : folder.c_str(), nullptr)) {
        std::string out = JoinPath(real, FileNameOf(at));
        ::free(real);
        return out;
    }
    return at;
}

int HoldToReplace(const std::string& path, File& held) {
    struct stat st {};
    if (path.empty()) {
        return kFileNotFound;
    }
    if (!StatOf(path, st)) {
        return CodeFromErrno(errno, path);
    }
    if (int rc = KindCode(st); rc != kOk) {
        return rc;
    }
    if (NoWriteBits(st) || FolderRefusesChanges(path)) {
        return kAccessDenied;
    }
    // A file that another opening holds cannot be deleted or replaced.
    if (OpenFd(path, O_RDONLY, held) == kOk) {
        if (int rc = Lock(held.fd(), true); rc != kOk) {
            held.close();
            return rc;
        }
    }
    return kOk;
}

int FolderWritableCheck(const std::string& path) {
    if (FolderRefusesChanges(path)) {
        return kAccessDenied;
    }
    const std::string folder = FolderForChecks(path);
    return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0
               ? kOk
               : CodeFromErrno(errno, folder);
}

int CopyPermissions(const std::string& from, const std::string& path) {
    struct stat st {};
    if (!StatOf(from, st)) {
        return CodeFromErrno(errno, from);
    }
    return ::chmod(path.c_str(), st.st_mode & 0777) == 0 ? kOk : CodeFromErrno(errno, path);
}

std::uint64_t OtherNamesOf(const std::string& path) {
    struct stat st {};
    return StatOf(path, st) && st.st_nlink > 1 ? static_cast<std::uint64_t>(st.st_nlink - 1) : 0;
}

int DeleteFile(const std::string& path) {
    File held;
    if (int rc = HoldToReplace(path, held); rc != kOk) {
        return rc;
    }
    return ::unlink(path.c_str()) == 0 ? kOk : CodeFromErrno(errno, path);
}

int ReplaceFile(const std::string& from, const std::string& to,
                const std::optional<FileStamp>& expected) {
    struct stat st {};
    if (!StatOf(to, st)) {
        const int rc = CodeFromErrno(errno, to);
        return expected && expected->exists() && rc == kFileNotFound ? kChangedMeanwhile : rc;
    }
    if (int rc = KindCode(st); rc != kOk) {
        return rc;
    }
    if (NoWriteBits(st) || FolderRefusesChanges(to)) {
        return kAccessDenied;
    }
    File source;
    if (int rc = OpenFd(from, O_RDONLY, source); rc != kOk) {
        return rc;
    }
    File target;
    if (int rc = OpenFd(to, O_RDONLY, target); rc != kOk) {
        return rc;
    }
    const int fromFd = source.fd();
    // Both files are held for the program alone while they change places.
    int rc = Lock(fromFd, true);
    if (rc == kOk) {
        rc = Lock(target.fd(), true);
    }
    if (rc != kOk) {
        return rc;
    }
    struct stat folder {};
    struct stat sourceSt {};
    const bool sameFileSystem = StatOf(FolderForChecks(to), folder) &&
                                ::fstat(fromFd, &sourceSt) == 0 && sourceSt.st_dev == folder.st_dev;
    if (!sameFileSystem) {
        // The copy takes the name only once it is complete; the source goes last.
        rc = CopyIntoPlace(fromFd, to, expected ? expected : StampFrom(st));
        if (rc == kOk) {
            ::unlink(from.c_str());
        }
        return rc;
    }
    if (int looked = TakeLookOf(fromFd, target.fd()); looked != kOk) {
        return looked;
    }
    return MoveIntoPlace(fromFd, from, to, expected, true, target);
}

int WriteNewFile(const std::string& to, std::string_view bytes, unsigned mode) {
    if (to.empty()) {
        return kPathNotFound;
    }
    NewFileBeside file;
    if (int rc = file.create(to); rc != kOk) {
        return rc;
    }
    file.setModeForNew(mode);
    if (int rc = file.file().write(bytes.data(), bytes.size()); rc != kOk) {
        return rc;
    }
    return file.commitNew();
}

int CreateEmptyFile(const std::string& path) {
    if (int rc = WritableCheck(path); rc != kOk) {
        return rc;
    }
    File made;
    if (int rc = OpenFd(path, O_WRONLY | O_CREAT | O_EXCL, made); rc != kOk) {
        return rc;
    }
    return made.close();
}

NewFileBeside::~NewFileBeside() {
    if (!m_path.empty()) {
        // Only the file made here: after an exchange of names that could not
        // be undone, another program's version stands at this name.
        const FileStamp made = m_file.stamp();
        const FileStamp named = StampOfName(m_path);
        m_file.close();
        if (made.device == named.device && made.inode == named.inode) {
            ::unlink(m_path.c_str());
        }
    }
}

int NewFileBeside::create(const std::string& target, const std::string& suffix) {
    m_target = target;
    if (FolderRefusesChanges(target)) {
        return kAccessDenied;
    }
    std::string name = JoinPath(FolderForChecks(target), NewFilePrefix(target)) +
                       std::string(kUniquePart, 'X') + suffix;
    // An exclusive create under a name made new: never an existing file, never through a link.
    const int fd = ::mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd < 0) {
        return CodeFromErrno(errno, target);
    }
    m_path = name;
    // Held while it lives, so that another run's clean-up leaves it alone.
    ::flock(fd, LOCK_EX | LOCK_NB);
    m_file.adopt(fd);
    return kOk;
}

int NewFileBeside::commit(const std::optional<FileStamp>& expected) {
    return finish(expected, true);
}

int NewFileBeside::commitNew() {
    return finish(std::nullopt, false);
}

int NewFileBeside::finish(const std::optional<FileStamp>& expected, bool replace) {
    const int fd = m_file.fd();
    struct stat st {};
    int rc = kOk;
    // The file that stands at the name, held from before the check until the
    // names have changed.
    File old;
    if (StatOf(m_target, st)) {
        rc = KindCode(st);
        if (rc == kOk && FolderRefusesChanges(m_target)) {
            rc = kAccessDenied;
        }
        if (rc == kOk && replace) {
            OpenFd(m_target, O_RDONLY, old);
            // Held against another run's clean-up, where the name would be a leftover's.
            if (old.fd() >= 0) {
                ::flock(old.fd(), LOCK_SH | LOCK_NB);
            }
            if (!m_ownLook) {
                if (old.fd() >= 0) {
                    rc = TakeLookOf(fd, old.fd());
                } else {
                    ::fchmod(fd, st.st_mode & 07777);
                }
            }
        }
    } else if (!m_ownLook) {
        ::fchmod(fd, m_modeForNew ? static_cast<mode_t>(*m_modeForNew) : DefaultNewFileMode());
    }
    if (rc == kOk) {
        rc = MoveIntoPlace(fd, m_path, m_target, expected, replace, old);
    }
    if (rc != kOk) {
        return rc;  // the destructor removes the new file
    }
    m_placed = m_file.stamp();
    m_path.clear();
    m_file.close();
    return kOk;
}

int NewFileBeside::takeLookOf(const std::string& source, bool times) {
    File from;
    if (int rc = OpenFd(source, O_RDONLY, from); rc != kOk) {
        return rc;
    }
    if (int rc = TakeLookOf(m_file.fd(), from.fd()); rc != kOk) {
        return rc;
    }
    m_ownLook = true;
    if (times) {
        struct stat st {};
        if (::fstat(from.fd(), &st) != 0) {
            return ErrorCodeFromErrno(errno);
        }
        const struct timespec kept[2] = {st.st_atim, st.st_mtim};
        if (::futimens(m_file.fd(), kept) != 0) {
            return ErrorCodeFromErrno(errno);
        }
    }
    return kOk;
}

std::vector<std::string> LeftoversBeside(const std::string& target, const std::string& suffix) {
    std::vector<std::string> found;
    const std::string folder = FolderForChecks(target);
    const std::string prefix = NewFilePrefix(target);
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return found;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.size() != prefix.size() + kUniquePart + suffix.size() ||
            name.substr(0, prefix.size()) != prefix ||
            name.substr(name.size() - suffix.size()) != suffix) {
            continue;
        }
        const std::string path = JoinPath(folder, name);
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
            continue;
        }
        // A file still held belongs to a run that is alive.
        File left;
        OpenNoFollow(path, left);
        if (left.fd() >= 0 && Lock(left.fd(), true) == kOk) {
            found.push_back(path);
        }
    }
    ::closedir(dir);
    return found;
}

void RemoveLeftovers(const std::string& target) {
    for (const std::string& path : LeftoversBeside(target)) {
        ::unlink(path.c_str());
    }
}

int RemoveName(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return errno == ENOENT ? kOk : CodeFromErrno(errno, path);
    }
    if (FolderRefusesChanges(path)) {
        return kAccessDenied;
    }
    if (S_ISLNK(st.st_mode)) {
        return ::unlink(path.c_str()) == 0 || errno == ENOENT ? kOk : CodeFromErrno(errno, path);
    }
    if (int rc = KindCode(st); rc != kOk) {
        return rc;
    }
    // A file that another opening holds is in use, not left over.
    File held;
    OpenNoFollow(path, held);
    if (held.fd() < 0) {
        return CodeFromErrno(errno, path);
    }
    if (int rc = Lock(held.fd(), true); rc != kOk) {
        return rc;
    }
    return ::unlink(path.c_str()) == 0 || errno == ENOENT ? kOk : CodeFromErrno(errno, path);
}

void SetCommitSeam(CommitSeam seam) {
    g_commitSeam = seam;
}

bool FolderTakesChanges(const std::string& path) {
    return !FolderRefusesChanges(path);
}

void RequireRegularFile(const std::string& path) {
    if (!path.empty() && RegularFileCheck(path) == kNotRegularFile) {
        throw QuipError(path + " is not a regular file");
    }
}

namespace {

void OpenFolder(const std::string& folder, File& file) {
    file.adopt(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

}  // namespace

void SyncFolder(const std::string& folder) {
    File opened;
    OpenFolder(folder, opened);
    if (opened.fd() >= 0) {
        opened.sync();
    }
}

int FolderLock::acquire(const std::string& folder) {
    OpenFolder(folder, m_folder);
    if (m_folder.fd() < 0) {
        return kOk;  // nothing to hold; the operation's own file errors tell the rest
    }
    const int rc = Lock(m_folder.fd(), true);
    if (rc != kOk) {
        m_folder.close();
    }
    return rc;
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

std::string ExecutablePath() {
    char exe[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    return n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string();
}

std::string ExecutableFolder() {
    const std::string exe = ExecutablePath();
    return exe.empty() ? AbsolutePath(".") : FolderOf(exe);
}

}  // namespace quip
