// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/leftovers.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>
#include <unordered_set>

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

namespace {

// The whole file, or nothing for one that cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path) {
    File file;
    OpenNoFollow(path, file);
    struct stat st {};
    if (file.fd() < 0 || ::fstat(file.fd(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    std::string text;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(file.fd(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return std::nullopt;
        }
        if (got == 0) {
            return text;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

// The pieces of a text between line ends (CR or LF, so that whatever ends
// the program writes compare alike), empty ones left out, and a UTF-8 byte
// order mark before the first; cut, when the text does not end with a line
// end, gets the last piece instead.
std::vector<std::string_view> Pieces(std::string_view text, std::string_view* cut = nullptr) {
    constexpr std::string_view kMark = "\xEF\xBB\xBF";
    if (text.starts_with(kMark)) {
        text.remove_prefix(kMark.size());
    }
    std::vector<std::string_view> pieces;
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        if (end == std::string_view::npos) {
            if (cut != nullptr) {
                *cut = text;
            } else {
                pieces.push_back(text);
            }
            break;
        }
        if (end > 0) {
            pieces.push_back(text.substr(0, end));
        }
        text.remove_prefix(end + 1);
    }
    return pieces;
}

// Whether every line of left is a line of the target's (the last one, when
// cut, the start of one).
bool AllLinesHeld(std::string_view left, const std::unordered_set<std::string_view>& held,
                  const std::vector<std::string_view>& targetLines) {
    std::string_view cut;
    for (const std::string_view line : Pieces(left, &cut)) {
        if (!held.contains(line)) {
            return false;
        }
    }
    if (cut.empty() || held.contains(cut)) {
        return true;
    }
    for (const std::string_view line : targetLines) {
        if (line.starts_with(cut)) {
            return true;
        }
    }
    return false;
}

// The bytes of text that a merge copies before it appends: up to a Ctrl-Z in
// its last 128 bytes (CutAtCtrlZNearEnd).
std::string_view AsMergeCopiesIt(std::string_view text) {
    constexpr std::size_t kCtrlZWindow = 128;
    const std::size_t start = text.size() > kCtrlZWindow ? text.size() - kCtrlZWindow : 0;
    const std::size_t z = text.find('\x1a', start);
    return z == std::string_view::npos ? text : text.substr(0, z);
}

}  // namespace

std::vector<std::string> TidyLeftovers(const std::string& target) {
    std::vector<std::string> kept;
    std::vector<std::string> found = LeftoversBeside(target);
    const std::vector<std::string> merged = LeftoversBeside(target, kMergedFileSuffix);
    found.insert(found.end(), merged.begin(), merged.end());
    if (found.empty()) {
        return kept;
    }
    const std::string text = ReadWholeFile(target).value_or(std::string());
    const std::vector<std::string_view> lines = Pieces(text);
    const std::unordered_set<std::string_view> held(lines.begin(), lines.end());
    for (std::string path : found) {
        const std::optional<std::string> left = ReadWholeFile(path);
        const bool mergeGoingOn =
            path.ends_with(kMergedFileSuffix) && left && left->starts_with(AsMergeCopiesIt(text));
        if (left && (mergeGoingOn || AllLinesHeld(*left, held, lines))) {
            ::unlink(path.c_str());
        } else if (left) {
            KeepNameBeside(path, target, "kept");  // where that fails, it keeps the name it has
            kept.push_back(path);
        }
    }
    return kept;
}

void RemoveLeftovers(const std::string& target) {
    for (const std::string& path : LeftoversBeside(target)) {
        ::unlink(path.c_str());
    }
}

}  // namespace quip
