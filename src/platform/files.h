#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quip {

// How a file is opened, and what the opening lets others do meanwhile.
enum class OpenMode {
    Read,            // existing file; others may read, not write
    ReadExclusive,   // existing file; nobody else may open it
    Write,           // created or emptied; others may read, not write
    Append,          // existing file, read and write at its end; others may read, not write
    CreateExclusive  // created or emptied, read and write; nobody else may open it
};

// One open file. The lock that stands for the sharing rule is taken before
// anything is truncated, so an opening that must fail changes nothing.
class File {
public:
    File() = default;
    ~File() { close(); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    File& operator=(File&& other) noexcept;

    // Opens path; gives kOk or the program's error code.
    int open(const std::string& path, OpenMode mode);
    bool isOpen() const { return m_fd >= 0; }
    // Closes the file; gives the error code of the close (a late write error).
    int close();

    // Reads up to size bytes; gives the count, 0 at the end, or -code on failure.
    std::int64_t read(void* buffer, std::size_t size);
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
    int fd() const { return m_fd; }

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

// Deletes a file; gives kOk or the error code. A read-only file or a file in a
// folder no one may write is refused with kAccessDenied, also for root.
int DeleteFile(const std::string& path);
// Moves a file to a new name; fails when the target exists. Across file
// systems it copies and then deletes the source. Gives kOk or the error code.
int MoveFile(const std::string& from, const std::string& to);
// Puts the file from in the place of the file to in one step, so that one of
// the two complete files always stands under the name to. Refused like a
// delete of to (read-only, in use, a folder no one may write). When the two
// lie on different file systems, from is first copied beside to. The data of
// from reaches the disk before it takes the name. Gives kOk or the error code.
int ReplaceFile(const std::string& from, const std::string& to);
// Creates an empty file when none exists; gives kOk or the error code.
int CreateEmptyFile(const std::string& path);

// Holds a folder for one program's writing operation: a second program that
// asks for the same folder meanwhile is refused with kSharingViolation.
class FolderLock {
public:
    FolderLock() = default;
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    // Gives kOk, kSharingViolation, or kOk without a lock for a folder that cannot be opened.
    int acquire(const std::string& folder);

private:
    int m_fd = -1;
};

// Paths, with "/" as the separator.
std::string JoinPath(std::string_view folder, std::string_view name);
std::string FolderOf(std::string_view path);      // "" for a bare name
std::string FileNameOf(std::string_view path);    // what follows the last "/"
std::string AbsolutePath(std::string_view path);  // against the current folder, not resolving links
// The folder that holds the running executable.
std::string ExecutableFolder();

}  // namespace quip
