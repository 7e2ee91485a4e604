// SPDX-License-Identifier: GPL-3.0-or-later
// The texts of failures: system errors mapped to the program's codes, the
// text of each code.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>

#include "core/errors.h"

namespace quip {
namespace {

// Every code of the program's own (errors.h).
const std::set<int> kProgramCodes = {
    kFileNotFound, kPathNotFound,        kTooManyOpenFiles, kAccessDenied,    kNotEnoughMemory,
    kWriteFault,   kReadFault,           kSharingViolation, kFileExists,      kReadBeyondEnd,
    kDiskFull,     kInvalidNumericInput, kNotRegularFile,   kChangedMeanwhile};

TEST(ErrorCodes, FromErrno) {
    const struct {
        int err;
        const char* name;
        int write;  // ErrorCodeFromErrno
        int read;   // ReadErrorCodeFromErrno
    } cases[] = {
        {0, "0", kOk, kOk},
        {ENOENT, "ENOENT", kFileNotFound, kFileNotFound},
        {ENOTDIR, "ENOTDIR", kPathNotFound, kPathNotFound},
        {EMFILE, "EMFILE", kTooManyOpenFiles, kTooManyOpenFiles},
        {EACCES, "EACCES", kAccessDenied, kAccessDenied},
        {EPERM, "EPERM", kAccessDenied, kAccessDenied},
        {EROFS, "EROFS", kAccessDenied, kAccessDenied},
        {EISDIR, "EISDIR", kAccessDenied, kAccessDenied},
        {ENOSPC, "ENOSPC", kDiskFull, kDiskFull},
        {EDQUOT, "EDQUOT", kDiskFull, kDiskFull},
        {EFBIG, "EFBIG", kDiskFull, kDiskFull},
        {EWOULDBLOCK, "EWOULDBLOCK", kSharingViolation, kSharingViolation},
        {EIO, "EIO", kWriteFault, kReadFault},
        {EEXIST, "EEXIST", kFileExists, kFileExists},
        {ENOMEM, "ENOMEM", kNotEnoughMemory, kNotEnoughMemory},
        // No code of their own, although their numbers are codes of the
        // program's (EINTR is 4, EPIPE 32).
        {EINTR, "EINTR", kUnmappedBase + EINTR, kUnmappedBase + EINTR},
        {EPIPE, "EPIPE", kUnmappedBase + EPIPE, kUnmappedBase + EPIPE},
        {EINVAL, "EINVAL", kUnmappedBase + EINVAL, kUnmappedBase + EINVAL},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ErrorCodeFromErrno(c.err), c.write) << c.name;
        EXPECT_EQ(ReadErrorCodeFromErrno(c.err), c.read) << c.name;
    }
}

TEST(ErrorCodes, TextOfEveryCode) {
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {kFileNotFound, "File not found"},
        {kPathNotFound, "Invalid filename"},
        {kTooManyOpenFiles, "Too many open files"},
        {kAccessDenied, "File access denied"},
        {kNotEnoughMemory, "Not enough memory"},
        {kWriteFault, "Disk write error"},
        {kReadFault, "Disk read error"},
        {kSharingViolation, "I/O error 32"},  // a file in use has no text of its own
        {kFileExists, "File already exists"},
        {kReadBeyondEnd, "Read beyond end of file"},
        {kDiskFull, "Disk full"},
        {kInvalidNumericInput, "Invalid numeric input"},
        {kNotRegularFile, "Not a regular file"},
        {kChangedMeanwhile, "File changed by another program meanwhile"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IoErrorText(c.code), c.text) << c.code;
    }
    EXPECT_EQ(std::size(cases), kProgramCodes.size());
}

// A system error without a code of its own shows a number that no code of
// the program has, so its text never names a cause that did not happen.
TEST(ErrorCodes, UnmappedErrnoNeverPosesAsACode) {
    for (int err = 1; err < 256; ++err) {
        for (int code : {ErrorCodeFromErrno(err), ReadErrorCodeFromErrno(err)}) {
            if (kProgramCodes.count(code) != 0) {
                continue;
            }
            EXPECT_EQ(code, kUnmappedBase + err) << std::strerror(err);
            EXPECT_EQ(IoErrorText(code), "I/O error " + std::to_string(kUnmappedBase + err))
                << std::strerror(err);
        }
    }
}

TEST(ErrorCodes, CheckIoRaisesTheCodesText) {
    EXPECT_NO_THROW(CheckIo(kOk));
    try {
        CheckIo(kReadFault);
        ADD_FAILURE() << "no failure raised";
    } catch (const IoError& e) {
        EXPECT_EQ(e.code(), kReadFault);
        EXPECT_STREQ(e.what(), "Disk read error");
    }
}

}  // namespace
}  // namespace quip
