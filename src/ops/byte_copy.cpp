// SPDX-License-Identifier: GPL-3.0-or-later
#include "ops/byte_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/errors.h"
#include "core/file_look.h"
#include "core/file_queries.h"
#include "core/folders.h"
#include "core/leftovers.h"
#include "core/paths.h"
#include "core/texts.h"
#include "core/wholefile.h"

namespace quip {
namespace {

constexpr std::size_t kChunkSize = 8192;
// The most the system copies in one call.
constexpr std::size_t kSystemCopy = std::size_t{1} << 30;

// The bytes of from, from its start, read at offsets of their own (its
// position stays where another reader has it): inside the system first,
// where no byte passes through the program; where it cannot copy, or its
// copy fails, reading and writing go on from where it stopped, and tell a
// failed read from a failed write. A backup cut short must not pass for
// a complete one.
void CopyAt(const File& from, File& to) {
    off_t at = 0;
    for (;;) {
        const ssize_t copied = ::copy_file_range(from.fd(), &at, to.fd(), nullptr, kSystemCopy, 0);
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

}  // namespace

ByteCopy::ByteCopy(const std::string& source, const std::string& destination, bool later) {
    // Messages name the destination as given; the copy goes to the file it names.
    std::string shown = AbsolutePath(destination);
    if (IsFolder(shown)) {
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
        // One made here lets in nobody the source does not.
        if (to.open(target, OpenMode::CreateExclusive, ModeWithoutAcl(from.fd()) & 0777) != kOk) {
            throw QuipError(m_cannotCreate);
        }
        CopyAt(from, to);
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
    // A backup made where none stood carries the source's mode, no wider
    // than the source lets anyone in (its ACL stays behind).
    m_to.setModeForNew(ModeWithoutAcl(from.fd()));
    if (!later) {
        CopyAt(from, m_to.file());
    }
    m_later = later;
    m_pending = true;
}

void ByteCopy::copyFrom(const File& source, const FileStamp& version,
                        const std::string& sourceName) {
    if (m_later && m_pending) {
        CopyAt(source, m_to.file());
        if (source.stamp() != version) {
            throw ChangedMeanwhileError(sourceName);
        }
    }
    finish();
}

void ByteCopy::finish() {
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

void CopyFileChunked(const std::string& source, const std::string& destination) {
    ByteCopy copy(source, destination);
    copy.finish();
}

}  // namespace quip
