// SPDX-License-Identifier: GPL-3.0-or-later
// Deleting files and removing names, and holding a file that is about to be
// deleted or replaced.
#pragma once

#include <string>

#include "core/file.h"

namespace quip {

// Holds a file that is about to be deleted or replaced by this program, for it
// alone, in held (while held lives). Refused like a delete (below): kAccessDenied,
// kSharingViolation for a file that another opening holds, kNotRegularFile.
int HoldToReplace(const std::string& path, File& held);
// Deletes a file; gives kOk or the error code. A read-only file or a file in a
// folder no one may write is refused with kAccessDenied, also for root.
int DeleteFile(const std::string& path);
// Removes the name itself (a link is removed, never followed) when it is a
// file or a link; gives kOk when nothing of that name is left, kAccessDenied
// for a folder, kNotRegularFile for a device, a FIFO or a socket, and
// kSharingViolation for a file that another opening holds.
int RemoveName(const std::string& path);

}  // namespace quip
