// SPDX-License-Identifier: GPL-3.0-or-later
// What the file pieces of core (file, queries, new files, removal, leftovers,
// folders) read from a name or a stat before they act, and the error code a
// failed call gives. The rest of the program asks through those pieces.
#pragma once

#include <sys/stat.h>

#include <string>

#include "core/file_stamp.h"

namespace quip {

// stat() of the file a name reaches (links followed); false when it fails, errno telling why.
bool StatOf(const std::string& path, struct stat& st);
// True when the permission bits let no one write.
bool NoWriteBits(const struct stat& st);
// The folder of path, "." for a bare name.
std::string FolderForChecks(const std::string& path);
// The program's error code for errno err of a call on path (ENOENT told apart
// as a missing file or a missing folder on the way).
int CodeFromErrno(int err, const std::string& path);
// What kind of entry may be opened, replaced or deleted as a file.
int KindCode(const struct stat& st);
// A folder that no one may write refuses every entry made, removed or moved in it.
bool FolderRefusesChanges(const std::string& path);
// Checks that a file may be changed (written, emptied, deleted, replaced).
int WritableCheck(const std::string& path);
// The version a stat describes.
FileStamp StampFrom(const struct stat& st);

}  // namespace quip
