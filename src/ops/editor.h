#pragma once

#include <string>
#include <string_view>

#include "ops/host.h"

namespace quip {

// Starts another program beside this one.
class Launcher {
public:
    virtual ~Launcher() = default;
    // Starts program (a name looked up on the search path, or a path) with
    // argument as its one and only argument, in folder ("" for this program's
    // current folder), and returns without waiting for it. False when it
    // could not be started.
    virtual bool start(const std::string& program, const std::string& argument,
                       const std::string& folder) = 0;
};

// Starts program with the parameter text as one argument, whole (blanks and
// all, no quoting), in folder; the texts may be of any length. False when
// nothing could be started.
bool LaunchProgram(Launcher& launcher, std::string_view program, std::string_view parameters,
                   std::string_view folder);

// The Edit button: the current tagline file is handed to the editor of the
// settings, and the program goes on at once. Reports "No Tagline File
// Selected!" when there is no current tagline file, and "Unable To Start The
// External Editor!" when the editor could not be started.
void EditTagFile(const FileContext& context, Feedback& feedback, Launcher& launcher);

}  // namespace quip
