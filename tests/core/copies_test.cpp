// SPDX-License-Identifier: GPL-3.0-or-later
// The number of a running copy on one screen: the first copy 0, one started
// while it runs 1, a number freed when its copy ends (however it ends), each
// screen counted alone, and no number from a runtime folder others may write.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "core/copies.h"
#include "tempdir.h"

namespace {

// The number a new copy (a child process) gets on the screen.
int NumberOfANewCopy(const std::string& screen) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(quip::TakeCopyNumber(screen));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(CopyNumber, CountsTheCopiesRunningOnTheScreen) {
    TempDir runtime;
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    EXPECT_EQ(NumberOfANewCopy(":1"), 0);  // it ended: its number is free again
    EXPECT_EQ(NumberOfANewCopy(":1"), 0);

    // This process is a copy that runs on :1 meanwhile.
    ASSERT_EQ(quip::TakeCopyNumber(":1"), 0);
    EXPECT_EQ(NumberOfANewCopy(":1"), 1);
    EXPECT_EQ(NumberOfANewCopy(":1"), 1);
    EXPECT_EQ(NumberOfANewCopy(":2"), 0);  // another screen counts alone
    // A third copy while two run (this process holds a second number now).
    ASSERT_EQ(quip::TakeCopyNumber(":1"), 1);
    EXPECT_EQ(NumberOfANewCopy(":1"), 2);

    // A folder open to others is not used: every copy is the first.
    ASSERT_EQ(::chmod((runtime.path() + "/quipmill").c_str(), 0777), 0);
    EXPECT_EQ(NumberOfANewCopy(":1"), 0);
    ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
