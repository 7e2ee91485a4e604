// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/copies.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace quip {
namespace {

// Gives a running copy its number by trying lock files from 0 upward and keeping the first one it
// can lock. The folder is settled first, and the screen name is made fit for a file name. Which
// numbers are taken is recorded only in the kernel's locks, so a crash leaves nothing to tidy up.
constexpr int kMostCopies = 32;

// A folder of the user's own: made when missing; refused when it is a link,
// someone else's, or open to others.
bool PrivateFolder(const std::string& path) {
    ::mkdir(path.c_str(), 0700);
    struct stat st {};
    // lstat looks at the name itself, so a link fails the folder test. Mode 0750 leaves 050 under
    // the mask and is refused.
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
}

std::string RuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string base = runtime != nullptr && *runtime == '/'
                           ? std::string(runtime)
                           : "/tmp/quipmill-" + std::to_string(::getuid());
    if (runtime == nullptr || *runtime != '/') {
        if (!PrivateFolder(base)) {
            return {};
        }
    }
    const std::string folder = base + "/quipmill";
    return PrivateFolder(folder) ? folder : std::string();
}

// A slash becomes an underscore too, so the name stays one path component: ":0.1" gives "_0.1".
std::string Safe(const std::string& screen) {
    std::string name;
    for (const char c : screen) {
        name += (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        c == '.' || c == '-'
                    ? c
                    : '_';
    }
    return name;
}

}  // namespace

int TakeCopyNumber(const std::string& screen) {
    const std::string folder = RuntimeFolder();
    if (folder.empty()) {
        return 0;
    }
    for (int n = 0; n < kMostCopies; ++n) {
        const std::string path =
            folder + "/copy-" + Safe(screen) + "-" + std::to_string(n) + ".lock";
        // O_CLOEXEC keeps the lock from living on in a program this copy starts.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            continue;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return n;  // the lock is held until the process ends: fd stays open
        }
        ::close(fd);
    }
    return 0;
}

}  // namespace quip
