// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "core/errors.h"
#include "core/file.h"
#include "core/file_queries.h"
#include "core/folders.h"
#include "core/new_file.h"
#include "core/paths.h"
#include "core/texts.h"
#include "core/wholefile.h"
#include "ops/host.h"

namespace quip {

// One writing operation (sort, de-dupe, merge) at a time over a program
// folder and a tagline file's folder, across programs: the files' own locks
// alone let two programs interleave their steps, deleting each other's
// backup or sharing the de-dupe's temporary file. A second program meeting
// the hold fails with the I/O error for code 32 before it changes anything.
class OperationLock {
public:
    OperationLock(const FileContext& context, const std::string& tagFile) {
        const std::string programDir = context.programDir();
        CheckIo(m_program.acquire(programDir));
        if (tagFile.empty()) {
            return;  // no tagline file, so no folder of its own to hold
        }
        const std::string tagFolder = AbsolutePath(FolderOf(AbsolutePath(tagFile)));
        if (!SameFile(tagFolder, programDir)) {
            CheckIo(m_tagFolder.acquire(tagFolder));
        }
    }

private:
    FolderLock m_program;
    FolderLock m_tagFolder;
};

// The program's own files are never written over, deleted or moved by an
// operation: a tagline file, backup or export file that names the settings
// file or the executable fails with a clear message before anything changes.
inline void RefuseProgramFile(const FileContext& context, const std::string& path) {
    if (path.empty()) {
        return;
    }
    if (SameFile(path, JoinPath(context.programDir(), kSettingsFileName))) {
        throw QuipError(path + " is Quipmill's settings file; it is never written over");
    }
    if (SameFile(path, ExecutablePath())) {
        throw QuipError(path + " is the Quipmill program itself; it is never written over");
    }
}

// A tagline file with other names (hard links) is never rewritten: a new file
// put in its place would part it from them, and they would keep the old
// lines. The operation fails with a clear message before anything changes.
inline void RefuseSplittingLinks(const std::string& tagFile) {
    const std::uint64_t others = OtherNamesOf(tagFile);
    if (others == 0) {
        return;
    }
    throw QuipError("The tagline file " + tagFile + " has " + std::to_string(others) +
                    (others == 1 ? " other name" : " other names") +
                    " (hard links); a new file in its place would part them, so it was left "
                    "as it is");
}

// Raises the failure of putting a new tagline file in place. When another
// program changed the file during the operation, its version stays.
inline void CheckTagFileReplaced(int rc, const std::string& tagFile) {
    if (rc == kChangedMeanwhile) {
        throw ChangedMeanwhileError(tagFile);
    }
    CheckIo(rc);
}

// Puts a complete new tagline file in place of the version an operation read.
inline void CommitTagFile(NewFileBeside& written, const std::string& tagFile,
                          const FileStamp& expected) {
    CheckTagFileReplaced(written.commit(expected), tagFile);
}

}  // namespace quip
