// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/errors.h"
#include "core/file_checks.h"

namespace quip {

// Opens files under a sharing lock and moves bytes through the descriptor that a File owns. An
// opening runs in a fixed order: the old descriptor is closed, a path to be written is checked,
// OpenFd opens it and tests its kind, Lock takes the lock, and only then is old content cut.
// Failures come back as program codes, negated where the result is otherwise a count or size. A
// failed opening leaves the File closed.
int File::open(const std::string& path, OpenMode mode, unsigned createMode) {
    close();
    if (path.empty()) {
        return kFileNotFound;
    }
    int flags = O_RDONLY;
    bool exclusive = true;
    bool truncate = false;
    switch (mode) {
        case OpenMode::Read:
            exclusive = false;
            break;
        case OpenMode::ReadExclusive:
            break;
        case OpenMode::Write:
            // O_TRUNC is left out on purpose: it would empty the file before the lock is held.
            flags = O_WRONLY | O_CREAT;
            truncate = true;
            break;
        case OpenMode::CreateExclusive:
            flags = O_RDWR | O_CREAT;
            truncate = true;
            break;
        case OpenMode::CreateNew:
            // O_EXCL makes the call fail when the name exists, even as a link that leads nowhere.
            flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
            // A new file that is to hold another's lines takes its look later.
            createMode = 0600;
            break;
        case OpenMode::Append:
            // Without O_CREAT a missing file is an error, and without O_APPEND the position starts
            // at 0, so the caller has to seek to the end.
            flags = O_RDWR;
            break;
    }
    if (flags != O_RDONLY) {
        // This comes before OpenFd because O_CREAT could already have made a file by the time a
        // refusal came.
        if (int rc = WritableCheck(path); rc != kOk) {
            return rc;
        }
    }
    off_t size = 0;
    if (int rc = OpenFd(path, flags, *this, &size, createMode); rc != kOk) {
        return rc;
    }
    int rc = Lock(m_fd, exclusive);
    // An empty file is left as it is: on ext4 emptying a file, even an empty
    // one, makes its closing write its data out at once (the guard for files
    // rewritten in place), which for a new file only costs time.
    if (rc == kOk && truncate && size != 0 && ::ftruncate(m_fd, 0) != 0) {
        rc = ErrorCodeFromErrno(errno);
    }
    if (rc != kOk) {
        close();
    }
    return rc;
}

int File::close() {
    if (m_fd < 0) {
        return kOk;
    }
    // A failed close is not tried again, even after EINTR: Linux has already freed the number,
    // which another thread may have reused.
    int rc = ::close(m_fd) == 0 ? kOk : ErrorCodeFromErrno(errno);
    m_fd = -1;
    return rc;
}

std::int64_t File::read(void* buffer, std::size_t size) {
    for (;;) {
        ssize_t got = ::read(m_fd, buffer, size);
        // A count smaller than size is passed on as it is; only 0 means the end.
        if (got >= 0) {
            return got;
        }
        if (errno != EINTR) {
            return -ReadErrorCodeFromErrno(errno);
        }
    }
}

std::int64_t File::copyInto(File& to, std::size_t size) {
    for (;;) {
        // The null offsets make the system use and advance the positions of both files.
        const ssize_t copied = ::copy_file_range(m_fd, nullptr, to.m_fd, nullptr, size, 0);
        if (copied >= 0) {
            return copied;
        }
        if (errno != EINTR) {
            // Two file systems that cannot be copied between give EXDEV (18), which comes back as
            // -1018.
            return -ErrorCodeFromErrno(errno);
        }
    }
}

int File::write(const void* data, std::size_t size) {
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t put = ::write(m_fd, at, size);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return ErrorCodeFromErrno(errno);
        }
        // The system may take only part: if 4 of 10 bytes go out, the next round writes the other
        // 6. After an error, the bytes already written stay in the file.
        at += put;
        size -= static_cast<std::size_t>(put);
    }
    return kOk;
}

std::int64_t File::size() const {
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) {
        return -ErrorCodeFromErrno(errno);
    }
    return st.st_size;
}

int File::seek(std::int64_t offset) {
    return ::lseek(m_fd, offset, SEEK_SET) < 0 ? ErrorCodeFromErrno(errno) : kOk;
}

int File::truncate(std::int64_t offset) {
    // The position does not move, and an offset past the end lengthens the file with zeros.
    return ::ftruncate(m_fd, offset) != 0 ? ErrorCodeFromErrno(errno) : kOk;
}

int File::sync() {
    return ::fsync(m_fd) != 0 ? ErrorCodeFromErrno(errno) : kOk;
}

unsigned File::mode() const {
    struct stat st {};
    return ::fstat(m_fd, &st) == 0 ? static_cast<unsigned>(st.st_mode & 07777) : 0600;
}

FileStamp File::stamp() const {
    struct stat st {};
    return ::fstat(m_fd, &st) == 0 ? StampFrom(st) : FileStamp{};
}

int OpenFd(const std::string& path, int flags, File& file, off_t* size, unsigned createMode) {
    // O_NONBLOCK keeps a FIFO from holding up the call, and O_NOCTTY keeps a terminal from
    // becoming the controlling one.
    file.adopt(::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY,
                      static_cast<mode_t>(createMode & 07777)));
    const int fd = file.fd();
    if (fd < 0) {
        return CodeFromErrno(errno, path);
    }
    struct stat st {};
    int rc = ::fstat(fd, &st) == 0 ? KindCode(st) : ErrorCodeFromErrno(errno);
    if (size != nullptr) {
        *size = st.st_size;
    }
    // The flag changes nothing for a regular file, only what else would open.
    if (rc == kOk && !S_ISREG(st.st_mode) &&
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        rc = ErrorCodeFromErrno(errno);
    }
    if (rc != kOk) {
        file.close();
    }
    return rc;
}

// Nothing is returned: the caller sees a failure as a negative fd(), and has to test the file's
// kind itself.
void OpenNoFollow(const std::string& path, File& file) {
    file.adopt(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
}

int Lock(int fd, bool exclusive) {
    // LOCK_NB fails at once instead of waiting. The lock binds only those who also use flock, and
    // a second opening in this same process conflicts as well.
    if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        return errno == EWOULDBLOCK ? kSharingViolation : ErrorCodeFromErrno(errno);
    }
    return kOk;
}

}  // namespace quip
