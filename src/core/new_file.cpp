// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/new_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <random>
#include <vector>

#include "core/change_watch.h"
#include "core/errors.h"
#include "core/file.h"
#include "core/file_checks.h"
#include "core/file_look.h"
#include "core/file_queries.h"
#include "core/folders.h"
#include "core/other_openers.h"
#include "core/paths.h"

namespace quip {
namespace {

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

// Copies the open file into a file that replaces `to` in one rename once it is
// complete and on disk, when to is still the version expected.
int CopyIntoPlace(int fromFd, const std::string& to, const std::optional<FileStamp>& expected,
                  std::optional<std::uint64_t> content = std::nullopt) {
    struct stat st {};
    if (::fstat(fromFd, &st) != 0) {
        return ErrorCodeFromErrno(errno);
    }
    NewFileBeside copy;
    if (int rc = copy.create(to); rc != kOk) {
        return rc;
    }
    copy.setModeForNew(st.st_mode & 07777);
    if (content) {
        copy.expectContent(*content);
    }
    // ReplaceFile's copy across file systems: the de-dupe's result over the tagline file.
    copy.watchOpeners();
    if (::lseek(fromFd, 0, SEEK_SET) < 0) {
        return ErrorCodeFromErrno(errno);
    }
    if (int rc = CopyBytes(fromFd, copy.file().fd()); rc != kOk) {
        return rc;
    }
    return copy.commit(expected);
}

mode_t DefaultNewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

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

// Gives the held file a second name beside to, of the pattern of the new
// files (so that a run killed before it goes is tidied by TidyLeftovers), and
// that name in name. Where the file system makes no links, name stays empty
// and kOk is given. kChangedMeanwhile when to no longer names the held file.
int LinkHeldBeside(const File& held, const std::string& to, const FileStamp& expected,
                   std::string& name) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    const std::string proc = "/proc/self/fd/" + std::to_string(held.fd());
    const std::string start = JoinPath(FolderForChecks(to), NewFilePrefix(to));
    for (int tries = 0; tries < 100; ++tries) {
        std::string candidate = start;
        for (std::size_t i = 0; i < kUniquePart; ++i) {
            candidate += kLetters[random() % (sizeof kLetters - 1)];
        }
        candidate += ".tmp";
        // By the held file itself where the system lets a link be made so,
        // else by the name, looked at after.
        int linked =
            ::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW);
        if (linked != 0 && errno != EEXIST) {
            linked = ::link(to.c_str(), candidate.c_str());
        }
        if (linked == 0) {
            const FileStamp got = StampOfName(candidate);
            if (got.device != expected.device || got.inode != expected.inode) {
                ::unlink(candidate.c_str());
                return kChangedMeanwhile;
            }
            name = candidate;
            return kOk;
        }
        if (errno != EEXIST) {
            return kOk;  // no links here: the file's bytes are copied if it changes
        }
    }
    return kOk;
}

// Copies the open file into a new file beside to under a name the user sees
// (KeepNameBeside's), for a file system that makes no links. Gives the name
// in kept, or leaves it empty.
void KeepCopyBeside(int fromFd, const std::string& to, std::string& kept) {
    struct stat st {};
    NewFileBeside copy;
    if (::fstat(fromFd, &st) != 0 || copy.create(to) != kOk || ::lseek(fromFd, 0, SEEK_SET) < 0 ||
        CopyBytes(fromFd, copy.file().fd()) != kOk ||
        ::fchmod(copy.file().fd(), st.st_mode & 07777) != 0 || copy.file().sync() != kOk) {
        return;
    }
    std::string name = copy.path();
    if (KeepNameBeside(name, to, "other") == kOk) {
        kept = name;  // no longer the new file's name, so its object leaves it
    }
}

// Without a watch, a write that kept the size and the times shows only in
// the content: the held file must still hold the bytes expected.
bool HoldsExpectedContent(const File& held, std::optional<std::uint64_t> content,
                          const ChangeWatch& watch) {
    return watch.active() || !content || HashOfFile(held.fd()) == content;
}

// A program waited to open the held file for writing while the lease held
// it: once the lease ends it has the file open, and is named where it can be
// seen (it may also have closed the file again at once).
int WriterWaited(OpenersWatch& openers, const File& held) {
    openers.end();
    for (int look = 0; look < 20; ++look) {
        if (std::optional<Opener> writer = OtherWriterOf(held.fd())) {
            SetLastWriterMet(std::move(writer));
            break;
        }
        ::usleep(5000);
    }
    return kOpenElsewhere;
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
// each other, the replaced file holding a second name meanwhile; a change
// seen after the rename leaves the new file at to and the replaced one under
// a name of its own beside it, given in keptBeside.
//
// Another program's openings of the held file are kept in view from before
// the check until the names have changed (OpenersWatch): one that has it open
// for writing, or opens it for writing meanwhile, would write into the file
// that comes out, so nothing is replaced (the names are exchanged back) and
// kOpenElsewhere tells. The lease that keeps them waiting ends right after
// the exchange, before the file that came out is looked at again.
int MoveIntoPlace(int fd, const std::string& from, const std::string& to,
                  const std::optional<FileStamp>& expected, bool replace, File& old,
                  std::optional<std::uint64_t> content, std::string& keptBeside,
                  bool watchOpeners) {
    if (::fsync(fd) != 0) {
        return ErrorCodeFromErrno(errno);
    }
    const std::string folder = FolderForChecks(to);
    auto done = [&folder](int rc) {
        if (rc == kOk || rc == kChangedMeanwhile || rc == kOpenElsewhere) {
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
    OpenersWatch openers;
    if (watchOpeners && !openers.begin(old.fd())) {
        return kOpenElsewhere;
    }
    if (old.stamp() != *expected || StampOf(to) != *expected) {
        return kChangedMeanwhile;
    }
    if (openers.writerWaiting()) {
        return WriterWaited(openers, old);
    }
    if (ExchangeNames(from, to) == 0) {
        // A program that opened the name before the exchange waits for the
        // old file; after it, it opens the new one.
        const bool writerWaiting = openers.writerWaiting();
        if (!writerWaiting) {
            openers.end();
        }
        AtMoment(CommitMoment::AfterExchange, to);
        if (!writerWaiting && CameOutAsExpected(from, old, *expected, watch) &&
            HoldsExpectedContent(old, content, watch)) {
            ::unlink(from.c_str());  // the replaced file
            return done(kOk);
        }
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) != 0) {
            // The other program's version goes back over the new file.
            [[maybe_unused]] int ignored = ::rename(from.c_str(), to.c_str());
        }
        return done(writerWaiting ? WriterWaited(openers, old) : kChangedMeanwhile);
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        return CodeFromErrno(errno, to);
    }
    if (watch.changed() || StampOf(to) != *expected || !HoldsExpectedContent(old, content, watch)) {
        return kChangedMeanwhile;
    }
    if (openers.writerWaiting()) {
        return WriterWaited(openers, old);
    }
    // The replaced file keeps a name of its own through the rename, so that
    // what another program writes into it meanwhile (also after the look
    // below, through a handle opened before the rename) stays on disk.
    std::string oldName;
    if (int rc = LinkHeldBeside(old, to, *expected, oldName); rc != kOk) {
        return rc;
    }
    if (::rename(from.c_str(), to.c_str()) != 0) {
        const int rc = CodeFromErrno(errno, to);
        if (!oldName.empty()) {
            ::unlink(oldName.c_str());
        }
        return rc;
    }
    openers.end();
    AtMoment(CommitMoment::AfterExchange, to);
    const FileStamp now = old.stamp();
    if (!watch.changed(true) && now.size == expected->size &&
        now.changedNs == expected->changedNs && HoldsExpectedContent(old, content, watch)) {
        if (!oldName.empty()) {
            ::unlink(oldName.c_str());  // the replaced file
        }
        return done(kOk);
    }
    // Another program wrote the replaced file meanwhile. Nothing is copied
    // over the name: a copy made now could catch that program's save half
    // done (truncated, not yet written). The new file, whole, stays at the
    // name, and that program's version is kept beside it under a name the
    // user sees.
    if (!oldName.empty()) {
        KeepNameBeside(oldName, to, "other");  // where that fails, it keeps the name it has
    } else {
        KeepCopyBeside(old.fd(), to, oldName);
    }
    keptBeside = oldName;
    return done(kChangedMeanwhile);
}

}  // namespace

std::string NewFilePrefix(const std::string& target) {
    // Room for the rest of the name inside the file system's 255 bytes.
    constexpr std::size_t kNameRoom = 200;
    // Appended, not "." + a temporary: GCC 12 warns of that falsely at -O3 (-Wrestrict).
    return std::string(".").append(FileNameOf(target), 0, kNameRoom).append(".quipmill-");
}

int ReplaceFile(const std::string& from, const std::string& to,
                const std::optional<FileStamp>& expected, std::optional<std::uint64_t> content,
                std::string* keptBeside) {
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
        rc = CopyIntoPlace(fromFd, to, expected ? expected : StampFrom(st), content);
        if (rc == kOk) {
            ::unlink(from.c_str());
        }
        return rc;
    }
    if (int looked = TakeLookOf(fromFd, target.fd()); looked != kOk) {
        return looked;
    }
    std::string kept;
    rc = MoveIntoPlace(fromFd, from, to, expected, true, target, content, kept, true);
    if (keptBeside != nullptr) {
        *keptBeside = kept;
    }
    return rc;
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

int CreateEmptyFile(const std::string& path, unsigned mode) {
    if (int rc = WritableCheck(path); rc != kOk) {
        return rc;
    }
    File made;
    if (int rc = OpenFd(path, O_WRONLY | O_CREAT | O_EXCL, made, nullptr, mode); rc != kOk) {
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
        rc = MoveIntoPlace(fd, m_path, m_target, expected, replace, old, m_content, m_keptBeside,
                           m_watchOpeners);
    }
    if (rc != kOk) {
        return rc;  // the destructor removes the new file
    }
    m_placed = m_file.stamp();
    m_path.clear();
    m_file.close();
    return kOk;
}

int NewFileBeside::takeLookOf(const std::string& source, bool times, bool* dropped) {
    File from;
    if (int rc = OpenFd(source, O_RDONLY, from); rc != kOk) {
        return rc;
    }
    if (int rc = TakeLookOf(m_file.fd(), from.fd(), dropped); rc != kOk) {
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

int KeepNameBeside(std::string& path, const std::string& target, const char* what) {
    char when[32];
    const std::time_t now = std::time(nullptr);
    struct tm local {};
    ::localtime_r(&now, &local);
    std::strftime(when, sizeof when, "%Y%m%d-%H%M%S", &local);
    const std::string start = target + "." + what + "-" + when;
    for (int n = 1; n < 1000; ++n) {
        const std::string name = n == 1 ? start : start + "-" + std::to_string(n);
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) {
            path = name;
            return kOk;
        }
        if (errno == EINVAL) {
            // A file system without RENAME_NOREPLACE: a second name, then the first goes.
            if (::link(path.c_str(), name.c_str()) == 0) {
                ::unlink(path.c_str());
                path = name;
                return kOk;
            }
        }
        if (errno != EEXIST) {
            return CodeFromErrno(errno, name);
        }
    }
    return kFileExists;
}

void SetCommitSeam(CommitSeam seam) {
    g_commitSeam = seam;
}

}  // namespace quip
