// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <stdexcept>
#include <string>

namespace quip {

// A failure the user reads in the standard error box. Every failure the program
// does not foresee with a message box of its own travels as one of these.
class QuipError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The program's own error codes. Each stands for one cause; a system error
// with no code of its own is shown as kUnmappedBase plus its errno, so its
// number never equals one of these.
enum ErrorCode : int {
    kOk = 0,
    kFileNotFound = 2,
    kPathNotFound = 3,
    kTooManyOpenFiles = 4,
    kAccessDenied = 5,
    kNotEnoughMemory = 8,
    kWriteFault = 29,  // the disk failed a write (EIO)
    kReadFault = 30,   // the disk failed a read (EIO)
    kSharingViolation = 32,
    kFileExists = 80,
    kReadBeyondEnd = 100,
    kDiskFull = 101,
    kInvalidNumericInput = 106,
    kNotRegularFile = 222,    // a device, a FIFO, a socket: never opened as a file
    kChangedMeanwhile = 223,  // another program changed the file during the operation
    kOwnerNotKept = 224,      // a new file in its place would not belong to the file's owner
    kOpenElsewhere = 225,     // another program has the file open for writing
    kUnmappedBase = 1000,
};

// The text of an I/O failure for a program error code ("File not found", "I/O error 32").
std::string IoErrorText(int code);

// An I/O failure of a text file, carrying its program error code.
class IoError : public QuipError {
public:
    explicit IoError(int code) : QuipError(IoErrorText(code)), m_code(code) {}
    int code() const { return m_code; }

private:
    int m_code;
};

// Maps an errno value to the program's error code; EIO counts as a failed write.
int ErrorCodeFromErrno(int err);
// The same for a failed read: EIO counts as a failed read.
int ReadErrorCodeFromErrno(int err);

// Raises IoError when code is not kOk.
inline void CheckIo(int code) {
    if (code != kOk) {
        throw IoError(code);
    }
}

// Replaces the first "%s" of a message template by a text.
std::string Format(std::string_view pattern, std::string_view text);

}  // namespace quip
