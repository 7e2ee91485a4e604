// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/collate.h"
#include "ops/host.h"

namespace quip {

// The de-dupe in file order finds the duplicates the sorted de-dupe finds:
// the lines are put in the sorted order, each compared with the last line
// kept, and a line whose key lies inside the kept key is a duplicate. Of the
// lines whose key is the kept key itself, the one that comes first in the
// file is kept; a line whose key is a shorter part of it is dropped, as the
// sorted de-dupe drops it. Gives, for each line in file order, whether it is
// dropped. unicodeFolding as for DedupeKeyInto.
std::vector<bool> DuplicatesInFileOrder(const std::vector<std::string_view>& lines,
                                        const std::string& locale, const SortOptions& options,
                                        bool unicodeFolding);

// The de-dupe of DeDupeOrder=File, for DeDupeTagFile once it holds the
// OperationLock on the tagline file it resolved: the backup file gets a
// copy of the tagline file, the kept lines stay where they stand and the
// dropped ones go to the results window in file order; the new file takes
// the tagline file's place in one rename, unless another program changed it
// meanwhile.
void DeDupeHeldInFileOrder(const FileContext& context, Feedback& feedback, ResultLines& results,
                           ProgressWindows& progress, const std::string& tagFile);

}  // namespace quip
