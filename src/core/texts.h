// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The texts the program shows in more than one place, each written once.

#include <string>

#include "quipmill_version.h"

namespace quip {

// The application's title: the caption of the standard error box, and the
// name in the main window's caption and in the export banner.
inline constexpr char kAppTitle[] = "Quipmill for Windows";

// The version as the windows show it: "v" and the project's version.
inline std::string VersionText() {
    return std::string("v") + kVersion;
}

// The settings file, in the program's folder.
inline constexpr char kSettingsFileName[] = "QUIPMILL.INI";

// Every operation on the current tagline file, when there is none.
inline constexpr char kNoTagFileSelected[] = "No Tagline File Selected!";

// A text that is no whole number where one is asked for; the text stands in
// place of %s.
inline constexpr char kNotAnInteger[] = "'%s' is not a valid integer value";

// The failures of a file that cannot be opened or created (its name stands
// in place of %s), or read or written in full.
inline constexpr char kCannotOpenFile[] = "Cannot open file %s";
inline constexpr char kCannotCreateFile[] = "Cannot create file %s";
inline constexpr char kStreamReadError[] = "Stream read error";
inline constexpr char kStreamWriteError[] = "Stream write error";

}  // namespace quip
