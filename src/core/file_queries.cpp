// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/file_queries.h"

#include <sys/stat.h>

#include "core/errors.h"
#include "core/file_checks.h"

namespace quip {

// Answers what a name reaches with a fresh stat on each call and holds nothing open, so the answer
// may be out of date once it is used. Outside IsDanglingLink, a failed stat counts as nothing
// there, whatever its cause: false, an empty stamp, 0 or kOk.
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
        // Inode numbers are unique only within one device, so both must match; two hard links to
        // one file give true.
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
    // lstat sees the link itself, StatOf what it leads to. Any failure of the second counts, so a
    // loop of links is dangling too.
    return !path.empty() && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) &&
           !StatOf(path, st);
}

std::uint64_t OtherNamesOf(const std::string& path) {
    struct stat st {};
    // Testing for more than 1 first keeps the subtraction from wrapping: 3 links give 2, while 1
    // or 0 give 0.
    return StatOf(path, st) && st.st_nlink > 1 ? static_cast<std::uint64_t>(st.st_nlink - 1) : 0;
}

void RequireRegularFile(const std::string& path) {
    if (!path.empty() && RegularFileCheck(path) == kNotRegularFile) {
        throw QuipError(path + " is not a regular file");
    }
}

}  // namespace quip
