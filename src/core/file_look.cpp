// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/file_look.h"

#include <acl/libacl.h>
#include <attr/libattr.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/errors.h"
#include "core/file_checks.h"

namespace quip {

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

int CopyPermissions(const std::string& from, const std::string& path) {
    struct stat st {};
    if (!StatOf(from, st)) {
        return CodeFromErrno(errno, from);
    }
    return ::chmod(path.c_str(), st.st_mode & 0777) == 0 ? kOk : CodeFromErrno(errno, path);
}

}  // namespace quip
