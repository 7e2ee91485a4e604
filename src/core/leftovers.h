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

}  // namespace quip
