// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/file_look.h"

#include <acl/libacl.h>
#include <attr/libattr.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>

#include "core/errors.h"
#include "core/file.h"
#include "core/file_checks.h"

namespace quip {
namespace {

// ENOTSUP (EOPNOTSUPP on Linux): the file system holds none.
bool NotHeldHere(int err) {
    return err == ENOTSUP;
}

// The permission bits of one entry of an ACL (0 when it has none of that tag).
unsigned EntryBits(acl_t acl, acl_tag_t wanted) {
    acl_entry_t entry;
    for (int got = ::acl_get_entry(acl, ACL_FIRST_ENTRY, &entry); got == 1;
         got = ::acl_get_entry(acl, ACL_NEXT_ENTRY, &entry)) {
        acl_tag_t tag;
        acl_permset_t perms;
        if (::acl_get_tag_type(entry, &tag) != 0 || tag != wanted ||
            ::acl_get_permset(entry, &perms) != 0) {
            continue;
        }
        return (::acl_get_perm(perms, ACL_READ) == 1 ? 4U : 0U) |
               (::acl_get_perm(perms, ACL_WRITE) == 1 ? 2U : 0U) |
               (::acl_get_perm(perms, ACL_EXECUTE) == 1 ? 1U : 0U);
    }
    return 0;
}

// Gives fd the ACL that stands for mode alone, when it has more (one it took
// from its folder's default ACL): a file without an ACL of its own lets
// nobody in that the mode does not.
int DropExtendedAcl(int fd, mode_t mode) {
    if (::acl_extended_fd(fd) != 1) {
        return kOk;
    }
    acl_t plain = ::acl_from_mode(mode & 0777);
    if (plain == nullptr) {
        return ErrorCodeFromErrno(errno);
    }
    const int set = ::acl_set_fd(fd, plain);
    const int err = errno;
    ::acl_free(plain);
    return set == 0 ? kOk : ErrorCodeFromErrno(err);
}

// With an ACL, the mode's group bits stand for its mask: the owning group
// itself has no more than both its entry and the mask give it.
mode_t WithOwningGroupsOwnBits(mode_t mode, acl_t acl) {
    const unsigned groupBits = EntryBits(acl, ACL_GROUP_OBJ) & EntryBits(acl, ACL_MASK);
    return (mode & ~static_cast<mode_t>(070)) | static_cast<mode_t>(groupBits << 3);
}

}  // namespace

unsigned ModeWithoutAcl(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return 0600;
    }
    mode_t mode = st.st_mode & 07777;
    if (::acl_extended_fd(fd) == 1) {
        acl_t acl = ::acl_get_fd(fd);
        if (acl == nullptr) {
            return mode & 0700;
        }
        mode = WithOwningGroupsOwnBits(mode, acl);
        ::acl_free(acl);
    }
    return mode;
}

unsigned ModeWithoutAclOf(const std::string& path) {
    File file;
    if (OpenFd(path, O_RDONLY, file) == kOk) {
        return ModeWithoutAcl(file.fd());
    }
    struct stat st {};
    return StatOf(path, st) ? static_cast<unsigned>(st.st_mode & 07777) : 0666U;
}

int TakeLookOf(int fd, int fromFd, bool* dropped) {
    struct stat st {};
    struct stat own {};
    if (::fstat(fromFd, &st) != 0 || ::fstat(fd, &own) != 0) {
        return ErrorCodeFromErrno(errno);
    }
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
        // A file that would belong to someone else than the file it stands
        // for takes their file from them: never put in place.
        if (own.st_uid != st.st_uid) {
            return kOwnerNotKept;
        }
        [[maybe_unused]] int ignored = ::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
    }
    mode_t mode = st.st_mode & 07777;
    // The ACL before the mode: the mode's group bits of a file with an ACL
    // are its mask, which may let the owning group in further than its own
    // entry does. Set after the ACL, the mode changes nothing of it; set
    // before, it would open the file to that group until the ACL came. The
    // new file starts with the owner's bits alone, so at no moment does it
    // let anyone in that the file it stands for does not.
    if (::acl_extended_fd(fromFd) == 1) {
        acl_t acl = ::acl_get_fd(fromFd);
        if (acl == nullptr) {
            return ErrorCodeFromErrno(errno);
        }
        const int set = ::acl_set_fd(fd, acl);
        const int err = errno;
        const mode_t withoutAcl = WithOwningGroupsOwnBits(mode, acl);
        ::acl_free(acl);
        if (set != 0 && (dropped == nullptr || !NotHeldHere(err))) {
            return ErrorCodeFromErrno(err);
        }
        if (set != 0) {
            // No ACL here: the owning group gets what its entry let it have.
            *dropped = true;
            mode = withoutAcl;
        }
    } else if (int rc = DropExtendedAcl(fd, mode); rc != kOk) {
        return rc;
    }
    if (::fchmod(fd, mode) != 0) {
        return ErrorCodeFromErrno(errno);
    }
    // The default check leaves out the ACLs (copied above) and the names a
    // copy must not carry (the system's own, as cp --preserve=all does).
    if (::attr_copy_fd(nullptr, fromFd, nullptr, fd, nullptr, nullptr) != 0) {
        if (dropped == nullptr || !NotHeldHere(errno)) {
            return ErrorCodeFromErrno(errno);
        }
        *dropped = true;
    }
    return kOk;
}

}  // namespace quip
