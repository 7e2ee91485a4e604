// SPDX-License-Identifier: GPL-3.0-or-later
// What a file carries besides its bytes (owner and group, mode, ACL,
// extended attributes), copied onto another.
#pragma once

#include <string>

namespace quip {

// Gives the open file fd what the file open as fromFd carries: its owner and
// group (only where the process may: root, or a group of its own), its mode
// (after them, as a change of owner clears the set-user and set-group bits),
// its access ACL (whose mask the mode's group bits stand for) and its
// extended attributes. Gives kOk or the error code of an ACL or attribute
// that could not be copied: a file that would lose them is not put in place.
int TakeLookOf(int fd, int fromFd);
// Gives the file path the permission bits (rwx for owner, group and others)
// of the file from; gives kOk or the error code.
int CopyPermissions(const std::string& from, const std::string& path);

}  // namespace quip
