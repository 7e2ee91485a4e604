// SPDX-License-Identifier: GPL-3.0-or-later
// A disk that fails its reads under the real program: `quipmill /S` on a
// tagline file that cannot be read reports the disk error, ends with status
// 1 and leaves the tagline file and its backup as they were.

#include <gtest/gtest.h>

#include "program_run.h"

namespace {

const std::string kFile = "pear\r\nApple\r\nPEAR\r\n";

// Runs the program with every read of a file whose path ends in name failing
// with EIO (the shim of tests/support/eio_preload.cpp). The environment is
// the child's alone.
RunResult RunWithReadError(ProgramFolder& p, std::vector<std::string> args,
                           const std::string& name) {
    p.inChild = [name] {
        ::setenv("LD_PRELOAD", EIO_PRELOAD, 1);
        ::setenv("QUIPMILL_TEST_EIO_NAME", name.c_str(), 1);
        // A sanitized build: the shim comes before the sanitizer's runtime.
        ::setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
    };
    return p.run(std::move(args));
}

TEST(ReadError, SortReportsTheDiskErrorAndChangesNothing) {
    ProgramFolder p;
    WriteBytes(p.file("failing.tag"), kFile);
    WriteBytes(p.file("tags.bak"), "old");
    p.ini(p.file("failing.tag"), p.file("tags.bak"));
    RunResult r = RunWithReadError(p, {"/S"}, "/failing.tag");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.stderrText, "Quipmill for Windows: Disk read error.\n");
    EXPECT_EQ(ReadBytes(p.file("failing.tag")), kFile);
    EXPECT_EQ(ReadBytes(p.file("tags.bak")), "old");

    // The same run with the disk mended sorts: the failure came from the read.
    RunResult mended = RunWithReadError(p, {"/S"}, "/no-such-name");
    EXPECT_EQ(mended.status, 0) << mended.stderrText;
    EXPECT_EQ(ReadBytes(p.file("failing.tag")), "Apple\r\npear\r\nPEAR\r\n");
}

}  // namespace
