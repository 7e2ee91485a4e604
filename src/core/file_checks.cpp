// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/file_checks.h"

#include <cerrno>

#include "core/errors.h"
#include "core/paths.h"

namespace quip {

// Judges files by their paths and stat results, opening and changing nothing. Most paths go
// through StatOf, which follows links, and the mode it fills in is then turned into a yes, a no or
// an error code. A caller must read errno straight after a failed StatOf, before another call can
// overwrite it. The write tests look at permission bits alone, so root gets the same answer as
// anyone else.
bool StatOf(const std::string& path, struct stat& st) {
    return ::stat(path.c_str(), &st) == 0;
}

bool NoWriteBits(const struct stat& st) {
    // 0222 joins the write bits of owner, group and others: mode 0444 gives true, while 0464 gives
    // false because the group's 0020 remains.
    return (st.st_mode & 0222) == 0;
}

std::string FolderForChecks(const std::string& path) {
    std::string folder = FolderOf(path);
    return folder.empty() ? std::string(".") : folder;
}

namespace {

// ENOENT means a missing file or a missing folder on the way; tell them apart.
int MissingCode(const std::string& path) {
    struct stat folder {};
    return StatOf(FolderForChecks(path), folder) && S_ISDIR(folder.st_mode) ? kFileNotFound
                                                                            : kPathNotFound;
}

}  // namespace

int CodeFromErrno(int err, const std::string& path) {
    if (err == ENOENT) {
        return MissingCode(path);
    }
    return ErrorCodeFromErrno(err);
}

int KindCode(const struct stat& st) {
    if (S_ISDIR(st.st_mode)) {
        return kAccessDenied;
    }
    return S_ISREG(st.st_mode) ? kOk : kNotRegularFile;
}

bool FolderRefusesChanges(const std::string& path) {
    struct stat st {};
    return StatOf(FolderForChecks(path), st) && S_ISDIR(st.st_mode) && NoWriteBits(st);
}

int WritableCheck(const std::string& path) {
    struct stat st {};
    if (StatOf(path, st)) {
        if (int rc = KindCode(st); rc != kOk) {
            return rc;
        }
        return NoWriteBits(st) ? kAccessDenied : kOk;
    }
    if (errno != ENOENT) {
        // Errors such as EACCES do not tell whether the file exists, so unless the folder's bits
        // refuse changes the answer is kOk, and File::open goes on to meet the real error.
        return FolderRefusesChanges(path) ? kAccessDenied : kOk;
    }
    // A new file: its folder must be there and take it (one look at the folder).
    struct stat folder {};
    if (!StatOf(FolderForChecks(path), folder) || !S_ISDIR(folder.st_mode)) {
        return kPathNotFound;
    }
    return NoWriteBits(folder) ? kAccessDenied : kOk;
}

FileStamp StampFrom(const struct stat& st) {
    FileStamp stamp;
    stamp.device = static_cast<std::uint64_t>(st.st_dev);
    stamp.inode = static_cast<std::uint64_t>(st.st_ino);
    stamp.size = static_cast<std::int64_t>(st.st_size);
    // Seconds are widened to 64 bits before they are multiplied, then the nanoseconds are added: 2
    // s and 5 ns give 2000000005.
    stamp.changedNs =
        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.statusChangedNs =
        static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return stamp;
}

}  // namespace quip
