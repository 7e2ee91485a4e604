// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace quip {

// Which running copy of the program on one screen this is: 0 for the first,
// 1 for a second started while the first runs, and so on (a number freed by
// a copy that ended, however it ended, is taken again). Each copy holds a
// lock on a small file of its own number in the user's runtime folder
// ($XDG_RUNTIME_DIR, else a private folder in /tmp) for as long as it runs.
// 0 when no such folder can be had. Each call takes a number (and its lock)
// of its own: a copy asks once.
int TakeCopyNumber(const std::string& screen);

}  // namespace quip
