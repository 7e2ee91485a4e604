// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quip {

// How a file is opened, and what the opening lets others do meanwhile.
enum class OpenMode {
    Read,             // existing file; others may read, not write
    ReadExclusive,    // existing file; nobody else may open it
    Write,            // created or emptied; others may read, not write
    Append,           // existing file, read and write at its end; others may read, not write
    CreateExclusive,  // created or emptied, read and write; nobody else may open it
    CreateNew         // made new, write only, never over an existing name or through a
                      // link; nobody else may open it
};

// One version of one file: which file it is, its size, its last change of
// content and its last change of any kind. Two stamps differ when another
// program has replaced or rewritten the file; the second time (st_ctim) also
// catches a writer that keeps the size and sets the modification time back,
// since no program can set it.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = -1;  // -1: no file
    std::int64_t changedNs = 0;
    std::int64_t statusChangedNs = 0;
    bool exists() const { return size >= 0; }
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// One open file. The lock that stands for the sharing rule is taken before
// anything is truncated, so an opening that must fail changes nothing.
class File {
public:
    File() = default;
    ~File() { close(); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens path; gives kOk or the program's error code. Only regular files
    // open (a folder gives kAccessDenied, anything else kNotRegularFile), and
    // the opening never waits (a FIFO without a writer, a device).
    int open(const std::string& path, OpenMode mode);
    // Closes the file; gives the error code of the close (a late write error).
    int close();

    // Reads up to size bytes; gives the count, 0 at the end, or -code on failure.
    std::int64_t read(void* buffer, std::size_t size);
    // Copies up to size bytes from this file's position to the position of
    // to, inside the system (the bytes never pass through the program), and
    // moves both positions on; gives the count, 0 at the end, or -code when
    // the system cannot copy between the two (another file system, an older
    // system) or the copy failed. Both files stand where the copy stopped.
    std::int64_t copyInto(File& to, std::size_t size);
    // Writes all bytes; gives kOk or the error code.
    int write(const void* data, std::size_t size);
    // The file's size in bytes, or -code.
    std::int64_t size() const;
    // Moves to an absolute position; gives kOk or the error code.
    int seek(std::int64_t offset);
    // Cuts the file at offset; gives kOk or the error code.
    int truncate(std::int64_t offset);
    // Flushes the data to the disk; gives kOk or the error code.
    int sync();
    // The version of the open file, and its permission bits.
    FileStamp stamp() const;
    unsigned mode() const;
    int fd() const { return m_fd; }
    // Takes charge of a descriptor opened elsewhere (closing one held before).
    void adopt(int fd) {
        close();
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

// True when an entry of that name exists and is not a folder.
bool FileExists(const std::string& path);
// True when an entry of that name exists and is a folder.
bool IsFolder(const std::string& path);
// True when the file's permission bits let no one write it.
bool IsReadOnlyFile(const std::string& path);
// True when both names reach the same file (after links and relative parts).
bool SameFile(const std::string& a, const std::string& b);
// The version of the file a name reaches (links followed); !exists() when none.
FileStamp StampOf(const std::string& path);
// kOk when the name reaches a regular file or nothing at all; kAccessDenied
// for a folder, kNotRegularFile for a device, a FIFO or a socket. Never opens.
int RegularFileCheck(const std::string& path);
// True when the name itself is a symbolic link whose file does not exist.
bool IsDanglingLink(const std::string& path);

// The file a name stands for, resolved once: an absolute path with every
// symbolic link followed, also the last part, so an operation works on the
// file a link names and the link stays a link. A link whose file does not
// exist gives the name it points to; a name that does not exist gives itself,
// made absolute.
std::string ResolvePath(const std::string& path);

// Holds a file that is about to be deleted or replaced by this program, for it
// alone, in held (while held lives). Refused like a delete (below): kAccessDenied,
// kSharingViolation for a file that another opening holds, kNotRegularFile.
int HoldToReplace(const std::string& path, File& held);
// kOk when this process may make, rename and remove entries in the folder of
// path (its own permission, a file system mounted read-write), else the error
// code. FolderTakesChanges asks the same of every user.
int FolderWritableCheck(const std::string& path);
// Gives the file path the permission bits (rwx for owner, group and others)
// of the file from; gives kOk or the error code.
int CopyPermissions(const std::string& from, const std::string& path);
// How many names the file a name reaches has besides this one (hard links).
std::uint64_t OtherNamesOf(const std::string& path);
// Deletes a file; gives kOk or the error code. A read-only file or a file in a
// folder no one may write is refused with kAccessDenied, also for root.
int DeleteFile(const std::string& path);
// Puts the file from in the place of the file to in one step, so that one of
// the two complete files always stands under the name to. Refused like a
// delete of to (read-only, in use, a folder no one may write), and with
// kChangedMeanwhile when to is no longer the version expected (when one is
// given), checked as NewFileBeside::commit checks it. When the two lie on
// different file systems, from is first copied beside to. The new file takes
// to's mode (and owner and group where allowed), ACL and extended
// attributes; its data and the folder reach the disk. Gives kOk or the error
// code.
int ReplaceFile(const std::string& from, const std::string& to,
                const std::optional<FileStamp>& expected = std::nullopt);
// Makes the file `to`, which must not exist yet, holding bytes, with the
// permission bits mode: written under a new name beside it, flushed to disk,
// and given the name only once complete. Gives kOk or the error code
// (kFileExists when a file of that name came meanwhile).
int WriteNewFile(const std::string& to, std::string_view bytes, unsigned mode);
// Creates an empty file when none exists; gives kOk or the error code.
int CreateEmptyFile(const std::string& path);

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
    int takeLookOf(const std::string& source, bool times);
    // The version of the file as it stands under the target's name after a
    // commit that succeeded.
    const FileStamp& placed() const { return m_placed; }
    // Flushes the data to the disk, gives the file the mode of the file it
    // replaces (its owner and group too, where the process may set them, its
    // ACL and its extended attributes), checks that the target is still the
    // version expected (when one is given; a stamp of no file means the
    // target must still be missing; a changed target gives
    // kChangedMeanwhile), puts it in the target's place and flushes the
    // folder. Over an expected version the names are exchanged and the file
    // that comes out is checked again, so that another program's write at
    // any moment up to then is reported and its version stays at the name. Refused, with nothing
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
    FileStamp m_placed;
};

// A seam for tests of the moments around a commit's exchange of names: a
// function called after the version check, just before the exchange, and
// again just after it, with the target's name. Before the exchange it gives
// 0, or an errno value that the exchange then fails with (EINVAL: as on a
// file system that knows no exchange). The program never sets one; null (the
// default) calls nothing.
enum class CommitMoment { BeforeExchange, AfterExchange };
using CommitSeam = int (*)(CommitMoment moment, const std::string& target);
void SetCommitSeam(CommitSeam seam);

// The files that NewFileBeside made beside target with that suffix and that
// no living run holds: what a killed run left. Only names of the program's
// own pattern, regular files of this user, are listed.
std::vector<std::string> LeftoversBeside(const std::string& target,
                                         const std::string& suffix = ".tmp");
// Removes what a killed run of this program left beside target: the new
// files made by NewFileBeside for it that were never put in place. Files the
// program did not make are never touched.
void RemoveLeftovers(const std::string& target);
// Removes the name itself (a link is removed, never followed) when it is a
// file or a link; gives kOk when nothing of that name is left, kAccessDenied
// for a folder, kNotRegularFile for a device, a FIFO or a socket, and
// kSharingViolation for a file that another opening holds.
int RemoveName(const std::string& path);
// True unless the folder of path refuses new, removed and moved entries (a
// folder no one may write, for every user).
bool FolderTakesChanges(const std::string& path);
// A clear failure for a name that reaches a device, a FIFO or a socket:
// QuipError "<path> is not a regular file". A folder is left to the
// operation's own failure for it.
void RequireRegularFile(const std::string& path);

// Flushes a folder's entries to the disk (after a rename or a link in it).
void SyncFolder(const std::string& folder);

// Holds a folder for one program's writing operation: a second program that
// asks for the same folder meanwhile is refused with kSharingViolation.
class FolderLock {
public:
    // Gives kOk, kSharingViolation, or kOk without a lock for a folder that cannot be opened.
    int acquire(const std::string& folder);

private:
    File m_folder;
};

// Paths, with "/" as the separator.
std::string JoinPath(std::string_view folder, std::string_view name);
std::string FolderOf(std::string_view path);      // "" for a bare name
std::string FileNameOf(std::string_view path);    // what follows the last "/"
std::string AbsolutePath(std::string_view path);  // against the current folder, not resolving links
// The folder that holds the running executable, and the executable itself.
std::string ExecutableFolder();
std::string ExecutablePath();

}  // namespace quip
