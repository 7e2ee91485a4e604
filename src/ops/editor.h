// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ops/host.h"

namespace quip {

// Starts another program beside this one.
class Launcher {
public:
    virtual ~Launcher() = default;
    // Starts command's first word (a name looked up on the search path, or a
    // path) with the other words as its arguments, each whole, in folder (""
    // for this program's current folder), and returns without waiting for it.
    // No shell runs in between. False when it could not be started.
    virtual bool start(const std::vector<std::string>& command, const std::string& folder) = 0;
};

// The words of an editor setting, such as `xterm -e nano` or `code --wait`:
// split as a POSIX shell splits a command line, but nothing is expanded and
// no shell runs. Blanks (spaces and tabs) part words; inside '...' every
// character is kept; inside "..." a backslash keeps only a following ", \, $
// or ` and is kept itself before anything else; elsewhere a backslash keeps
// the next character. A setting that names an existing file as a whole (a
// program whose path holds blanks) is one word as it stands. No words when
// the setting holds none, or a quote is left open.
std::vector<std::string> EditorCommand(std::string_view setting);

// Starts program (an editor setting, split by EditorCommand) with the
// parameter text as one more argument, whole (blanks and all, no quoting),
// in folder; the texts may be of any length. False when nothing could be
// started.
bool LaunchProgram(Launcher& launcher, std::string_view program, std::string_view parameters,
                   std::string_view folder);

// The Edit button: the current tagline file is handed to the editor of the
// settings, and the program goes on at once. Reports "No Tagline File
// Selected!" when there is no current tagline file, and "Unable To Start The
// External Editor!" when the editor could not be started.
void EditTagFile(const FileContext& context, Feedback& feedback, Launcher& launcher);

}  // namespace quip
