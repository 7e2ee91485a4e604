// SPDX-License-Identifier: GPL-3.0-or-later
// What a name reaches: a file, a folder, a link, which version, how many names.
#pragma once

#include <cstdint>
#include <string>

#include "core/file_stamp.h"

namespace quip {

// True when an entry of that name exists and is not a folder.
bool FileExists(const std::string& path);
// True when an entry of that name exists and is a folder.
bool IsFolder(const std::string& path);
// True when the file's permission bits let no one write it.
bool IsReadOnlyFile(const std::string& path);
// True when both names reach the same file (after links and relative parts).
bool SameFile(const std::string& a, const std::string& b);
// The version of the file a name reaches (links followed); !exists() when none.
FileStamp StampOf(const std::string& path);
// kOk when the name reaches a regular file or nothing at all; kAccessDenied
// for a folder, kNotRegularFile for a device, a FIFO or a socket. Never opens.
int RegularFileCheck(const std::string& path);
// True when the name itself is a symbolic link whose file does not exist.
bool IsDanglingLink(const std::string& path);
// How many names the file a name reaches has besides this one (hard links).
std::uint64_t OtherNamesOf(const std::string& path);
// A clear failure for a name that reaches a device, a FIFO or a socket:
// QuipError "<path> is not a regular file". A folder is left to the
// operation's own failure for it.
void RequireRegularFile(const std::string& path);

}  // namespace quip
