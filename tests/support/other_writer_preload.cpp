// SPDX-License-Identifier: GPL-3.0-or-later
// Another program writing the tagline file at a chosen moment of the real
// program's operation, for tests. Loaded with LD_PRELOAD into the program, it
// watches the program's calls on one file and, the chosen time that the
// chosen moment comes, holds the program there while a process of its own
// opens the file by its name and writes it as another program would; the
// program goes on once that process has ended. Or it only holds the program
// there, stopped, for the test to act on it (a signal sent while an
// operation runs) before it lets it go on.
//
// QUIPMILL_TEST_WRITER_FILE    the tagline file, an absolute path with no link in it
// QUIPMILL_TEST_WRITER_MOMENT  load:   right after the first read (read, pread or an
//                                      in-system copy) through each opening of the file
//                              check:  right before a flush (fsync, fdatasync) of the file
//                                      or of a new file that is to take its place: a name
//                                      beside it that begins with ".<its name>." (a merge
//                                      journal, ".merge", excepted), or the de-dupe's
//                                      Quipmill.$$$
//                              rename: right before a rename of any flavour (rename,
//                                      renameat, renameat2 with any flags) whose source or
//                                      target is the file
//                              merge:  right after the opening of a picked file, a name
//                                      that ends in QUIPMILL_TEST_WRITER_PICKED
// QUIPMILL_TEST_WRITER_AT      which time the moment comes, from 0; without it (or
//                              negative) nothing is written and the record file counts
//                              the times the moment came
// QUIPMILL_TEST_WRITER_KIND    append:   QUIPMILL_TEST_WRITER_LINE and CR LF appended (>>)
//                              inplace:  the file emptied and written again, the same file:
//                                        its lines but the 11th to the 110th, then the line
//                              rename:   the same content saved as "<file>.saving" and
//                                        renamed over the name
//                              keeptime: the first byte overwritten by 'K' in place, then
//                                        the access and modification times put back, so
//                                        that only the change time tells
//                              hold:     nothing written: the program stops itself
//                                        (SIGSTOP) there; the test sees it stopped
//                                        (waitpid with WUNTRACED), acts, and lets it go on
//                                        with SIGCONT
// QUIPMILL_TEST_WRITER_RECORD  written once the other program has ended: the file as it
//                              left it, byte for byte (what that program saved); when the
//                              writing failed, "<record>.failed" says why instead. When
//                              the program holds a lease on the file, the other program's
//                              open waits until it ends: the program goes on meanwhile,
//                              and waits for that process (and records) when it ends
// QUIPMILL_TEST_NO_WATCH       1: the system gives no change watch (inotify_init1 fails
//                              with EMFILE, as when another user holds every instance)

#undef _FORTIFY_SOURCE

#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

enum class Moment { None, Load, Check, Rename, Merge };
enum class Kind { Append, InPlace, ByRename, KeepTime, Hold };

struct Config {
    std::string file;
    std::string folder;
    std::string newFilePrefix;  // ".<name>."
    Moment moment = Moment::None;
    int at = -1;
    Kind kind = Kind::Append;
    std::string line;
    std::string record;
    std::string picked;
};

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

const Config& Settings() {
    static const Config config = [] {
        Config c;
        c.file = Env("QUIPMILL_TEST_WRITER_FILE");
        const std::size_t slash = c.file.rfind('/');
        if (c.file.empty() || slash == std::string::npos) {
            return c;
        }
        c.folder = c.file.substr(0, slash);
        c.newFilePrefix = std::string(".").append(c.file, slash + 1).append(".");
        const std::string moment = Env("QUIPMILL_TEST_WRITER_MOMENT");
        c.moment = moment == "load"     ? Moment::Load
                   : moment == "check"  ? Moment::Check
                   : moment == "rename" ? Moment::Rename
                   : moment == "merge"  ? Moment::Merge
                                        : Moment::None;
        const std::string at = Env("QUIPMILL_TEST_WRITER_AT");
        c.at = at.empty() ? -1 : std::atoi(at.c_str());
        const std::string kind = Env("QUIPMILL_TEST_WRITER_KIND");
        c.kind = kind == "inplace"    ? Kind::InPlace
                 : kind == "rename"   ? Kind::ByRename
                 : kind == "keeptime" ? Kind::KeepTime
                 : kind == "hold"     ? Kind::Hold
                                      : Kind::Append;
        c.line = Env("QUIPMILL_TEST_WRITER_LINE");
        c.record = Env("QUIPMILL_TEST_WRITER_RECORD");
        c.picked = Env("QUIPMILL_TEST_WRITER_PICKED");
        return c;
    }();
    return config;
}

template <typename Function>
Function Real(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

using OpenFunction = int (*)(const char*, int, ...);
using OpenAtFunction = int (*)(int, const char*, int, ...);
using ReadFunction = ssize_t (*)(int, void*, size_t);
using RenameFunction = int (*)(const char*, const char*);

OpenFunction RealOpen() {
    static const auto real = Real<OpenFunction>("open");
    return real;
}
ReadFunction RealRead() {
    static const auto real = Real<ReadFunction>("read");
    return real;
}
RenameFunction RealRename() {
    static const auto real = Real<RenameFunction>("rename");
    return real;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The path an opening stands for now, or "".
std::string PathOfFd(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[PATH_MAX];
    const ssize_t length = ::readlink(link, path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

// A name as the system takes it: against the folder dirfd stands for.
std::string Absolute(int dirfd, const char* name) {
    if (name == nullptr) {
        return {};
    }
    if (name[0] == '/') {
        return name;
    }
    std::string folder;
    if (dirfd == AT_FDCWD) {
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof cwd) != nullptr) {
            folder = cwd;
        }
    } else {
        folder = PathOfFd(dirfd);
    }
    return folder + "/" + name;
}

std::string ReadPath(const std::string& path) {
    std::string text;
    const int fd = RealOpen()(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return text;
    }
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = RealRead()(fd, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

bool WriteAll(int fd, const std::string& bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const ssize_t put = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (put <= 0) {
            return false;
        }
        at += static_cast<std::size_t>(put);
    }
    return true;
}

void WritePath(const std::string& path, const std::string& bytes) {
    const int fd = RealOpen()(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        WriteAll(fd, bytes);
        ::close(fd);
    }
}

// The file's lines but the 11th to the 110th.
std::string WithoutHundredLines(const std::string& text) {
    auto afterLines = [&text](std::size_t from, int count) {
        for (; count > 0 && from < text.size(); --count) {
            const std::size_t lf = text.find('\n', from);
            from = lf == std::string::npos ? text.size() : lf + 1;
        }
        return from;
    };
    const std::size_t cut = afterLines(0, 10);
    return text.substr(0, cut) + text.substr(afterLines(cut, 100));
}

// What the other process does, with everything it needs made beforehand: it
// calls nothing but the system (the program may have threads).
int WriteAsAnotherProgram(const Config& c, const std::string& bytes, const std::string& saving) {
    switch (c.kind) {
        case Kind::Append: {
            const int fd = RealOpen()(c.file.c_str(), O_WRONLY | O_APPEND);
            return fd >= 0 && WriteAll(fd, bytes) && ::close(fd) == 0 ? 0 : errno;
        }
        case Kind::InPlace: {
            const int fd = RealOpen()(c.file.c_str(), O_WRONLY | O_TRUNC);
            return fd >= 0 && WriteAll(fd, bytes) && ::close(fd) == 0 ? 0 : errno;
        }
        case Kind::ByRename: {
            const int fd = RealOpen()(saving.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (fd < 0 || !WriteAll(fd, bytes) || ::close(fd) != 0) {
                return errno;
            }
            return RealRename()(saving.c_str(), c.file.c_str()) == 0 ? 0 : errno;
        }
        case Kind::Hold:
            return 0;
        case Kind::KeepTime: {
            const int fd = RealOpen()(c.file.c_str(), O_WRONLY);
            struct stat st {};
            if (fd < 0 || ::fstat(fd, &st) != 0 || ::pwrite(fd, "K", 1, 0) != 1) {
                return errno;
            }
            const struct timespec times[2] = {st.st_atim, st.st_mtim};
            return ::futimens(fd, times) == 0 && ::close(fd) == 0 ? 0 : errno;
        }
    }
    return EINVAL;
}

// Whether process pid waits in an open of a file until a lease on it ends
// (/proc/locks: "N: -> LEASE  BREAKER   WRITE <pid> ...").
bool WaitsForLease(pid_t pid) {
    const std::string locks = ReadPath("/proc/locks");
    const std::string mark = std::string(" ").append(std::to_string(pid)).append(" ");
    for (std::size_t at = 0; at < locks.size();) {
        std::size_t end = locks.find('\n', at);
        end = end == std::string::npos ? locks.size() : end;
        const std::string line = locks.substr(at, end - at);
        if (line.find("BREAKER") != std::string::npos && line.find(mark) != std::string::npos) {
            return true;
        }
        at = end + 1;
    }
    return false;
}

// A writer that waits in its open for the program's lease on the file: it
// writes once the program has let the name go, and is waited for, and its
// file recorded, when the program ends.
pid_t g_waitingWriter = -1;
const Config* g_waitingConfig = nullptr;  // kept past the ends of the other statics

void Record(const Config& c, pid_t pid, pid_t waited, int status);

struct WaitingWriterAtEnd {
    ~WaitingWriterAtEnd() {
        if (g_waitingWriter <= 0) {
            return;
        }
        int status = 0;
        pid_t waited = -1;
        do {
            waited = ::waitpid(g_waitingWriter, &status, 0);
        } while (waited < 0 && errno == EINTR);
        Record(*g_waitingConfig, g_waitingWriter, waited, status);
    }
} g_waitingWriterAtEnd;

// The file's bytes as the program sees them: through an opening the program
// holds, where it has one (opening the name would wait for the program's own
// lease on it), else by the name.
std::string ReadAsHeld(const Config& c) {
    DIR* fds = ::opendir("/proc/self/fd");
    int held = -1;
    while (fds != nullptr && held < 0) {
        const dirent* entry = ::readdir(fds);
        if (entry == nullptr) {
            break;
        }
        if (entry->d_name[0] != '.' && PathOfFd(std::atoi(entry->d_name)) == c.file) {
            held = std::atoi(entry->d_name);
        }
    }
    if (fds != nullptr) {
        ::closedir(fds);
    }
    if (held < 0) {
        return ReadPath(c.file);
    }
    std::string text;
    char buffer[1 << 16];
    for (off_t at = 0;;) {
        const long got = ::syscall(SYS_pread64, held, buffer, sizeof buffer, at);
        if (got <= 0) {
            return text;
        }
        text.append(buffer, static_cast<std::size_t>(got));
        at += got;
    }
}

void Fire(const Config& c) {
    std::string bytes = c.line + "\r\n";
    if (c.kind == Kind::InPlace || c.kind == Kind::ByRename) {
        bytes = WithoutHundredLines(ReadAsHeld(c)) + bytes;
    }
    const std::string saving = c.file + ".saving";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::_exit(WriteAsAnotherProgram(c, bytes, saving));
    }
    // The program goes on once the other program has ended, or once it waits
    // for the program's lease on the file (it would wait for ever otherwise).
    int status = 0;
    pid_t waited = -1;
    while (pid > 0) {
        waited = ::waitpid(pid, &status, WNOHANG);
        if (waited == pid || (waited < 0 && errno != EINTR)) {
            break;
        }
        if (WaitsForLease(pid)) {
            g_waitingConfig = new Config(c);
            g_waitingWriter = pid;
            return;
        }
        ::usleep(500);
    }
    Record(c, pid, waited, status);
}

void Record(const Config& c, pid_t pid, pid_t waited, int status) {
    if (pid < 0 || (waited == pid && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))) {
        const int code = pid < 0 ? errno : WIFEXITED(status) ? WEXITSTATUS(status) : EINTR;
        WritePath(c.record + ".failed",
                  std::string("the other program failed: ") + std::strerror(code) + "\n");
        return;
    }
    WritePath(c.record, ReadPath(c.file));
}

std::atomic<int> g_times{0};

void MomentCame(Moment moment) {
    const Config& c = Settings();
    if (moment != c.moment) {
        return;
    }
    const int time = g_times.fetch_add(1);
    if (c.at < 0) {
        WritePath(c.record, std::to_string(time + 1) + "\n");
    } else if (time == c.at && c.kind == Kind::Hold) {
        // The whole program stops, every thread; a signal sent to it now
        // waits until it goes on.
        ::raise(SIGSTOP);
    } else if (time == c.at) {
        Fire(c);
    }
}

// The openings of the file not read from yet.
constexpr int kMostFds = 4096;
std::atomic<bool> g_unread[kMostFds];

void Opened(int fd, int dirfd, const char* name) {
    const Config& c = Settings();
    if (fd < 0 || c.moment == Moment::None) {
        return;
    }
    const std::string path = Absolute(dirfd, name);
    if (path == c.file && fd < kMostFds) {
        g_unread[fd] = true;
    }
    if (c.moment == Moment::Merge && !c.picked.empty() && EndsWith(path, c.picked)) {
        MomentCame(Moment::Merge);
    }
}

void ReadFrom(int fd, ssize_t got) {
    if (got >= 0 && fd >= 0 && fd < kMostFds && g_unread[fd].exchange(false) &&
        PathOfFd(fd) == Settings().file) {
        MomentCame(Moment::Load);
    }
}

void Flushing(int fd) {
    const Config& c = Settings();
    if (c.moment != Moment::Check) {
        return;
    }
    const std::string path = PathOfFd(fd);
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return;
    }
    const std::string name = path.substr(slash + 1);
    const bool besideIt = path.compare(0, slash, c.folder) == 0 && slash == c.folder.size() &&
                          name.rfind(c.newFilePrefix, 0) == 0 && !EndsWith(name, ".merge");
    if (path == c.file || besideIt || name == "Quipmill.$$$") {
        MomentCame(Moment::Check);
    }
}

void Renaming(int oldDir, const char* from, int newDir, const char* to) {
    const Config& c = Settings();
    if (c.moment == Moment::Rename &&
        (Absolute(oldDir, from) == c.file || Absolute(newDir, to) == c.file)) {
        MomentCame(Moment::Rename);
    }
}

mode_t ModeArgument(int flags, va_list args) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
}

}  // namespace

// --- The openings -----------------------------------------------------------

#define QUIPMILL_OPEN(name)                                 \
    extern "C" int name(const char* path, int flags, ...) { \
        static const auto real = Real<OpenFunction>(#name); \
        va_list args;                                       \
        va_start(args, flags);                              \
        const mode_t mode = ModeArgument(flags, args);      \
        va_end(args);                                       \
        const int fd = real(path, flags, mode);             \
        const int saved = errno;                            \
        Opened(fd, AT_FDCWD, path);                         \
        errno = saved;                                      \
        return fd;                                          \
    }
QUIPMILL_OPEN(open)
QUIPMILL_OPEN(open64)
#undef QUIPMILL_OPEN

#define QUIPMILL_OPENAT(name)                                          \
    extern "C" int name(int dirfd, const char* path, int flags, ...) { \
        static const auto real = Real<OpenAtFunction>(#name);          \
        va_list args;                                                  \
        va_start(args, flags);                                         \
        const mode_t mode = ModeArgument(flags, args);                 \
        va_end(args);                                                  \
        const int fd = real(dirfd, path, flags, mode);                 \
        const int saved = errno;                                       \
        Opened(fd, dirfd, path);                                       \
        errno = saved;                                                 \
        return fd;                                                     \
    }
QUIPMILL_OPENAT(openat)
QUIPMILL_OPENAT(openat64)
#undef QUIPMILL_OPENAT

// The forms a fortified build calls.
extern "C" int __open_2(const char* path, int flags) {
    static const auto real = Real<int (*)(const char*, int)>("__open_2");
    const int fd = real(path, flags);
    const int saved = errno;
    Opened(fd, AT_FDCWD, path);
    errno = saved;
    return fd;
}
extern "C" int __open64_2(const char* path, int flags) {
    static const auto real = Real<int (*)(const char*, int)>("__open64_2");
    const int fd = real(path, flags);
    const int saved = errno;
    Opened(fd, AT_FDCWD, path);
    errno = saved;
    return fd;
}
extern "C" int __openat_2(int dirfd, const char* path, int flags) {
    static const auto real = Real<int (*)(int, const char*, int)>("__openat_2");
    const int fd = real(dirfd, path, flags);
    const int saved = errno;
    Opened(fd, dirfd, path);
    errno = saved;
    return fd;
}
extern "C" int __openat64_2(int dirfd, const char* path, int flags) {
    static const auto real = Real<int (*)(int, const char*, int)>("__openat64_2");
    const int fd = real(dirfd, path, flags);
    const int saved = errno;
    Opened(fd, dirfd, path);
    errno = saved;
    return fd;
}

// --- The reads --------------------------------------------------------------

#define QUIPMILL_AFTER_READ(fd, call) \
    const ssize_t got = call;         \
    const int saved = errno;          \
    ReadFrom(fd, got);                \
    errno = saved;                    \
    return got

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
    QUIPMILL_AFTER_READ(fd, RealRead()(fd, buffer, count));
}
extern "C" ssize_t __read_chk(int fd, void* buffer, size_t count, size_t room) {
    static const auto real = Real<ssize_t (*)(int, void*, size_t, size_t)>("__read_chk");
    QUIPMILL_AFTER_READ(fd, real(fd, buffer, count, room));
}
extern "C" ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
    static const auto real = Real<ssize_t (*)(int, void*, size_t, off_t)>("pread");
    QUIPMILL_AFTER_READ(fd, real(fd, buffer, count, offset));
}
extern "C" ssize_t pread64(int fd, void* buffer, size_t count, off64_t offset) {
    static const auto real = Real<ssize_t (*)(int, void*, size_t, off64_t)>("pread64");
    QUIPMILL_AFTER_READ(fd, real(fd, buffer, count, offset));
}
extern "C" ssize_t copy_file_range(int in, off64_t* inOffset, int out, off64_t* outOffset,
                                   size_t count, unsigned int flags) {
    static const auto real =
        Real<ssize_t (*)(int, off64_t*, int, off64_t*, size_t, unsigned int)>("copy_file_range");
    QUIPMILL_AFTER_READ(in, real(in, inOffset, out, outOffset, count, flags));
}
#undef QUIPMILL_AFTER_READ

// --- The flushes and the renames --------------------------------------------

extern "C" int fsync(int fd) {
    static const auto real = Real<int (*)(int)>("fsync");
    Flushing(fd);
    return real(fd);
}
extern "C" int fdatasync(int fd) {
    static const auto real = Real<int (*)(int)>("fdatasync");
    Flushing(fd);
    return real(fd);
}

extern "C" int rename(const char* from, const char* to) noexcept {
    Renaming(AT_FDCWD, from, AT_FDCWD, to);
    return RealRename()(from, to);
}
extern "C" int renameat(int oldDir, const char* from, int newDir, const char* to) noexcept {
    static const auto real = Real<int (*)(int, const char*, int, const char*)>("renameat");
    Renaming(oldDir, from, newDir, to);
    return real(oldDir, from, newDir, to);
}
extern "C" int renameat2(int oldDir, const char* from, int newDir, const char* to,
                         unsigned int flags) noexcept {
    static const auto real =
        Real<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    Renaming(oldDir, from, newDir, to);
    return real(oldDir, from, newDir, to, flags);
}

// --- The change watch -------------------------------------------------------

extern "C" int inotify_init1(int flags) {
    static const bool none = Env("QUIPMILL_TEST_NO_WATCH") == "1";
    if (none) {
        errno = EMFILE;
        return -1;
    }
    static const auto real = Real<int (*)(int)>("inotify_init1");
    return real(flags);
}
