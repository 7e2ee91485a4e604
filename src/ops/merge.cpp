#include "ops/merge.h"

#include <unistd.h>

#include <cstdio>
#include <optional>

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
// A picked file's lines are read in big pieces: fewer calls to the system.
constexpr std::size_t kLineCopyBuffer = std::size_t{1} << 20;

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

// A merge journal stands beside the tagline file while one picked file's
// lines are appended: the file's identity, its length before them and after
// them. A run killed meanwhile leaves it, and the next operation on the
// tagline file cuts the half-appended lines away again.
constexpr char kJournalSuffix[] = ".merge";
constexpr char kJournalMagic[] = "Quipmill merge journal 1";

struct Journal {
    FileStamp file;
    std::int64_t before = 0;
    std::int64_t after = 0;
};

std::string JournalText(const Journal& j) {
    return std::string(kJournalMagic) + "\n" + std::to_string(j.file.device) + " " +
           std::to_string(j.file.inode) + " " + std::to_string(j.before) + " " +
           std::to_string(j.after) + "\n";
}

bool ParseJournal(const std::string& path, Journal& j) {
    File file;
    if (file.open(path, OpenMode::Read) != kOk) {
        return false;
    }
    char text[256];
    const std::int64_t got = file.read(text, sizeof text - 1);
    if (got <= 0) {
        return false;
    }
    text[got] = '\0';
    unsigned long long device = 0, inode = 0;
    long long before = 0, after = 0;
    char magic[64] = {};
    if (std::sscanf(text, "%63[^\n]\n%llu %llu %lld %lld", magic, &device, &inode, &before,
                    &after) != 5 ||
        std::string_view(magic) != kJournalMagic || before < 0 || after < before) {
        return false;
    }
    j.file.device = device;
    j.file.inode = inode;
    j.before = before;
    j.after = after;
    return true;
}

// The journal of one picked file: written and on disk before the first byte is
// appended, removed once the appended lines are on disk (or cut away again).
// In a folder that takes no new files the merge goes on without one.
class JournalScope {
public:
    JournalScope(const std::string& tagFile, const Journal& journal) {
        const std::string text = JournalText(journal);
        const int rc = m_file.create(tagFile, kJournalSuffix);
        if (rc == kAccessDenied) {
            return;
        }
        if (rc != kOk || m_file.file().write(text.data(), text.size()) != kOk ||
            m_file.file().sync() != kOk) {
            throw QuipError(
                Format(kCannotCreateFile, m_file.path().empty() ? tagFile : m_file.path()));
        }
        SyncFolder(FolderOf(tagFile));
    }
    // The new file is never put in place: it goes when the scope ends.

private:
    NewFileBeside m_file;
};

}  // namespace

void TidyAfterKilledRun(const std::string& tagFile) {
    if (tagFile.empty()) {
        return;
    }
    RemoveLeftovers(tagFile);
    for (const std::string& path : LeftoversBeside(tagFile, kJournalSuffix)) {
        Journal journal;
        if (ParseJournal(path, journal)) {
            const FileStamp now = StampOf(tagFile);
            // Only the same file, grown by part of what that merge appended.
            if (now.device == journal.file.device && now.inode == journal.file.inode &&
                now.size > journal.before && now.size < journal.after) {
                File file;
                if (file.open(tagFile, OpenMode::Append) == kOk &&
                    file.truncate(journal.before) == kOk) {
                    file.sync();
                }
            }
        }
        ::unlink(path.c_str());
    }
}

void MergeFiles(const FileContext& context, Feedback& feedback,
                const std::vector<std::string>& picked) {
    // Named once, links resolved: the merge appends to the file it copied,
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
    CopyFileChunked(tagFile, context.settings().backupFileName);

    const Settings& settings = context.settings();
    std::string appended;
    for (const std::string& name : picked) {
        feedback.processEvents(EventPass::Now);
        TextLineFile tag;
        // Appended lines end as the tagline file's own lines do.
        tag.SetLineEnds(settings.lineEnds);
        tag.OpenForAppending(tagFile);
        Journal journal;
        journal.file = tag.Stamp();
        journal.before = journal.file.size;
        std::optional<JournalScope> kept;
        try {
            // While the tagline file is open for appending nobody may open it, so
            // the tagline file among the picked ones fails here (code 32) instead
            // of growing without end. A picked file goes in whole or not at all:
            // its lines are read before the first of them is appended.
            RequireRegularFile(name);
            appended.clear();
            TextLineFile in;
            in.SetLineEnds(settings.lineEnds);
            in.SetReadBuffer(kLineCopyBuffer);
            in.OpenForReading(name);
            // An empty tagline file has no convention of its own yet: it
            // takes the picked file's.
            const std::string_view lineEnd =
                LineEndBytes(journal.before == 0 ? in.LineEndsInForce() : tag.LineEndsInForce());
            // A UTF-8 file's byte order mark belongs to the start of a file,
            // not inside the tagline file's lines.
            std::string_view first;
            if (in.ReadLineView(first)) {
                if (journal.before > 0 && settings.codePage.isUtf8() &&
                    first.starts_with(kUtf8ByteOrderMark)) {
                    first.remove_prefix(kUtf8ByteOrderMark.size());
                }
                appended.append(first);
                appended.append(lineEnd);
            }
            in.ReadLinesInto(appended, lineEnd);
            in.Close();
            journal.after = journal.before + static_cast<std::int64_t>(appended.size());
            kept.emplace(tagFile, journal);
            tag.WriteBytes(appended);
            tag.Sync();
            // Another program that put a file of its own under the name meanwhile
            // keeps it; the lines went to the file it replaced.
            const FileStamp now = StampOf(tagFile);
            if (now.device != journal.file.device || now.inode != journal.file.inode) {
                throw ChangedMeanwhileError(tagFile);
            }
            tag.Close();
        } catch (...) {
            // The part of it that reached the disk goes again, or its last half
            // line would run into the first line of the next merge.
            try {
                tag.CutAt(journal.before);
                tag.Sync();
                tag.Close();
                kept.reset();
            } catch (const std::exception&) {
                // The journal, if it was written, lets the next operation cut.
            }
            throw;
        }
    }
    activity.end();
    feedback.message(
        MessageKind::Information,
        std::to_string(picked.size()) + " File(s) Have Been Merged Into Your Defautlt TagFile");
}

}  // namespace quip
