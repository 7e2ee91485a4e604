// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/errors.h"

#include <cerrno>

namespace quip {

// Turns system errors into the program's codes and those codes into text for the user. An errno
// goes through ErrorCodeFromErrno, or through ReadErrorCodeFromErrno after a failed read, and the
// code that comes out is what IoErrorText words. The functions keep no state, so they can be
// called in any order.
std::string IoErrorText(int code) {
    switch (code) {
        case kFileNotFound:
            return "File not found";
        case kPathNotFound:
            return "Invalid filename";
        case kTooManyOpenFiles:
            return "Too many open files";
        case kAccessDenied:
            return "File access denied";
        case kReadBeyondEnd:
            return "Read beyond end of file";
        case kDiskFull:
            return "Disk full";
        case kInvalidNumericInput:
            return "Invalid numeric input";
        case kNotEnoughMemory:
            return "Not enough memory";
        case kWriteFault:
            return "Disk write error";
        case kReadFault:
            return "Disk read error";
        case kFileExists:
            return "File already exists";
        case kNotRegularFile:
            return "Not a regular file";
        case kChangedMeanwhile:
            return "File changed by another program meanwhile";
        case kOwnerNotKept:
            return "File belongs to another user";
        case kOpenElsewhere:
            return "File open for writing in another program";
        default:
            // kSharingViolation has no case above and reads "I/O error 32".
            return "I/O error " + std::to_string(code);
    }
}

int ErrorCodeFromErrno(int err) {
    switch (err) {
        case 0:
            return kOk;
        case ENOENT:
            return kFileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return kPathNotFound;
        case EMFILE:
        case ENFILE:
            return kTooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ETXTBSY:
        case EBUSY:
            return kAccessDenied;
        case ENOMEM:
            return kNotEnoughMemory;
        case EIO:
            // An errno does not tell a read from a write, so callers that read must use
            // ReadErrorCodeFromErrno.
            return kWriteFault;
        case EEXIST:
            return kFileExists;
        case ENXIO:
        case ENODEV:
            return kNotRegularFile;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return kDiskFull;
        case EWOULDBLOCK:
            return kSharingViolation;
        default:
            // The base keeps the number apart from the program's own codes: errno 32 becomes 1032,
            // not kSharingViolation.
            return kUnmappedBase + err;
    }
}

int ReadErrorCodeFromErrno(int err) {
    return err == EIO ? kReadFault : ErrorCodeFromErrno(err);
}

std::string Format(std::string_view pattern, std::string_view text) {
    std::string out(pattern);
    if (auto at = out.find("%s"); at != std::string::npos) {
        // Only the first mark is replaced, and the inserted text is not searched again: "Open %s?"
        // with "a%s" gives "Open a%s?". A pattern without the mark comes back unchanged and the
        // text is dropped.
        out.replace(at, 2, text);
    }
    return out;
}

}  // namespace quip
