// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/folders.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/errors.h"
#include "core/file.h"
#include "core/file_checks.h"

namespace quip {

// The two checks take a path inside the folder, while SyncFolder and FolderLock take the folder
// itself and share OpenFolder, whose failure shows only as a negative descriptor.
int FolderWritableCheck(const std::string& path) {
    if (FolderRefusesChanges(path)) {
        return kAccessDenied;
    }
    const std::string folder = FolderForChecks(path);
    // Changing entries needs search permission as well as write; AT_EACCESS tests the effective
    // ids, which the later file calls go by, not the real ones.
    return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0
               ? kOk
               : CodeFromErrno(errno, folder);
}

bool FolderTakesChanges(const std::string& path) {
    return !FolderRefusesChanges(path);
}

namespace {

void OpenFolder(const std::string& folder, File& file) {
    file.adopt(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

}  // namespace

// Best effort: a failed open or flush does not reach the caller.
void SyncFolder(const std::string& folder) {
    File opened;
    OpenFolder(folder, opened);
    if (opened.fd() >= 0) {
        opened.sync();
    }
}

int FolderLock::acquire(const std::string& folder) {
    OpenFolder(folder, m_folder);
    if (m_folder.fd() < 0) {
        return kOk;  // nothing to hold; the operation's own file errors tell the rest
    }
    const int rc = Lock(m_folder.fd(), true);
    if (rc != kOk) {
        // A refused folder is not kept open, so m_folder stays open only while the lock is held.
        m_folder.close();
    }
    return rc;
}

}  // namespace quip
