#include "ops/sort.h"

#include "ops/oplock.h"
#include "ops/wholefile.h"
#include "platform/collate.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace quip {
namespace {

constexpr char kSortingSuffix[] = ".$$$";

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
    OperationLock lock(host, host.currentTagFile());
    return SortHeldTagFile(host);
}

SortOutcome SortHeldTagFile(OpHost& host) {
    ProgressScope progress(host);
    ActivityScope activity(host, "Sorting...", true);
    const std::string tagFile = host.currentTagFile();
    const std::string backup = host.settings().backupFileName;

    progress.step("Loading...");
    host.processEvents();
    LineList list = LoadWholeFile(tagFile);

    // Deleting the old backup would delete the tagline file itself.
    if (backup == tagFile || SameFile(backup, tagFile)) {
        host.message(MessageKind::Error, "Backup File Is The Tagline File!  Unable To Sort.");
        return SortOutcome::BackupFailed;
    }
    if (FileExists(backup) && DeleteFile(backup) != kOk) {
        host.message(MessageKind::Error, "Error Erasing Old Backup File!");
        return SortOutcome::BackupFailed;
    }
    if (MoveFile(tagFile, backup) != kOk) {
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
    const std::string written = tagFile + kSortingSuffix;
    try {
        SaveWholeFile(written, list.lines, tagFile);
        CheckIo(MoveFile(written, tagFile));
    } catch (...) {
        // The user keeps the file as it was: the partial one goes, the old one comes back.
        DeleteFile(written);
        MoveFile(backup, tagFile);
        throw;
    }
    return SortOutcome::Sorted;
}

}  // namespace quip
