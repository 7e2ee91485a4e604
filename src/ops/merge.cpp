// SPDX-License-Identifier: GPL-3.0-or-later
#include "ops/merge.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <future>
#include <optional>

#include "core/errors.h"
#include "core/file.h"
#include "core/file_queries.h"
#include "core/folders.h"
#include "core/leftovers.h"
#include "core/new_file.h"
#include "core/paths.h"
#include "core/textlinefile.h"
#include "core/texts.h"
#include "ops/byte_copy.h"
#include "ops/convert.h"
#include "ops/fortune.h"
#include "ops/writing_operation.h"

namespace quip {
namespace {

// The most the system copies in one call.
constexpr std::size_t kSystemCopy = std::size_t{1} << 30;

// The box of a tagline file whose folder takes no new files.
constexpr char kMergeFolderRefuses[] =
    "Unable To Merge: The Folder %s Takes No New Files!  Nothing Was Changed.";

// The merged file: a new file beside the tagline file that starts as a copy
// of its bytes and takes the tagline file's name only once it is complete.
// The user's file is never written: every cut and every appended byte happen
// here.
class MergedFile {
public:
    // Opens the tagline file for this merge (others may read it, no other
    // opening may write it) and makes the new file beside it. A folder that
    // takes no new files was refused before.
    MergedFile(const std::string& tagFile, LineEnds setting)
        : m_tagFile(tagFile), m_setting(setting) {
        CheckIo(m_tag.open(tagFile, OpenMode::Append));
        RefuseOtherWriters(tagFile);
        m_version = m_tag.stamp();
        if (m_new.create(tagFile, kMergedFileSuffix) != kOk) {
            throw QuipError(Format(kCannotCreateFile, tagFile));
        }
    }

    // The tagline file as this merge holds it open, and the version it had then.
    const File& source() const { return m_tag; }
    const FileStamp& version() const { return m_version; }

    // The tagline file's bytes, with appending's Ctrl-Z rule.
    void start() {
        copyTaglineFile();
        // The bytes copied, so that a change that keeps the size and the times
        // is seen where the system gives no change watch.
        m_content = HashOfFile(out().fd());
        // A Ctrl-Z near the end ends the old data: the new lines go where it stood.
        CheckIo(CutAtCtrlZNearEnd(out()));
        m_size = out().size();
        CheckIo(m_size < 0 ? static_cast<int>(-m_size) : kOk);
        if (m_size > 0) {
            learnLineEnds();
        }
    }

    // The convention of the lines so far; none while the file is empty, so
    // that the first picked file gives its own.
    std::optional<LineEnds> lineEnds() const { return m_ends; }
    std::int64_t size() const { return m_size; }

    void append(std::string_view bytes) {
        CheckIo(out().write(bytes.data(), bytes.size()));
        const bool wasEmpty = m_size == 0;
        m_size += static_cast<std::int64_t>(bytes.size());
        if (wasEmpty && m_size > 0) {
            learnLineEnds();
        }
    }

    // Drops what came after size: a picked file that failed part-way.
    void cutBack(std::int64_t size) {
        CheckIo(out().truncate(size));
        CheckIo(out().seek(size));
        m_size = size;
        if (m_size == 0) {
            m_ends.reset();
        }
    }

    // Puts the merged file in place of the version of the tagline file that
    // was copied; another program's change meanwhile is kept and reported.
    void commit() {
        CheckIo(m_tag.close());
        CommitTagFile(m_new, m_tagFile, m_version, m_content);
    }

private:
    File& out() { return m_new.file(); }

    // Inside the system where it can; reading and writing go on from where
    // it stopped (another file system, an older system).
    void copyTaglineFile() {
        while (m_tag.copyInto(out(), kSystemCopy) > 0) {
        }
        std::vector<char> chunk(std::size_t{1} << 20);
        for (;;) {
            const std::int64_t got = m_tag.read(chunk.data(), chunk.size());
            CheckIo(got < 0 ? static_cast<int>(-got) : kOk);
            if (got == 0) {
                break;
            }
            CheckIo(out().write(chunk.data(), static_cast<std::size_t>(got)));
        }
    }

    // The setting, or with Auto the convention of the bytes the file holds.
    void learnLineEnds() {
        if (m_setting != LineEnds::Auto) {
            m_ends = m_setting;
            return;
        }
        std::vector<char> buffer(std::size_t{64} * 1024);
        LineEnds found = LineEnds::CrLf;
        CheckIo(LineEndsOfFile(out(), buffer, false, found));
        CheckIo(out().seek(m_size));
        m_ends = found;
    }

    std::string m_tagFile;
    LineEnds m_setting;
    File m_tag;
    FileStamp m_version;
    std::optional<std::uint64_t> m_content;
    NewFileBeside m_new;
    std::int64_t m_size = 0;
    std::optional<LineEnds> m_ends;
};

// The folder that holds the tagline file, when the merged file could not be
// made in it: none of its entries may be made, removed or renamed (its mode,
// a read-only file system, or a folder this user may not write).
std::optional<std::string> FolderRefusingNewFiles(const std::string& tagFile) {
    const std::string folder = AbsolutePath(FolderOf(tagFile));
    if (!IsFolder(folder)) {
        return std::nullopt;  // the file's own opening tells of a missing folder
    }
    if (!FolderTakesChanges(tagFile) ||
        (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0 &&
         (errno == EACCES || errno == EROFS || errno == EPERM))) {
        return folder;
    }
    return std::nullopt;
}

}  // namespace

LineEnds AppendPickedFile(const std::string& name, const PickedFileRules& rules,
                          const std::function<void(std::string_view)>& put) {
    // A picked file's lines are read in big pieces: fewer calls to the system.
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    RequireRegularFile(name);
    TextLineFile in;
    in.SetLineEnds(rules.lineEndSetting);
    in.SetReadBuffer(kPiece);
    in.OpenForReading(name);
    // An empty merged file has no convention of its own yet: it takes the
    // picked file's.
    const LineEnds ends = rules.target.value_or(in.LineEndsInForce());
    const std::string_view lineEnd = LineEndBytes(ends);
    std::string piece;
    piece.reserve(kPiece + kPiece / 8);
    // A UTF-8 file's byte order mark belongs to the start of a file, not
    // inside the tagline file's lines.
    std::string_view first;
    if (in.ReadLineView(first)) {
        // A file that holds a byte order mark and nothing more (an editor's
        // empty UTF-8 file) has no line to add, not an empty one.
        if (first == kUtf8ByteOrderMark && in.AtEndOfData()) {
            in.Close();
            return ends;
        }
        if (rules.dropByteOrderMark && first.starts_with(kUtf8ByteOrderMark)) {
            first.remove_prefix(kUtf8ByteOrderMark.size());
        }
        piece.append(first);
        piece.append(LineEndAfter(first, lineEnd));
    }
    for (bool more = true; more;) {
        more = in.ReadLinesInto(piece, lineEnd, kPiece);
        if (!piece.empty()) {
            put(piece);
            piece.clear();
        }
    }
    in.Close();
    return ends;
}

namespace {

// One picked file's taglines into the merged file, in the tagline file's
// code page (a fortune file's cookies one tagline each); gives how many. A
// file whose text the code page cannot hold is refused before any of it goes in.
std::int64_t MergeOnePickedFile(const std::string& name, bool pickedAsFortune,
                                const Settings& settings, MergedFile& merged) {
    const CodePage& page = settings.codePage;
    if (pickedAsFortune || HasStrfileIndex(name)) {
        const LineEnds ends = merged.lineEnds().value_or(
            settings.lineEnds == LineEnds::Auto ? FortuneFileLineEnds(name) : settings.lineEnds);
        const FortuneTaglines cookies =
            ReadFortuneFile(name, page, settings.mergeCodePage, LineEndBytes(ends));
        merged.append(cookies.lines);
        return cookies.count;
    }
    PickedFileRules rules;
    rules.lineEndSetting = settings.lineEnds;
    rules.target = merged.lineEnds();
    std::string text;
    const LineEnds ends =
        AppendPickedFile(name, rules, [&text](std::string_view bytes) { text.append(bytes); });
    const std::string_view lineEnd = LineEndBytes(ends);
    const Conversion conversion =
        ConvertForTagFile(text, lineEnd.front(), page, settings.mergeCodePage);
    if (conversion.refusal) {
        throw QuipError(ConversionRefusalMessage(name, *conversion.refusal));
    }
    std::string_view bytes = conversion.converted ? *conversion.converted : text;
    // A UTF-8 file's byte order mark belongs to the start of a file, not
    // inside the tagline file's lines.
    if (merged.size() > 0 && page.isUtf8() && bytes.starts_with(kUtf8ByteOrderMark)) {
        bytes.remove_prefix(kUtf8ByteOrderMark.size());
    }
    merged.append(bytes);
    return std::count(bytes.begin(), bytes.end(), lineEnd.front());
}

}  // namespace

void MergeFiles(const FileContext& context, Feedback& feedback,
                const std::vector<std::string>& picked, bool pickedAsFortune) {
    // Named once, links resolved: the merge works on the file it copied,
    // whatever happens at its event passes.
    const std::string tagFile = ResolvePath(context.currentTagFile());
    // A device, a FIFO or a socket is refused at once, before the folders are
    // held (a tagline file in /dev would hold /dev). Another program's sort,
    // de-dupe or merge over these folders ends this one before anything changes.
    RequireRegularFile(tagFile);
    OperationLock lock(context, tagFile);
    ActivityScope activity(feedback, "Merging Files...", true);
    const std::string backupFile = CheckBeforeRewriting(context, feedback, tagFile);
    // The merged file is made beside the tagline file: where no file can be
    // made, nothing is done at all.
    if (const std::optional<std::string> folder = FolderRefusingNewFiles(tagFile)) {
        activity.end();
        feedback.message(MessageKind::Error, Format(kMergeFolderRefuses, *folder));
        return;
    }
    if (!BackupMayBeReplaced(context, feedback, tagFile, LinesOfFile(tagFile), backupFile)) {
        return;
    }
    // The backup copy comes first. It reaches the disk and takes its name
    // while the merged file is built, and stands before the merged file
    // takes the tagline file's name; its failure is the one the user reads.
    ByteCopy backup(tagFile, context.settings().backupFileName, true);
    const Settings& settings = context.settings();
    std::optional<MergedFile> merged;
    std::future<void> backupDone;  // ends before merged does
    auto backupInPlace = [&backupDone] {
        if (backupDone.valid()) {
            backupDone.get();
        }
    };
    std::exception_ptr failure;
    // Set when a picked file failed and the files before it stand alone.
    bool keepBefore = false;
    std::int64_t taglines = 0;
    bool fortunes = false;
    try {
        // Once the tagline file is held for the merge, the backup copy is
        // made from it while the merged file is.
        merged.emplace(tagFile, settings.lineEnds);
        backupDone = std::async(std::launch::async, [&] {
            backup.copyFrom(merged->source(), merged->version(), tagFile);
        });
        merged->start();
        for (const std::string& name : picked) {
            feedback.processEvents(EventPass::Now);
            const std::int64_t before = merged->size();
            try {
                // The tagline file is held by this merge, so picking it fails
                // here (code 32), as a file in use does.
                taglines += MergeOnePickedFile(name, pickedAsFortune, settings, *merged);
                fortunes = fortunes || pickedAsFortune || HasStrfileIndex(name);
            } catch (...) {
                // Nothing of this file goes in; the files before it are merged.
                merged->cutBack(before);
                keepBefore = &name != &picked.front();
                throw;
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    backupInPlace();
    if (failure) {
        if (keepBefore) {
            merged->commit();
        }
        std::rethrow_exception(failure);
    }
    merged->commit();
    activity.end();
    std::string message =
        std::to_string(picked.size()) + " File(s) Have Been Merged Into Your Defautlt TagFile";
    // Fortune cookies become taglines of their own: the box counts them.
    if (fortunes) {
        message.append("\n").append(std::to_string(taglines)).append(" Taglines Merged.");
    }
    feedback.message(MessageKind::Information, message);
}

}  // namespace quip
