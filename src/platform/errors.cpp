#include "platform/errors.h"

#include <cerrno>

namespace quip {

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
        default:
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
            return kPathNotFound;
        case EMFILE:
        case ENFILE:
            return kTooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
            return kAccessDenied;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return kDiskFull;
        case EWOULDBLOCK:
            return kSharingViolation;
        default:
            return err;
    }
}

std::string Format(std::string_view pattern, std::string_view text) {
    std::string out(pattern);
    // The search runs once, before the insertion, so a "%s" inside text stays as it is; a pattern
    // without one comes back unchanged.
    if (auto at = out.find("%s"); at != std::string::npos) {
        out.replace(at, 2, text);
    }
    return out;
}

}  // namespace quip
