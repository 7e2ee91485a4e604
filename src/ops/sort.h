#pragma once

#include "ops/host.h"

namespace quip {

enum class SortOutcome {
    NotSelected,   // no current tagline file; nothing happened
    Sorted,        // the tagline file is sorted and the backup holds the old one
    BackupFailed,  // a foreseen failure was reported; the tagline file is as it was
};

// Sorts the current tagline file in place, keeping the previous file as the
// backup file. Foreseen failures are reported in message boxes; the file
// layer's failures are raised. Nothing a user had is lost on any way out: when
// the sorted file cannot be written, the previous file is put back.
SortOutcome SortTagFile(OpHost& host);
// The same, for an operation that already holds the OperationLock.
SortOutcome SortHeldTagFile(OpHost& host);

}  // namespace quip
