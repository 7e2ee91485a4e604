// SPDX-License-Identifier: GPL-3.0-or-later
// New files, and how a complete file is put in the place of another (or
// given its name) in one step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/file.h"

namespace quip {

// Puts the file from in the place of the file to in one step, so that one of
// the two complete files always stands under the name to. Refused like a
// delete of to (read-only, in use, a folder no one may write), and with
// kChangedMeanwhile when to is no longer the version expected (when one is
// given), checked as NewFileBeside::commit checks it. When the two lie on
// different file systems, from is first copied beside to. The new file takes
// to's mode (and owner and group where allowed), ACL and extended
// attributes; its data and the folder reach the disk. content, when given,
// is the hash (HashOfBytes, core/other_openers.h) of the bytes expected at
// to, as NewFileBeside::expectContent. Other programs' openings of to are
// kept in view, as NewFileBeside::watchOpeners. Gives kOk or the error code.
// Where the file system knows no exchange of names and another program wrote
// the replaced file while from took its name, from stays at to and that
// program's version is kept beside it (see NewFileBeside::keptBeside); its
// name goes to keptBeside, when given, and the call gives kChangedMeanwhile.
int ReplaceFile(const std::string& from, const std::string& to,
                const std::optional<FileStamp>& expected = std::nullopt,
                std::optional<std::uint64_t> content = std::nullopt,
                std::string* keptBeside = nullptr);
// Makes the file `to`, which must not exist yet, holding bytes, with the
// permission bits mode: written under a new name beside it, flushed to disk,
// and given the name only once complete. Gives kOk or the error code
// (kFileExists when a file of that name came meanwhile).
int WriteNewFile(const std::string& to, std::string_view bytes, unsigned mode);
// Creates an empty file when none exists, with no more than the permission
// bits mode (the umask takes more away); gives kOk or the error code.
int CreateEmptyFile(const std::string& path, unsigned mode = 0666);

// A new file that will take the place of target (or become it): made beside
// target under a name no other file has, by an exclusive create that follows
// no link. Written through file(), then put in place by commit(). A file that
// was never put in place is removed when the object ends, on every way out.
// A run killed before that leaves a file whose name RemoveLeftovers knows.
class NewFileBeside {
public:
    NewFileBeside() = default;
    ~NewFileBeside();
    NewFileBeside(const NewFileBeside&) = delete;
    NewFileBeside& operator=(const NewFileBeside&) = delete;

    // Gives kOk or the error code (the folder refuses new files, a full disk).
    // The suffix tells the new files of one purpose from those of another.
    int create(const std::string& target, const std::string& suffix = ".tmp");
    File& file() { return m_file; }
    const std::string& path() const { return m_path; }
    // The mode a target that does not exist yet gets (else the umask's default).
    void setModeForNew(unsigned mode) { m_modeForNew = mode; }
    // Gives the new file now what the file source carries (owner and group
    // where allowed, mode, ACL, extended attributes, and with times its access
    // and modification times, so after the last write), in place of what the
    // commit would take from the file it replaces. Gives kOk or the error code.
    // With dropped, an ACL or attributes that the new file's file system
    // cannot hold are left out and *dropped set (TakeLookOf).
    int takeLookOf(const std::string& source, bool times, bool* dropped = nullptr);
    // The hash (HashOfBytes, core/other_openers.h) of the bytes the version
    // expected by commit holds: where the system gives no change watch, the
    // file that comes out of the exchange is read again and must still hold
    // them, so that a change that kept the size and the times is not lost.
    void expectContent(std::uint64_t hash) { m_content = hash; }
    // Keeps other programs' openings of the replaced file in view through the
    // commit (OpenersWatch), for a file other programs write: the tagline
    // file. The program's own files (settings, state, backups) go without:
    // where no lease can be had the look goes through /proc/PID/fd, and each
    // look there holds a file another program is closing open for an instant
    // (its flock goes a moment later), which that program may meet.
    void watchOpeners() { m_watchOpeners = true; }
    // The version of the file as it stands under the target's name after a
    // commit that succeeded.
    const FileStamp& placed() const { return m_placed; }
    // After a commit that gave kChangedMeanwhile on a file system that knows
    // no exchange of names: the new file stands at the target's name, and the
    // file it replaced, with what another program wrote into it, was kept
    // under this name beside it (KeepNameBeside: "<name>.other-<time>").
    // Empty when the other program's version is at the target's name.
    const std::string& keptBeside() const { return m_keptBeside; }
    // Flushes the data to the disk, gives the file the mode of the file it
    // replaces (its owner and group too, where the process may set them, its
    // ACL and its extended attributes), checks that the target is still the
    // version expected (when one is given; a stamp of no file means the
    // target must still be missing; a changed target gives
    // kChangedMeanwhile), puts it in the target's place and flushes the
    // folder. Over an expected version the names are exchanged and the file
    // that comes out is checked again, so that another program's write at
    // any moment up to then is reported and its version stays at the name.
    // Another program that has the target open for writing, or opens it for
    // writing until the names have changed, gives kOpenElsewhere (the writer
    // in LastWriterMet(), core/other_openers.h) and nothing changes. Refused, with nothing
    // changed, for a target that is not a regular file or lies in a folder that refuses changes. A
    // read-only target is replaced and the new file stays read-only: whether that may happen is the
    // caller's decision. Gives kOk or the error code; after a failure the new file is removed.
    int commit(const std::optional<FileStamp>& expected = std::nullopt);
    // The same, for a target that must not exist yet: never replaces a file.
    int commitNew();

private:
    int finish(const std::optional<FileStamp>& expected, bool replace);
    std::string m_target;
    std::string m_path;
    File m_file;
    std::optional<unsigned> m_modeForNew;
    bool m_ownLook = false;
    std::optional<std::uint64_t> m_content;
    bool m_watchOpeners = false;
    FileStamp m_placed;
    std::string m_keptBeside;
};

// A name beside target that no file has, for a file the user is to see:
// "<target>.<what>-<YYYYMMDD-HHMMSS>", with "-2", "-3"... when that is taken.
// Gives path that name (renamed without replacing anything) and kOk, or the
// error code with path where it was.
int KeepNameBeside(std::string& path, const std::string& target, const char* what);

// A seam for tests of the moments around a commit's exchange of names: a
// function called after the version check, just before the exchange, and
// again just after it, with the target's name. Before the exchange it gives
// 0, or an errno value that the exchange then fails with (EINVAL: as on a
// file system that knows no exchange). The program never sets one; null (the
// default) calls nothing.
enum class CommitMoment { BeforeExchange, AfterExchange };
using CommitSeam = int (*)(CommitMoment moment, const std::string& target);
void SetCommitSeam(CommitSeam seam);

// The first part of the names of the new files made beside target (what
// LeftoversBeside looks for), and the length of the part that makes each one
// new.
std::string NewFilePrefix(const std::string& target);
constexpr std::size_t kUniquePart = 6;  // the Xs of mkostemps

}  // namespace quip
