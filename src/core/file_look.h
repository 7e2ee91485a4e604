// SPDX-License-Identifier: GPL-3.0-or-later
// What a file carries besides its bytes (owner and group, mode, ACL,
// extended attributes), copied onto another.
#pragma once

#include <string>

namespace quip {

// Gives the open file fd, a new file that lets in its owner alone, what the
// file open as fromFd carries: its owner and group (the group only where the
// process may: root, or a group of its own), its access ACL (whose mask the
// mode's group bits stand for), its mode (after them, as a change of owner
// clears the set-user and set-group bits) and its extended attributes; in
// that order, so that it never lets in anyone the file fromFd does not. An
// ACL beyond the mode that fd took from its folder goes when fromFd has none.
// Gives kOk or the error code: kOwnerNotKept when fd could not be given
// fromFd's owner (a file of another user, and the process may not give files
// away), the code of an ACL or attribute that could not be copied: a file
// that would lose them is not put in place. With dropped, what fd's file
// system cannot hold at all (ENOTSUP: no ACLs, no user attributes) is left
// out and *dropped set, and the rest copied; the owning group then gets no
// more than its own entry of the ACL let it have.
int TakeLookOf(int fd, int fromFd, bool* dropped = nullptr);
// The permission bits a copy of the open file fd gets that carries no ACL:
// its mode, the group bits cut to what its owning group's own ACL entry
// gives (with an ACL they stand for its mask), so that the copy lets in
// nobody the file does not.
unsigned ModeWithoutAcl(int fd);
// The same for the file path names (links followed); 0666 when there is none.
unsigned ModeWithoutAclOf(const std::string& path);

}  // namespace quip
