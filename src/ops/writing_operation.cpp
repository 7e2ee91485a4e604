// SPDX-License-Identifier: GPL-3.0-or-later
#include "ops/writing_operation.h"

#include <unistd.h>

#include "core/file_queries.h"
#include "core/file_removal.h"
#include "core/leftovers.h"
#include "core/paths.h"
#include "ops/dedupe_rules.h"

namespace quip {
namespace {

// A merge journal of an earlier version of the program: its name is the
// program's own, and it is only ever removed.
constexpr char kOldJournalSuffix[] = ".merge";

// A tagline file with other names (hard links) is never rewritten: a new file
// put in its place would part it from them, and they would keep the old
// lines. The operation fails with a clear message before anything changes.
void RefuseSplittingLinks(const std::string& tagFile) {
    const std::uint64_t others = OtherNamesOf(tagFile);
    if (others == 0) {
        return;
    }
    throw QuipError("The tagline file " + tagFile + " has " + std::to_string(others) +
                    (others == 1 ? " other name" : " other names") +
                    " (hard links); a new file in its place would part them, so it was left "
                    "as it is");
}

// Removes a Quipmill.$$$ that a stopped de-dupe left, unless another opening
// holds it or it is the tagline or backup file by another name.
void RemoveStrayDedupeFile(const FileContext& context, const std::string& tagFile,
                           const std::string& backup) {
    const std::string tempPath = DedupeTemporaryFile(context);
    if (tempPath != tagFile && tempPath != backup && !SameFile(tempPath, tagFile) &&
        !SameFile(tempPath, backup)) {
        RemoveName(tempPath);  // a held one is in use, and stays
    }
}

// The program's own files are never written over, deleted or moved by an
// operation: a tagline file or backup that names the settings file or the
// executable fails with a clear message before anything changes.
void RefuseProgramFile(const FileContext& context, const std::string& path) {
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

}  // namespace

void RefuseForWriter(const std::string& tagFile, const std::optional<Opener>& writer) {
    if (writer) {
        throw QuipError(
            "The tagline file " + tagFile + " is open for writing in another program (PID " +
            std::to_string(writer->pid) + ", " + writer->name + "); it was left as it is");
    }
    throw QuipError("The tagline file " + tagFile +
                    " was opened for writing by another program during the operation; it was "
                    "left as it is");
}

void RefuseOtherWriters(const std::string& tagFile) {
    if (std::optional<Opener> writer = OtherWriterOf(tagFile)) {
        RefuseForWriter(tagFile, writer);
    }
}

void TidyAfterKilledRun(const std::string& tagFile) {
    if (tagFile.empty()) {
        return;
    }
    RemoveLeftovers(tagFile);
    for (const std::string& path : LeftoversBeside(tagFile, kOldJournalSuffix)) {
        ::unlink(path.c_str());
    }
}

std::string CheckBeforeRewriting(const FileContext& context, const std::string& tagFile) {
    const std::string backup = ResolvePath(context.settings().backupFileName);
    TidyAfterKilledRun(tagFile);
    // So is a backup copy that a killed sort or merge left half made.
    RemoveLeftovers(backup);
    RequireRegularFile(tagFile);
    for (const std::string& name : {tagFile, backup}) {
        RefuseProgramFile(context, name);
    }
    // The new file takes the tagline file's name, which would part it from
    // other names it has.
    RefuseSplittingLinks(tagFile);
    RemoveStrayDedupeFile(context, tagFile, backup);
    return backup;
}

}  // namespace quip
