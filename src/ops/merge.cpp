#include "ops/merge.h"

#include <filesystem>

#include "ops/oplock.h"
#include "ops/textlinefile.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace quip {
namespace {

constexpr std::size_t kChunkSize = 8192;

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
    std::string target = AbsolutePath(destination);
    if (HasAttribute(target, kAttributeFolder)) {
        target = JoinPath(target, FileNameOf(source));
    }
    std::vector<char> chunk(kChunkSize);
    File from;
    if (from.open(source, OpenMode::Read) != kOk) {
        throw QuipError(Format("Cannot open file %s", source));
    }
    // Declared after the source, so it is closed first on every way out.
    File to;
    if (to.open(target, OpenMode::CreateExclusive) != kOk) {
        throw QuipError(Format("Cannot create file %s", target));
    }
    // A failed read or write is raised: a backup cut short must not pass for a
    // complete one.
    for (;;) {
        const std::int64_t got = from.read(chunk.data(), chunk.size());
        if (got < 0) {
            throw QuipError("Stream read error");
        }
        if (got == 0) {
            break;
        }
        if (to.write(chunk.data(), static_cast<std::size_t>(got)) != kOk) {
            throw QuipError("Stream write error");
        }
    }
    if (to.close() != kOk) {
        throw QuipError("Stream write error");
    }
}

void MergeFiles(OpHost& host, const std::vector<std::string>& picked) {
    // Named once: the merge appends to the file it copied, whatever happens at
    // its event passes.
    const std::string tagFile = host.currentTagFile();
    // Another program's sort, de-dupe or merge over these folders ends this
    // one before anything changes.
    OperationLock lock(host, tagFile);
    ActivityScope activity(host, "Merging Files...", true);
    CopyFileChunked(tagFile, host.settings().backupFileName);

    std::string line;
    for (const std::string& name : picked) {
        host.processEvents();
        TextLineFile tag;
        tag.OpenForAppending(tagFile);
        std::error_code ec;
        const std::uintmax_t before = std::filesystem::file_size(tagFile, ec);
        try {
            // While the tagline file is open for appending nobody may open it, so
            // the tagline file among the picked ones fails here (code 32) instead
            // of growing without end.
            TextLineFile in;
            in.OpenForReading(name);
            while (!in.AtEndOfData()) {
                in.ReadLine(line);
                tag.WriteLine(line);
            }
            in.Close();
            tag.Close();
        } catch (...) {
            // A picked file goes in whole or not at all: the part of it that
            // reached the disk goes again, or its last half line would run
            // into the first line of the next merge.
            try {
                tag.Close();
            } catch (const std::exception&) {
                // The cut below takes away whatever this write left.
            }
            if (!ec) {
                std::filesystem::resize_file(tagFile, before, ec);
            }
            throw;
        }
    }
    activity.end();
    host.message(
        MessageKind::Information,
        std::to_string(picked.size()) + " File(s) Have Been Merged Into Your Defautlt TagFile");
}

}  // namespace quip
