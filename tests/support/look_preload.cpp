// SPDX-License-Identifier: GPL-3.0-or-later
// How the real program's new files look from their first moment, and a file
// system without user attributes, for tests. Loaded with LD_PRELOAD into the
// program, it looks at each file under a folder right after every call that
// makes a file or changes what it lets others do, and writes down what it
// lets them do then: so a file that was open to others for an instant shows,
// however short the instant.
//
// QUIPMILL_TEST_LOOK_FOLDER    the folder (an absolute path with no link in it)
//                              whose files are looked at
// QUIPMILL_TEST_LOOK_RECORD    one line for each look, appended:
//                              "<mode in octal> <acl> <call> <path>", acl 1 when
//                              the file has an access ACL beyond its mode, else 0
// QUIPMILL_TEST_LOOK_NO_ATTRS  a folder whose files take no user attribute
//                              (user.*): fsetxattr fails with ENOTSUP, as on a
//                              file system that holds none

#undef _FORTIFY_SOURCE

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <string>

namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

template <typename F>
F Real(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

std::string PathOf(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[PATH_MAX];
    const ssize_t got = ::readlink(link, path, sizeof path - 1);
    return got > 0 ? std::string(path, static_cast<std::size_t>(got)) : std::string();
}

bool Under(const std::string& path, const std::string& folder) {
    return !folder.empty() && path.size() > folder.size() &&
           path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// Writes down how the open file fd looks now, when it lies under the folder.
void Look(int fd, const char* call) {
    if (fd < 0) {
        return;
    }
    const int saved = errno;
    static const std::string folder = Env("QUIPMILL_TEST_LOOK_FOLDER");
    static const std::string record = Env("QUIPMILL_TEST_LOOK_RECORD");
    const std::string path = PathOf(fd);
    struct stat st {};
    if (!record.empty() && Under(path, folder) && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        char link[64];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const bool acl = ::getxattr(link, "system.posix_acl_access", nullptr, 0) > 0;
        char line[PATH_MAX + 64];
        const int n = std::snprintf(line, sizeof line, "%04o %d %s %s\n",
                                    static_cast<unsigned>(st.st_mode & 07777), acl ? 1 : 0, call,
                                    path.c_str());
        using OpenAt = int (*)(int, const char*, int, ...);
        static const OpenAt realOpenAt = Real<OpenAt>("openat");
        const int out =
            realOpenAt(AT_FDCWD, record.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (out >= 0) {
            [[maybe_unused]] ssize_t put = ::write(out, line, static_cast<std::size_t>(n));
            ::close(out);
        }
    }
    errno = saved;
}

mode_t ModeArgument(int flags, va_list args) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
}

}  // namespace

extern "C" {

#define QUIP_OPEN(name)                                \
    int name(const char* path, int flags, ...) {       \
        va_list args;                                  \
        va_start(args, flags);                         \
        const mode_t mode = ModeArgument(flags, args); \
        va_end(args);                                  \
        using Fn = int (*)(const char*, int, ...);     \
        static const Fn real = Real<Fn>(#name);        \
        const int fd = real(path, flags, mode);        \
        if ((flags & O_CREAT) != 0) {                  \
            Look(fd, #name);                           \
        }                                              \
        return fd;                                     \
    }
#define QUIP_OPENAT(name)                                 \
    int name(int dir, const char* path, int flags, ...) { \
        va_list args;                                     \
        va_start(args, flags);                            \
        const mode_t mode = ModeArgument(flags, args);    \
        va_end(args);                                     \
        using Fn = int (*)(int, const char*, int, ...);   \
        static const Fn real = Real<Fn>(#name);           \
        const int fd = real(dir, path, flags, mode);      \
        if ((flags & O_CREAT) != 0) {                     \
            Look(fd, #name);                              \
        }                                                 \
        return fd;                                        \
    }

QUIP_OPEN(open)
QUIP_OPEN(open64)
QUIP_OPENAT(openat)
QUIP_OPENAT(openat64)

int __open_2(const char* path, int flags) {
    return open(path, flags);
}
int __open64_2(const char* path, int flags) {
    return open64(path, flags);
}
int __openat_2(int dir, const char* path, int flags) {
    return openat(dir, path, flags);
}
int __openat64_2(int dir, const char* path, int flags) {
    return openat64(dir, path, flags);
}

int creat(const char* path, mode_t mode) {
    return open(path, O_WRONLY | O_CREAT | O_TRUNC, mode);
}
int creat64(const char* path, mode_t mode) {
    return open64(path, O_WRONLY | O_CREAT | O_TRUNC, mode);
}

#define QUIP_TEMP(name, params, args)           \
    int name params {                           \
        using Fn = int(*) params;               \
        static const Fn real = Real<Fn>(#name); \
        const int fd = real args;               \
        Look(fd, #name);                        \
        return fd;                              \
    }

QUIP_TEMP(mkstemp, (char* name), (name))
QUIP_TEMP(mkstemp64, (char* name), (name))
QUIP_TEMP(mkostemp, (char* name, int flags), (name, flags))
QUIP_TEMP(mkostemp64, (char* name, int flags), (name, flags))
QUIP_TEMP(mkstemps, (char* name, int suffix), (name, suffix))
QUIP_TEMP(mkstemps64, (char* name, int suffix), (name, suffix))
QUIP_TEMP(mkostemps, (char* name, int suffix, int flags), (name, suffix, flags))
QUIP_TEMP(mkostemps64, (char* name, int suffix, int flags), (name, suffix, flags))

int fchmod(int fd, mode_t mode) {
    using Fn = int (*)(int, mode_t);
    static const Fn real = Real<Fn>("fchmod");
    const int rc = real(fd, mode);
    Look(fd, "fchmod");
    return rc;
}

int fchown(int fd, uid_t owner, gid_t group) {
    using Fn = int (*)(int, uid_t, gid_t);
    static const Fn real = Real<Fn>("fchown");
    const int rc = real(fd, owner, group);
    Look(fd, "fchown");
    return rc;
}

// A change by name: the file is opened by that name to be looked at.
#define QUIP_BY_NAME(name, params, args, path)                                      \
    int name params {                                                               \
        using Fn = int(*) params;                                                   \
        static const Fn real = Real<Fn>(#name);                                     \
        const int rc = real args;                                                   \
        using OpenAt = int (*)(int, const char*, int, ...);                         \
        static const OpenAt realOpenAt = Real<OpenAt>("openat");                    \
        const int fd = realOpenAt(AT_FDCWD, path, O_PATH | O_CLOEXEC | O_NOFOLLOW); \
        if (fd >= 0) {                                                              \
            Look(fd, #name);                                                        \
            ::close(fd);                                                            \
        }                                                                           \
        return rc;                                                                  \
    }

QUIP_BY_NAME(chmod, (const char* path, mode_t mode), (path, mode), path)
QUIP_BY_NAME(chown, (const char* path, uid_t owner, gid_t group), (path, owner, group), path)

int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
    static const std::string refusing = Env("QUIPMILL_TEST_LOOK_NO_ATTRS");
    if (::strncmp(name, "user.", 5) == 0 && Under(PathOf(fd), refusing)) {
        errno = ENOTSUP;
        return -1;
    }
    using Fn = int (*)(int, const char*, const void*, size_t, int);
    static const Fn real = Real<Fn>("fsetxattr");
    const int rc = real(fd, name, value, size, flags);
    Look(fd, "fsetxattr");
    return rc;
}

}  // extern "C"
