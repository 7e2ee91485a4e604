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
#include "core/files.h"
#include "core/textlinefile.h"
#include "core/texts.h"
#include "ops/convert.h"
#include "ops/dedupe.h"
#include "ops/fortune.h"
#include "ops/oplock.h"

namespace quip {
namespace {

constexpr std::size_t kChunkSize = 8192;
// The most the system copies in one call.
constexpr std::size_t kSystemCopy = std::size_t{1} << 30;

}  // namespace

bool HasAttribute(const std::string& name, std::uint16_t attributes) {
    const bool folder = IsFolder(name);
    if (!folder && !FileExists(name)) {
        return false;
    }
    std::uint16_t held = 0;
    if (folder) {
        held |= kAttributeFolder;
    }
    if (IsReadOnlyFile(name)) {
        held |= kAttributeReadOnly;
    }
    const std::string fileName = FileNameOf(name);
    if (fileName.size() > 1 && fileName.front() == '.' && fileName != "..") {
        held |= kAttributeHidden;
    }
    return (held & attributes) == attributes;
}

namespace {

// A byte copy in two steps: the constructor checks both files and makes the
// copy beside the destination (or, in a folder that takes no new files, over
// it), and finish() puts it in place, flushed to disk. The merge has the
// bytes copied and the backup put in place on a thread of its own while it
// builds the merged file.
class ByteCopy {
public:
    // With later, the bytes come from copyFrom.
    ByteCopy(const std::string& source, const std::string& destination, bool later = false) {
        // Messages name the destination as given; the copy goes to the file it names.
        std::string shown = AbsolutePath(destination);
        if (HasAttribute(shown, kAttributeFolder)) {
            shown = JoinPath(shown, FileNameOf(source));
        }
        const std::string target = ResolvePath(shown);
        m_cannotCreate = Format(kCannotCreateFile, shown);
        File from;
        if (from.open(source, OpenMode::Read) != kOk) {
            throw QuipError(Format(kCannotOpenFile, source));
        }
        // The copy never replaces its own source, a file no one may write, or
        // anything but a regular file.
        if (SameFile(source, target) || IsReadOnlyFile(target) || RegularFileCheck(target) != kOk) {
            throw QuipError(m_cannotCreate);
        }
        // Held for the copy alone: a destination another opening holds is not
        // replaced, and nobody opens it meanwhile.
        if (FileExists(target) && m_held.open(target, OpenMode::ReadExclusive) != kOk) {
            throw QuipError(m_cannotCreate);
        }
        // The copy takes the destination's name only once it is complete and on
        // disk, so the destination is always a whole file: the old one or the copy.
        // A folder that takes no new files gets the copy written in place.
        if (!FolderTakesChanges(target)) {
            m_held.close();
            File to;
            if (to.open(target, OpenMode::CreateExclusive) != kOk) {
                throw QuipError(m_cannotCreate);
            }
            copyAt(from, to);
            if (to.close() != kOk) {
                throw QuipError(kStreamWriteError);
            }
            return;
        }
        // A copy that a killed run left half made beside the destination goes first.
        RemoveLeftovers(target);
        if (m_to.create(target) != kOk) {
            throw QuipError(m_cannotCreate);
        }
        m_to.setModeForNew(from.mode());
        if (!later) {
            copyAt(from, m_to.file());
        }
        m_later = later;
        m_pending = true;
    }

    // The bytes of source from its start, read at offsets of their own so
    // that its position stays where another reader has it; then finish().
    // A source that another program wrote meanwhile is no version to keep:
    // the old destination stays, and ChangedMeanwhileError tells of it.
    void copyFrom(const File& source, const FileStamp& version, const std::string& sourceName) {
        if (m_later && m_pending) {
            copyAt(source, m_to.file());
            if (source.stamp() != version) {
                throw ChangedMeanwhileError(sourceName);
            }
        }
        finish();
    }

    void finish() {
        if (!m_pending) {
            return;
        }
        m_pending = false;
        const int rc = m_to.commit();
        m_held.close();
        if (rc == kAccessDenied || rc == kNotRegularFile) {
            throw QuipError(m_cannotCreate);
        }
        if (rc != kOk) {
            throw QuipError(kStreamWriteError);
        }
    }

private:
    // The bytes of from, from its start, read at offsets of their own (its
    // position stays where another reader has it): inside the system first,
    // where no byte passes through the program; where it cannot copy, or its
    // copy fails, reading and writing go on from where it stopped, and tell a
    // failed read from a failed write. A backup cut short must not pass for
    // a complete one.
    static void copyAt(const File& from, File& to) {
        off_t at = 0;
        for (;;) {
            const ssize_t copied =
                ::copy_file_range(from.fd(), &at, to.fd(), nullptr, kSystemCopy, 0);
            if (copied > 0) {
                continue;
            }
            if (copied < 0 && errno == EINTR) {
                continue;
            }
            break;  // the end, or a copy the system cannot make: read and write on
        }
        std::vector<char> chunk(kChunkSize);
        for (;;) {
            const ssize_t got = ::pread(from.fd(), chunk.data(), chunk.size(), at);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                throw QuipError(kStreamReadError);
            }
            if (got == 0) {
                break;
            }
            if (to.write(chunk.data(), static_cast<std::size_t>(got)) != kOk) {
                throw QuipError(kStreamWriteError);
            }
            at += got;
        }
    }

    std::string m_cannotCreate;
    File m_held;
    NewFileBeside m_to;
    bool m_later = false;
    bool m_pending = false;
};

}  // namespace

void CopyFileChunked(const std::string& source, const std::string& destination) {
    ByteCopy copy(source, destination);
    copy.finish();
}

namespace {

// A merge journal of an earlier version of the program: its name is the
// program's own, and it is only ever removed.
constexpr char kOldJournalSuffix[] = ".merge";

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
        m_version = m_tag.stamp();
        if (m_new.create(tagFile) != kOk) {
            throw QuipError(Format(kCannotCreateFile, tagFile));
        }
    }

    // The tagline file as this merge holds it open, and the version it had then.
    const File& source() const { return m_tag; }
    const FileStamp& version() const { return m_version; }

    // The tagline file's bytes, with appending's Ctrl-Z rule.
    void start() {
        copyTaglineFile();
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
        CommitTagFile(m_new, m_tagFile, m_version);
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

void TidyAfterKilledRun(const std::string& tagFile) {
    if (tagFile.empty()) {
        return;
    }
    RemoveLeftovers(tagFile);
    for (const std::string& path : LeftoversBeside(tagFile, kOldJournalSuffix)) {
        ::unlink(path.c_str());
    }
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
    // Another program's sort, de-dupe or merge over these folders ends this
    // one before anything changes.
    // A device, a FIFO or a socket is refused at once, before the folders are
    // held (a tagline file in /dev would hold /dev).
    RequireRegularFile(tagFile);
    OperationLock lock(context, tagFile);
    ActivityScope activity(feedback, "Merging Files...", true);
    TidyAfterKilledRun(tagFile);
    RequireRegularFile(tagFile);
    // The merged file takes the tagline file's name, which would part it from
    // other names it has.
    RefuseSplittingLinks(tagFile);
    const std::string backupPath = ResolvePath(context.settings().backupFileName);
    RefuseProgramFile(context, tagFile);
    RefuseProgramFile(context, backupPath);
    RemoveStrayDedupeFile(context, tagFile, backupPath);
    // The merged file is made beside the tagline file: where no file can be
    // made, nothing is done at all.
    if (const std::optional<std::string> folder = FolderRefusingNewFiles(tagFile)) {
        activity.end();
        feedback.message(MessageKind::Error, Format(kMergeFolderRefuses, *folder));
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
