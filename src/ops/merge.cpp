#include "ops/merge.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <optional>

#include "ops/convert.h"
#include "ops/fortune.h"
#include "ops/oplock.h"
#include "ops/textlinefile.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/texts.h"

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

void CopyFileChunked(const std::string& source, const std::string& destination) {
    // Messages name the destination as given; the copy goes to the file it names.
    std::string shown = AbsolutePath(destination);
    if (HasAttribute(shown, kAttributeFolder)) {
        shown = JoinPath(shown, FileNameOf(source));
    }
    const std::string target = ResolvePath(shown);
    const std::string cannotCreate = Format(kCannotCreateFile, shown);
    std::vector<char> chunk(kChunkSize);
    File from;
    if (from.open(source, OpenMode::Read) != kOk) {
        throw QuipError(Format(kCannotOpenFile, source));
    }
    // The copy never replaces its own source, a file no one may write, or
    // anything but a regular file.
    if (SameFile(source, target) || IsReadOnlyFile(target) || RegularFileCheck(target) != kOk) {
        throw QuipError(cannotCreate);
    }
    // Held for the copy alone: a destination another opening holds is not
    // replaced, and nobody opens it meanwhile.
    File held;
    if (FileExists(target) && held.open(target, OpenMode::ReadExclusive) != kOk) {
        throw QuipError(cannotCreate);
    }
    auto copy = [&](File& to) {
        // Inside the system first, where no byte passes through the program.
        // Where it cannot copy, or its copy fails, reading and writing go on
        // from where it stopped, and tell a failed read from a failed write.
        while (from.copyInto(to, kSystemCopy) > 0) {
        }
        // A failed read or write is raised: a backup cut short must not pass
        // for a complete one.
        for (;;) {
            const std::int64_t got = from.read(chunk.data(), chunk.size());
            if (got < 0) {
                throw QuipError(kStreamReadError);
            }
            if (got == 0) {
                break;
            }
            if (to.write(chunk.data(), static_cast<std::size_t>(got)) != kOk) {
                throw QuipError(kStreamWriteError);
            }
        }
    };
    // The copy takes the destination's name only once it is complete and on
    // disk, so the destination is always a whole file: the old one or the copy.
    // A folder that takes no new files gets the copy written in place.
    if (!FolderTakesChanges(target)) {
        held.close();
        File to;
        if (to.open(target, OpenMode::CreateExclusive) != kOk) {
            throw QuipError(cannotCreate);
        }
        copy(to);
        if (to.close() != kOk) {
            throw QuipError(kStreamWriteError);
        }
        return;
    }
    // A copy that a killed run left half made beside the destination goes first.
    RemoveLeftovers(target);
    NewFileBeside to;
    if (to.create(target) != kOk) {
        throw QuipError(cannotCreate);
    }
    to.setModeForNew(from.mode());
    copy(to.file());
    const int rc = to.commit();
    if (rc == kAccessDenied || rc == kNotRegularFile) {
        throw QuipError(cannotCreate);
    }
    if (rc != kOk) {
        throw QuipError(kStreamWriteError);
    }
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
    MergedFile(const std::string& tagFile, LineEnds setting) : m_tagFile(tagFile) {
        CheckIo(m_tag.open(tagFile, OpenMode::Append));
        m_version = m_tag.stamp();
        if (m_new.create(tagFile) != kOk) {
            throw QuipError(Format(kCannotCreateFile, tagFile));
        }
        copyTaglineFile();
        // A Ctrl-Z near the end ends the old data: the new lines go where it stood.
        CheckIo(CutAtCtrlZNearEnd(out()));
        m_size = out().size();
        CheckIo(m_size < 0 ? static_cast<int>(-m_size) : kOk);
        m_setting = setting;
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
        constexpr std::size_t kSystemCopy = std::size_t{1} << 30;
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
    File m_tag;
    FileStamp m_version;
    NewFileBeside m_new;
    std::int64_t m_size = 0;
    LineEnds m_setting = LineEnds::CrLf;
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
        piece.append(lineEnd);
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
    OperationLock lock(context, tagFile);
    ActivityScope activity(feedback, "Merging Files...", true);
    TidyAfterKilledRun(tagFile);
    const std::string backup = ResolvePath(context.settings().backupFileName);
    RequireRegularFile(tagFile);
    RefuseProgramFile(context, tagFile);
    RefuseProgramFile(context, backup);
    // The merged file is made beside the tagline file: where no file can be
    // made, nothing is done at all.
    if (const std::optional<std::string> folder = FolderRefusingNewFiles(tagFile)) {
        activity.end();
        feedback.message(MessageKind::Error, Format(kMergeFolderRefuses, *folder));
        return;
    }
    CopyFileChunked(tagFile, context.settings().backupFileName);

    const Settings& settings = context.settings();
    MergedFile merged(tagFile, settings.lineEnds);
    std::int64_t taglines = 0;
    bool fortunes = false;
    for (std::size_t k = 0; k < picked.size(); ++k) {
        feedback.processEvents(EventPass::Now);
        const std::int64_t before = merged.size();
        try {
            // The tagline file is held by this merge, so picking it fails
            // here (code 32) instead of growing without end.
            taglines += MergeOnePickedFile(picked[k], pickedAsFortune, settings, merged);
            fortunes = fortunes || pickedAsFortune || HasStrfileIndex(picked[k]);
        } catch (...) {
            // Nothing of this file goes in; the files before it are merged.
            const std::exception_ptr failure = std::current_exception();
            if (k > 0) {
                merged.cutBack(before);
                merged.commit();
            }
            std::rethrow_exception(failure);
        }
    }
    merged.commit();
    activity.end();
    std::string message =
        std::to_string(picked.size()) + " File(s) Have Been Merged Into Your Defautlt TagFile";
    // Fortune cookies become taglines of their own: the box counts them.
    if (fortunes) {
        message += "\n" + std::to_string(taglines) + " Taglines Merged.";
    }
    feedback.message(MessageKind::Information, message);
}

}  // namespace quip
