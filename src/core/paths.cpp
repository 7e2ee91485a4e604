// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/paths.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <vector>

namespace quip {

// Takes paths apart and joins them as plain text, and asks the system only about links, the
// current folder and the running executable. ResolvePath first makes the name absolute, then tries
// realpath, which fails when the last file is missing. It then follows the link chain one readlink
// at a time, and at the end resolves just the folder and puts the file name back. If the folder
// can't be resolved either, the path comes back as far as it was followed.
std::string ResolvePath(const std::string& path) {
    if (path.empty()) {
        return path;
    }
    std::string at = AbsolutePath(path);
    // A chain of links, each step read by hand, so that a link whose file is
    // missing still gives the name it points to. 40 steps, as the kernel allows.
    for (int step = 0; step < 40; ++step) {
        if (char* real = ::realpath(at.c_str(), nullptr)) {
            std::string out(real);
            ::free(real);
            return out;
        }
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            break;
        }
        // Some file systems, /proc among them, report size 0 for a link, hence the PATH_MAX
        // fallback.
        std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) +
                                 1);
        const ssize_t n = ::readlink(at.c_str(), target.data(), target.size() - 1);
        if (n <= 0) {
            break;
        }
        std::string next(target.data(), static_cast<std::size_t>(n));
        // A relative target counts from the link's own folder: "/a/l" naming "../b/f" becomes
        // "/a/../b/f".
        at = next.front() == '/' ? next : JoinPath(FolderOf(at), next);
    }
    // A missing file: its folder resolved, its own name kept.
    const std::string folder = FolderOf(at);
    if (char* real = ::realpath(folder.empty() ? "." : folder.c_str(), nullptr)) {
        std::string out = JoinPath(real, FileNameOf(at));
        ::free(real);
        return out;
    }
    return at;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string out(folder);
    if (out.empty() || out.back() != '/') {
        out += '/';
    }
    out += name;
    return out;
}

std::string FolderOf(std::string_view path) {
    auto slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        return {};
    }
    // The root keeps its slash: "/a" gives "/", while "/a/b" gives "/a".
    return std::string(path.substr(0, slash == 0 ? 1 : slash));
}

std::string FileNameOf(std::string_view path) {
    auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string AbsolutePath(std::string_view path) {
    if (!path.empty() && path.front() == '/') {
        return std::string(path);
    }
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr) {
        return std::string(path);
    }
    return JoinPath(cwd, path);
}

std::string ExecutablePath() {
    char exe[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the returned length.
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    return n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string();
}

std::string ExecutableFolder() {
    const std::string exe = ExecutablePath();
    return exe.empty() ? AbsolutePath(".") : FolderOf(exe);
}

}  // namespace quip
