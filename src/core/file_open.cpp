// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/file_open.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

#include "core/errors.h"
#include "core/file_checks.h"

namespace quip {

// Opens paths into a File and takes locks without waiting. OpenFd judges the open descriptor with
// fstat, not the path, so a name that changes meanwhile cannot mislead it, and on an error it
// leaves file closed. OpenNoFollow returns no code: its caller tests fd() and reads errno at once.
int OpenFd(const std::string& path, int flags, File& file, off_t* size) {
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

void OpenNoFollow(const std::string& path, File& file) {
    file.adopt(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
}

int Lock(int fd, bool exclusive) {
    // Shared locks coexist, an exclusive one tolerates no other, and LOCK_NB turns a conflict into
    // EWOULDBLOCK. Only programs that also call flock notice it.
    if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        return errno == EWOULDBLOCK ? kSharingViolation : ErrorCodeFromErrno(errno);
    }
    return kOk;
}

}  // namespace quip
