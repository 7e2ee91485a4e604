// SPDX-License-Identifier: GPL-3.0-or-later
// How the file pieces of core open a name for a File (never waiting, and
// never following a link where the program's own files are looked at) and
// take the lock that stands for a sharing rule.
#pragma once

#include <sys/types.h>

#include <string>

#include "core/file.h"

namespace quip {

// Opens without ever waiting (a FIFO, a device), then refuses anything that
// is not a regular file before a byte is read, written or cut.
// The size it has once open goes to size, when asked for.
int OpenFd(const std::string& path, int flags, File& file, off_t* size = nullptr);
// Opens a name as it stands, never following a link and never waiting: for
// the program's own files, which are looked at and removed.
void OpenNoFollow(const std::string& path, File& file);
// Emulates a file opened without sharing by others: a lock on the open file description.
int Lock(int fd, bool exclusive);

}  // namespace quip
