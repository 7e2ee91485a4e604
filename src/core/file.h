// SPDX-License-Identifier: GPL-3.0-or-later
// One open file: how it is opened, and the version of a file it stands for.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/file_stamp.h"

namespace quip {

// How a file is opened, and what the opening lets others do meanwhile.
enum class OpenMode {
    Read,             // existing file; others may read, not write
    ReadExclusive,    // existing file; nobody else may open it
    Write,            // created or emptied; others may read, not write
    Append,           // existing file, read and write at its end; others may read, not write
    CreateExclusive,  // created or emptied, read and write; nobody else may open it
    CreateNew         // made new, write only, never over an existing name or through a
                      // link, letting in its owner alone (0600); nobody else may open it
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
    // the opening never waits (a FIFO without a writer, a device). A file
    // that Write or CreateExclusive makes gets no more than the permission
    // bits createMode (the umask takes more away); CreateNew's are 0600.
    int open(const std::string& path, OpenMode mode, unsigned createMode = 0666);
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

// How the file code opens a name for a File (never waiting, and never
// following a link where the program's own files are looked at) and takes
// the lock that stands for a sharing rule.
// Opens without ever waiting (a FIFO, a device), then refuses anything that
// is not a regular file before a byte is read, written or cut.
// The size it has once open goes to size, when asked for. A file that
// O_CREAT makes gets no more than the permission bits createMode.
int OpenFd(const std::string& path, int flags, File& file, off_t* size = nullptr,
           unsigned createMode = 0666);
// Opens a name as it stands, never following a link and never waiting: for
// the program's own files, which are looked at and removed.
void OpenNoFollow(const std::string& path, File& file);
// Emulates a file opened without sharing by others: a lock on the open file description.
int Lock(int fd, bool exclusive);

}  // namespace quip
