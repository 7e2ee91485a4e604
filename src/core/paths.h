// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace quip {

// The file a name stands for, resolved once: an absolute path with every
// symbolic link followed, also the last part, so an operation works on the
// file a link names and the link stays a link. A link whose file does not
// exist gives the name it points to; a name that does not exist gives itself,
// made absolute.
std::string ResolvePath(const std::string& path);

// Paths, with "/" as the separator.
std::string JoinPath(std::string_view folder, std::string_view name);
std::string FolderOf(std::string_view path);      // "" for a bare name
std::string FileNameOf(std::string_view path);    // what follows the last "/"
std::string AbsolutePath(std::string_view path);  // against the current folder, not resolving links
// The folder that holds the running executable, and the executable itself.
std::string ExecutableFolder();
std::string ExecutablePath();

}  // namespace quip
