// SPDX-License-Identifier: GPL-3.0-or-later
// A disk that fails its reads, for tests of the real program: loaded with
// LD_PRELOAD, it makes read() fail with EIO on every file whose path ends in
// the name that QUIPMILL_TEST_EIO_NAME gives. Every other read goes through.

#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using ReadFunction = ssize_t (*)(int, void*, size_t);

bool FailsItsReads(int fd) {
    const char* name = std::getenv("QUIPMILL_TEST_EIO_NAME");
    if (name == nullptr || *name == '\0') {
        return false;
    }
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[PATH_MAX];
    const ssize_t length = ::readlink(link, path, sizeof path - 1);
    const std::size_t nameLength = std::strlen(name);
    if (length <= 0 || static_cast<std::size_t>(length) < nameLength) {
        return false;
    }
    path[length] = '\0';
    return std::strcmp(path + length - static_cast<ssize_t>(nameLength), name) == 0;
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
    static const auto real = reinterpret_cast<ReadFunction>(::dlsym(RTLD_NEXT, "read"));
    if (FailsItsReads(fd)) {
        errno = EIO;
        return -1;
    }
    return real(fd, buffer, count);
}
