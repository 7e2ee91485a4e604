// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ops/host.h"

namespace quip {

// Sorts the current tagline file, then keeps the first of every run of lines
// whose keys match, lists the others in the results window and reports the
// count. The file is replaced in one step, so the sorted file or the complete
// de-duplicated one always stands under the tagline file's name.
void DeDupeTagFile(const FileContext& context, Feedback& feedback, ResultLines& results,
                   ProgressWindows& progress);

}  // namespace quip
