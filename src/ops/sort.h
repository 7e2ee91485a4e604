// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "core/file.h"
#include "ops/host.h"

namespace quip {

enum class SortOutcome {
    NotSelected,   // no current tagline file; nothing happened
    Sorted,        // the tagline file is sorted and the backup holds the old one
    BackupFailed,  // a foreseen failure was reported; the tagline file is as it was
};

// Sorts the current tagline file in place, keeping the previous file as the
// backup file. Foreseen failures are reported in message boxes; the file
// layer's failures are raised. The tagline file's name holds a whole file at
// every moment: the backup is made while the file stands, and the sorted file
// takes its name in one rename once it is on disk. When another program
// changed the file meanwhile, nothing is replaced.
SortOutcome SortTagFile(const FileContext& context, Feedback& feedback, ProgressWindows& progress);
// The same, for an operation that already holds the OperationLock, on the
// tagline file it resolved. sorted, when given, gets the version of the
// sorted file that took the name.
SortOutcome SortHeldTagFile(const FileContext& context, Feedback& feedback,
                            ProgressWindows& progress, const std::string& tagFile,
                            FileStamp* sorted = nullptr);

}  // namespace quip
