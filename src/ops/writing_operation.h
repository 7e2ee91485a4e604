// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "core/file.h"
#include "core/file_queries.h"
#include "core/folders.h"
#include "core/new_file.h"
#include "core/other_openers.h"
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

// Clears what a killed run left beside the tagline file before an operation
// works on it: the program's new files that were never put in place, and the
// merge journals of earlier versions. The tagline file itself is never touched.
// A new file with lines the tagline file lacks is kept under a name of its
// own (TidyLeftovers), and a warning names it.
void TidyAfterKilledRun(const std::string& tagFile, Feedback& feedback);

// What every operation that rewrites the tagline file (sort, both de-dupes,
// merge) does first, once it holds the OperationLock: it clears what a killed
// run left beside the tagline file and the backup file, refuses a tagline
// file that is no regular file, the program's own settings file and
// executable as tagline or backup file, and a tagline file with other names
// (hard links), and removes a Quipmill.$$$ that a stopped de-dupe left. Each
// refusal throws QuipError before anything changes. A backup that is no
// regular file is refused by the one who writes it (the sort: "is not a
// regular file"; the byte copies: "Cannot create file"). Gives the backup
// file's name, links resolved.
std::string CheckBeforeRewriting(const FileContext& context, Feedback& feedback,
                                 const std::string& tagFile);

// The lines of a text (a last line without its end counted too), and of the
// regular file at path (-1 for none that can be read).
std::int64_t LinesIn(std::string_view text);
std::int64_t LinesOfFile(const std::string& path);

// A backup is never replaced silently by a tagline file that lost most of
// its lines: when the tagline file (newLines lines) holds fewer than half the
// lines of the backup file that stands, the user is asked (unattended: an
// error, so status 1); a count of -1 (no file to count) asks nothing. Gives whether the backup may
// be replaced; when not, the operation changes nothing and ends.
bool BackupMayBeReplaced(const FileContext& context, Feedback& feedback, const std::string& tagFile,
                         std::int64_t newLines, const std::string& backup);

// The failure of an operation whose tagline file another program has open
// for writing (or opened for writing while it was put in place): nothing was
// replaced. The writer is named when it was seen.
[[noreturn]] void RefuseForWriter(const std::string& tagFile, const std::optional<Opener>& writer);

// Refuses (RefuseForWriter) a tagline file that another program has open for
// writing: what it wrote through that opening once the new file had taken
// the name would be lost. Each operation asks once it has opened the file by
// its own sharing rule (a holder of the program's own lock is refused there)
// and before anything changes; the commit looks again until the names have
// changed.
void RefuseOtherWriters(const std::string& tagFile);

// Raises the failure of putting a new tagline file in place. When another
// program changed the file during the operation, its version stays: at the
// name, or (where the file system knows no exchange of names and it wrote
// while the new file took the name) under the name keptBeside, with the
// operation's result at the tagline file's name; the failure names both.
inline void CheckTagFileReplaced(int rc, const std::string& tagFile,
                                 const std::string& keptBeside = {}) {
    if (rc == kChangedMeanwhile && !keptBeside.empty()) {
        throw QuipError("The tagline file " + tagFile +
                        " was changed by another program while the operation's result took "
                        "its name; " +
                        tagFile + " holds the operation's result, and that program's version " +
                        "was kept as " + keptBeside);
    }
    if (rc == kChangedMeanwhile) {
        throw ChangedMeanwhileError(tagFile);
    }
    if (rc == kOpenElsewhere) {
        RefuseForWriter(tagFile, LastWriterMet());
    }
    CheckIo(rc);
}

// Puts a complete new tagline file in place of the version an operation read;
// content is the hash of the bytes it read (HashOfBytes), checked again where
// the system gives no change watch.
inline void CommitTagFile(NewFileBeside& written, const std::string& tagFile,
                          const FileStamp& expected, std::optional<std::uint64_t> content) {
    if (content) {
        written.expectContent(*content);
    }
    written.watchOpeners();
    const int rc = written.commit(expected);
    CheckTagFileReplaced(rc, tagFile, written.keptBeside());
}

}  // namespace quip
