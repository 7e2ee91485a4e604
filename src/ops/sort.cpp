#include "ops/sort.h"

#include "ops/merge.h"
#include "ops/oplock.h"
#include "ops/wholefile.h"
#include "platform/collate.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace quip {
namespace {

// Shows the sort's progress window for the scope, unless the run is unattended.
class ProgressScope {
public:
    explicit ProgressScope(OpHost& host) : m_host(host), m_used(!host.unattended()) {
        if (m_used) {
            m_host.sortProgress().showProgress();
        }
    }
    ~ProgressScope() {
        if (m_used) {
            m_host.sortProgress().hideProgress();
        }
    }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

    void step(std::string_view text) {
        if (m_used) {
            m_host.sortProgress().setStep(text);
        }
    }

private:
    OpHost& m_host;
    bool m_used;
};

}  // namespace

SortOutcome SortTagFile(OpHost& host) {
    if (!host.tagFileSelected()) {
        host.message(MessageKind::Error, "No Tagline File Selected!");
        return SortOutcome::NotSelected;
    }
    // The file a link names, resolved once: the sort works on it and the link stays.
    const std::string tagFile = ResolvePath(host.currentTagFile());
    OperationLock lock(host, tagFile);
    return SortHeldTagFile(host, tagFile);
}

SortOutcome SortHeldTagFile(OpHost& host, const std::string& tagFile, FileStamp* sorted) {
    ProgressScope progress(host);
    ActivityScope activity(host, "Sorting...", true);
    const std::string backup = ResolvePath(host.settings().backupFileName);
    TidyAfterKilledRun(tagFile);
    // So is a backup copy that a killed sort or merge left half made.
    RemoveLeftovers(backup);
    for (const std::string& name : {tagFile, backup}) {
        RequireRegularFile(name);
        RefuseProgramFile(host, name);
    }

    progress.step("Loading...");
    host.processEvents();
    LineList list = LoadWholeFile(tagFile);

    // Deleting the old backup would delete the tagline file itself.
    if (backup == tagFile) {
        host.message(MessageKind::Error, "Backup File Is The Tagline File!  Unable To Sort.");
        return SortOutcome::BackupFailed;
    }
    // The tagline file stands throughout: the backup is made anew from the
    // bytes just read, a file of its own that no later change of the tagline
    // file can touch, and the sorted file replaces the tagline file later.
    if (FileExists(backup) && DeleteFile(backup) != kOk) {
        host.message(MessageKind::Error, "Error Erasing Old Backup File!");
        return SortOutcome::BackupFailed;
    }
    // The sorted file will take the tagline file's name: where that cannot
    // be, the backup is not made either.
    if (!FolderTakesChanges(tagFile) || WriteNewFile(backup, list.text, list.mode) != kOk) {
        host.message(MessageKind::Error, "Error Creating Backup File!");
        return SortOutcome::BackupFailed;
    }

    progress.step("Sorting...");
    host.processEvents();
    SortLinesInLocale(list.lines, UserCollationLocale());

    progress.step("Writing...");
    host.processEvents();
    // The sorted lines take the tagline file's name only once they are all on
    // disk, so the name never stands for half a file, even if the program dies.
    NewFileBeside written;
    if (written.create(tagFile) != kOk) {
        throw QuipError(Format("Cannot create file %s", tagFile));
    }
    WriteWholeLines(written.file(), list.lines);
    if (sorted != nullptr) {
        *sorted = written.file().stamp();
    }
    CommitTagFile(written, tagFile, list.stamp);
    return SortOutcome::Sorted;
}

}  // namespace quip
