// SPDX-License-Identifier: GPL-3.0-or-later
#include "ops/writing_operation.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <vector>

#include "core/file_checks.h"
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

// Whether this process may give a file it makes to another user (CAP_CHOWN).
bool MayGiveFilesAway() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("CapEff:", 0) == 0) {
            return (std::stoull(line.substr(7), nullptr, 16) & 1U) != 0;  // bit 0: CAP_CHOWN
        }
    }
    return ::geteuid() == 0;
}

std::string UserName(uid_t uid) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        return found->pw_name;
    }
    return "user " + std::to_string(uid);
}

// A file of another user shared with this one (by its group or an ACL) is
// never rewritten: the new file in its place would belong to this user, and
// its owner would lose it. Refused before anything changes, naming the owner.
void RefuseTakingFromOwner(const std::string& what, const std::string& path) {
    struct stat st {};
    if (path.empty() || !StatOf(path, st) || st.st_uid == ::geteuid() || MayGiveFilesAway()) {
        return;
    }
    throw QuipError("The " + what + " " + path + " belongs to " + UserName(st.st_uid) +
                    "; a new file in its place would belong to " + UserName(::geteuid()) +
                    ", so it was left as it is");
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

std::int64_t LinesIn(std::string_view text) {
    std::int64_t lines = 0;
    for (const char c : text) {
        lines += c == '\n' ? 1 : 0;
    }
    return lines + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

std::int64_t LinesOfFile(const std::string& path) {
    File file;
    OpenNoFollow(path, file);
    struct stat st {};
    if (file.fd() < 0 || ::fstat(file.fd(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return -1;  // nothing of it is read: what is no regular file is refused later
    }
    std::vector<char> buffer(std::size_t{1} << 20);
    std::int64_t lines = 0;
    char last = '\n';
    for (;;) {
        const ssize_t got = ::read(file.fd(), buffer.data(), buffer.size());
        if (got <= 0) {
            break;
        }
        const std::string_view piece(buffer.data(), static_cast<std::size_t>(got));
        lines += LinesIn(piece) - (piece.back() != '\n' ? 1 : 0);
        last = piece.back();
    }
    return lines + (last != '\n' ? 1 : 0);
}

bool BackupMayBeReplaced(const FileContext& context, Feedback& feedback, const std::string& tagFile,
                         std::int64_t newLines, const std::string& backup) {
    if (backup.empty() || !FileExists(backup)) {
        return true;
    }
    const std::int64_t oldLines = LinesOfFile(backup);
    if (newLines < 0 || newLines * 2 >= oldLines) {
        return true;
    }
    const std::string said = "The tagline file " + tagFile + " holds " + std::to_string(newLines) +
                             (newLines == 1 ? " line" : " lines") + ", fewer than half of the " +
                             std::to_string(oldLines) + " lines of the backup file " + backup;
    if (context.unattended()) {
        feedback.message(MessageKind::Error,
                         said + "; the backup was kept as it is and nothing was changed");
        return false;
    }
    return feedback.message(MessageKind::Confirmation,
                            said + ".\nReplace the backup file with it anyway?") == Answer::Yes;
}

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

void TidyAfterKilledRun(const std::string& tagFile, Feedback& feedback) {
    if (tagFile.empty()) {
        return;
    }
    for (const std::string& kept : TidyLeftovers(tagFile)) {
        feedback.message(MessageKind::Warning,
                         std::string("A stopped run left a version of the tagline file ")
                             .append(tagFile)
                             .append(" with lines that the tagline file lacks (another program's "
                                     "save, or a merge that was not finished); it was kept as ")
                             .append(kept));
    }
    for (const std::string& path : LeftoversBeside(tagFile, kOldJournalSuffix)) {
        ::unlink(path.c_str());
    }
}

std::string CheckBeforeRewriting(const FileContext& context, Feedback& feedback,
                                 const std::string& tagFile) {
    std::string backup = ResolvePath(context.settings().backupFileName);
    TidyAfterKilledRun(tagFile, feedback);
    // So is a backup copy that a killed sort or merge left half made.
    RemoveLeftovers(backup);
    RequireRegularFile(tagFile);
    for (const std::string& name : {tagFile, backup}) {
        RefuseProgramFile(context, name);
    }
    // The new file takes the tagline file's name, which would part it from
    // other names it has.
    RefuseSplittingLinks(tagFile);
    RefuseTakingFromOwner("tagline file", tagFile);
    RefuseTakingFromOwner("backup file", backup);
    RemoveStrayDedupeFile(context, tagFile, backup);
    return backup;
}

}  // namespace quip
