// SPDX-License-Identifier: GPL-3.0-or-later
#include "ops/sort.h"

#include <thread>

#include "core/collate.h"
#include "core/errors.h"
#include "core/file.h"
#include "core/file_queries.h"
#include "core/file_removal.h"
#include "core/folders.h"
#include "core/leftovers.h"
#include "core/line_sort.h"
#include "core/new_file.h"
#include "core/paths.h"
#include "core/texts.h"
#include "core/wholefile.h"
#include "ops/writing_operation.h"

namespace quip {
namespace {

// The backup's file system holds no ACL or no user attributes.
constexpr char kBackupWithoutLook[] =
    "The Backup File %s Was Made Without The Tagline File's ACL Or Extended Attributes: Its "
    "File System Cannot Hold Them.";

// The folder a new file beside path would go in, as a failure names it.
std::string FolderForMessages(const std::string& path) {
    const std::string folder = FolderOf(path);
    return folder.empty() ? AbsolutePath(".") : folder;
}

// Shows the sort's progress window for the scope, unless the run is unattended.
class SortProgressScope {
public:
    SortProgressScope(const FileContext& context, ProgressWindows& windows)
        : m_window(context.unattended() ? nullptr : &windows.sortProgress()) {
        if (m_window != nullptr) {
            m_window->showProgress();
        }
    }
    ~SortProgressScope() {
        if (m_window != nullptr) {
            m_window->hideProgress();
        }
    }
    SortProgressScope(const SortProgressScope&) = delete;
    SortProgressScope& operator=(const SortProgressScope&) = delete;

    void step(std::string_view text) {
        if (m_window != nullptr) {
            m_window->setStep(text);
        }
    }

private:
    SortProgress* m_window;
};

}  // namespace

SortOutcome SortTagFile(const FileContext& context, Feedback& feedback, ProgressWindows& progress) {
    if (!context.tagFileSelected()) {
        feedback.message(MessageKind::Error, kNoTagFileSelected);
        return SortOutcome::NotSelected;
    }
    // The file a link names, resolved once: the sort works on it and the link stays.
    const std::string tagFile = ResolvePath(context.currentTagFile());
    // A device, a FIFO or a socket is refused at once, before the folders are
    // held (a tagline file in /dev would hold /dev).
    RequireRegularFile(tagFile);
    OperationLock lock(context, tagFile);
    return SortHeldTagFile(context, feedback, progress, tagFile);
}

SortOutcome SortHeldTagFile(const FileContext& context, Feedback& feedback,
                            ProgressWindows& progress, const std::string& tagFile,
                            FileStamp* sorted) {
    SortProgressScope window(context, progress);
    ActivityScope activity(feedback, "Sorting...", true);
    const std::string backup = CheckBeforeRewriting(context, feedback, tagFile);
    RequireRegularFile(backup);

    window.step("Loading...");
    feedback.processEvents(EventPass::Now);
    const Settings& settings = context.settings();
    LineList list = LoadWholeFile(tagFile, settings.lineEnds);
    RefuseOtherWriters(tagFile);
    // A UTF-8 file's byte order mark stays its first bytes: it takes no part in
    // the order and goes before whichever line comes first.
    std::string_view byteOrderMark;
    if (settings.codePage.isUtf8() && !list.lines.empty() &&
        list.lines.front().starts_with(kUtf8ByteOrderMark)) {
        byteOrderMark = list.lines.front().substr(0, kUtf8ByteOrderMark.size());
        list.lines.front().remove_prefix(kUtf8ByteOrderMark.size());
    }

    // Deleting the old backup would delete the tagline file itself.
    if (backup == tagFile) {
        feedback.message(MessageKind::Error, "Backup File Is The Tagline File!  Unable To Sort.");
        return SortOutcome::BackupFailed;
    }
    // The keys of the sort are made on worker threads while the backup is
    // written; the threads have ended before any box shows and before the
    // next event pass.
    LineSortInLocale sort(
        list.lines, UserCollationLocale(),
        {.utf8 = settings.codePage.isUtf8(), .byteTable = settings.codePage.byteTable()});
    auto backupFailed = [&](const char* text) {
        sort.stop();
        feedback.message(MessageKind::Error, text);
        return SortOutcome::BackupFailed;
    };
    // The tagline file stands throughout: the backup is made anew from the
    // bytes just read, a file of its own that no later change of the tagline
    // file can touch, and the sorted file replaces the tagline file later.
    // The old backup stands, held, until the new one is whole and takes its
    // name; one that could not be replaced is refused as one that could not
    // be erased.
    File oldBackup;
    if (FileExists(backup) && HoldToReplace(backup, oldBackup) != kOk) {
        return backupFailed("Error Erasing Old Backup File!");
    }
    if (!BackupMayBeReplaced(context, feedback, tagFile, LinesIn(list.text), backup)) {
        sort.stop();
        return SortOutcome::BackupFailed;
    }
    // The sorted file will take the tagline file's name: where that cannot
    // be (the folder's mode, or this user may not write it), the backup is
    // not made either, and the folder that refuses is named.
    if (FolderWritableCheck(tagFile) != kOk) {
        sort.stop();
        throw QuipError(Format(kCannotCreateFile, FolderForMessages(tagFile)));
    }
    NewFileBeside newBackup;
    if (newBackup.create(backup) != kOk) {
        return backupFailed("Error Creating Backup File!");
    }
    // The backup is written and flushed on a thread of its own while the
    // lines are sorted; it is the tagline file as it was, with its owner,
    // mode, ACL, attributes and times.
    // What the backup's file system cannot hold (an ACL, user attributes)
    // it goes without, and the user is told once.
    int backupWritten = kOk;
    bool lookDropped = false;
    std::jthread backupWriter([&] {
        try {
            backupWritten = newBackup.file().write(list.text.data(), list.text.size());
            if (backupWritten == kOk) {
                backupWritten = newBackup.takeLookOf(tagFile, true, &lookDropped);
            }
            if (backupWritten == kOk) {
                backupWritten = newBackup.file().sync();
            }
        } catch (const std::bad_alloc&) {
            backupWritten = kNotEnoughMemory;
        }
    });
    sort.waitForKeys();

    window.step("Sorting...");
    feedback.processEvents(EventPass::Now);
    sort.sort(list.lines);
    backupWriter.join();
    if (backupWritten != kOk || newBackup.commit() != kOk) {
        return backupFailed("Error Creating Backup File!");
    }
    oldBackup.close();
    if (lookDropped) {
        feedback.message(MessageKind::Warning, Format(kBackupWithoutLook, backup));
    }

    window.step("Writing...");
    feedback.processEvents(EventPass::Now);
    // The sorted lines take the tagline file's name only once they are all on
    // disk, so the name never stands for half a file, even if the program dies.
    NewFileBeside written;
    if (written.create(tagFile) != kOk) {
        throw QuipError(Format(kCannotCreateFile, FolderForMessages(tagFile)));
    }
    if (!byteOrderMark.empty() &&
        written.file().write(byteOrderMark.data(), byteOrderMark.size()) != kOk) {
        throw QuipError(kStreamWriteError);
    }
    WriteWholeLines(written.file(), list.lines, list.lineEnds);
    CommitTagFile(written, tagFile, list.stamp, HashOfBytes(list.text));
    if (sorted != nullptr) {
        *sorted = written.placed();
    }
    return SortOutcome::Sorted;
}

}  // namespace quip
