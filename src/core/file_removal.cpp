// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/file_removal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/errors.h"
#include "core/file.h"
#include "core/file_checks.h"

namespace quip {

// Removes files after checking the entry, its folder and whether another opening has it locked.
// DeleteFile relies on HoldToReplace, whose lock lasts while held stays open and so spans the
// unlink. RemoveName judges the name itself by lstat and takes a missing one as success.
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
    // unlink asks for write access to the folder, not the file, so without this test a file of
    // mode 0444 could be deleted.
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
    // Also reached when the open failed, as for a file the user may not read: held is then closed
    // and there is no lock.
    return kOk;
}

int DeleteFile(const std::string& path) {
    File held;
    if (int rc = HoldToReplace(path, held); rc != kOk) {
        return rc;
    }
    return ::unlink(path.c_str()) == 0 ? kOk : CodeFromErrno(errno, path);
}

int RemoveName(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return errno == ENOENT ? kOk : CodeFromErrno(errno, path);
    }
    if (FolderRefusesChanges(path)) {
        return kAccessDenied;
    }
    // Links go first, as KindCode would answer kNotRegularFile for the mode lstat gives them.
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

}  // namespace quip
