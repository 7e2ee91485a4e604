// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

namespace quip {

// The files that NewFileBeside made beside target with that suffix and that
// no living run holds: what a killed run left. Only names of the program's
// own pattern, regular files of this user, are listed.
std::vector<std::string> LeftoversBeside(const std::string& target,
                                         const std::string& suffix = ".tmp");
// Removes what a killed run of this program left beside target: the new
// files made by NewFileBeside for it that were never put in place. Files the
// program did not make are never touched.
void RemoveLeftovers(const std::string& target);
// The same for the new files beside a file that others write (the tagline
// file), each looked at first: one whose every line the file at target holds
// (the same lines, a part of them, the last one perhaps cut: a new file half
// written, or the replaced file of a run killed just after the exchange) is
// removed; one with a line that target lacks (another program's version, left
// under the new file's name by a run killed between the exchange of names and
// the look after it; or an unfinished merge) is kept, under the name
// "<target>.kept-<time>" (KeepNameBeside). The merge's new files (suffix
// kMergedFileSuffix) go also when they begin with the whole of target's bytes
// (up to a Ctrl-Z near its end, as the merge copies them): a merge stopped
// while it appended. Gives the names kept.
std::vector<std::string> TidyLeftovers(const std::string& target);

// The suffix of the merge's new file beside the tagline file.
constexpr char kMergedFileSuffix[] = ".merged.tmp";

}  // namespace quip
