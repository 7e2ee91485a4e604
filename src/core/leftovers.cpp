// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/leftovers.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

#include "core/errors.h"
#include "core/file.h"
#include "core/file_checks.h"
#include "core/new_file.h"
#include "core/paths.h"

namespace quip {

std::vector<std::string> LeftoversBeside(const std::string& target, const std::string& suffix) {
    std::vector<std::string> found;
    const std::string folder = FolderForChecks(target);
    const std::string prefix = NewFilePrefix(target);
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return found;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.size() != prefix.size() + kUniquePart + suffix.size() ||
            name.substr(0, prefix.size()) != prefix ||
            name.substr(name.size() - suffix.size()) != suffix) {
            continue;
        }
        const std::string path = JoinPath(folder, name);
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
            continue;
        }
        // A file still held belongs to a run that is alive.
        File left;
        OpenNoFollow(path, left);
        if (left.fd() >= 0 && Lock(left.fd(), true) == kOk) {
            found.push_back(path);
        }
    }
    ::closedir(dir);
    return found;
}

void RemoveLeftovers(const std::string& target) {
    for (const std::string& path : LeftoversBeside(target)) {
        ::unlink(path.c_str());
    }
}

}  // namespace quip
