// SPDX-License-Identifier: GPL-3.0-or-later
// What the program asks of a folder and does with one: whether it takes
// changes, flushing its entries, holding it for one writing operation.
#pragma once

#include <string>

#include "core/file.h"

namespace quip {

// kOk when this process may make, rename and remove entries in the folder of
// path (its own permission, a file system mounted read-write), else the error
// code. FolderTakesChanges asks the same of every user.
int FolderWritableCheck(const std::string& path);
// True unless the folder of path refuses new, removed and moved entries (a
// folder no one may write, for every user).
bool FolderTakesChanges(const std::string& path);

// Flushes a folder's entries to the disk (after a rename or a link in it).
void SyncFolder(const std::string& folder);

// Holds a folder for one program's writing operation: a second program that
// asks for the same folder meanwhile is refused with kSharingViolation.
class FolderLock {
public:
    // Gives kOk, kSharingViolation, or kOk without a lock for a folder that cannot be opened.
    int acquire(const std::string& folder);

private:
    File m_folder;
};

}  // namespace quip
