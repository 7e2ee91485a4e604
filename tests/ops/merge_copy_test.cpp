// SPDX-License-Identifier: GPL-3.0-or-later
// The merge's byte copy and its attribute query.

#include "ops/byte_copy.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "../support/tempdir.h"
#include "core/errors.h"

namespace quip {
namespace {

// Checks CopyFileChunked by its effects on real files in a temporary folder: which bytes arrive,
// where they land, and the text of the QuipError raised on failure. AllBytes supplies patterned
// data, and MessageOf turns a raised error into a string that the tests compare. The failure cases
// also look at what is left on disk, since a refused copy must not harm the source or an existing
// destination.
std::string AllBytes(std::size_t size) {
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // As 7 is odd, each block of 256 bytes holds every value once; i / 256 shifts the next
        // block by one, so byte 8192 is 32 where byte 0 is 0, and a repeated or swapped chunk
        // shows.
        out[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    }
    return out;
}

// Gives an empty string when nothing is raised, so a copy that wrongly succeeds fails the
// comparison with the expected message.
std::string MessageOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const QuipError& e) {
        return e.what();
    }
    return "";
}

// Chunk edges: the copy is whole whatever the size.
TEST(CopyFileChunked, CopiesEveryByte) {
    for (std::size_t size : {0, 1, 8191, 8192, 8193, 16384, 100000}) {
        TempDir dir;
        const std::string bytes = AllBytes(size);
        WriteBytes(dir.file("from"), bytes);
        WriteBytes(dir.file("to"), std::string(200000, 'o'));  // longer: emptied first
        CopyFileChunked(dir.file("from"), dir.file("to"));
        EXPECT_EQ(ReadBytes(dir.file("to")), bytes) << size;
        EXPECT_EQ(ReadBytes(dir.file("from")), bytes) << size;
    }
}

TEST(CopyFileChunked, DestinationKinds) {
    TempDir dir;
    WriteBytes(dir.file("tags.tag"), "abc");
    ::mkdir(dir.file("folder").c_str(), 0755);

    CopyFileChunked(dir.file("tags.tag"), dir.file("folder"));
    EXPECT_EQ(ReadBytes(dir.file("folder/tags.tag")), "abc");

    CopyFileChunked(dir.file("tags.tag"), dir.file("new.bak"));
    EXPECT_EQ(ReadBytes(dir.file("new.bak")), "abc");

    // A relative name is taken from the current folder.
    char saved[4096];
    ASSERT_NE(::getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(::chdir(dir.file("folder").c_str()), 0);
    CopyFileChunked(dir.file("tags.tag"), "relative.bak");
    // The current folder belongs to the whole process, so it is put back before the result is
    // checked.
    ASSERT_EQ(::chdir(saved), 0);
    EXPECT_EQ(ReadBytes(dir.file("folder/relative.bak")), "abc");
}

TEST(CopyFileChunked, Failures) {
    TempDir dir;
    WriteBytes(dir.file("tags.tag"), "keep");
    WriteBytes(dir.file("locked.bak"), "old");
    ::chmod(dir.file("locked.bak").c_str(), 0444);
    ::symlink(dir.file("tags.tag").c_str(), dir.file("link.bak").c_str());
    struct Case {
        const char* what;
        std::string source;
        std::string destination;
        std::string message;
    };
    const Case cases[] = {
        {"missing source, named as given", "gone.tag", dir.file("x.bak"),
         "Cannot open file gone.tag"},
        {"the source itself", dir.file("tags.tag"), dir.file("tags.tag"),
         "Cannot create file " + dir.file("tags.tag")},
        {"a link to the source", dir.file("tags.tag"), dir.file("link.bak"),
         "Cannot create file " + dir.file("link.bak")},
        {"missing folder", dir.file("tags.tag"), dir.file("nowhere/x.bak"),
         "Cannot create file " + dir.file("nowhere/x.bak")},
        {"read-only destination", dir.file("tags.tag"), dir.file("locked.bak"),
         "Cannot create file " + dir.file("locked.bak")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MessageOf([&] { CopyFileChunked(c.source, c.destination); }), c.message)
            << c.what;
        // Opening the source for writing, by its own name or through the link, would empty it
        // before it was read.
        EXPECT_EQ(ReadBytes(dir.file("tags.tag")), "keep") << c.what;
    }
    // A missing source must not leave an empty destination behind.
    EXPECT_FALSE(PathExists(dir.file("x.bak")));
    EXPECT_EQ(ReadBytes(dir.file("locked.bak")), "old");
}

// A backup cut short by a full disk is reported, not passed off as made.
TEST(CopyFileChunked, WriteFailureIsRaised) {
    TempDir dir;
    WriteBytes(dir.file("tags.tag"), AllBytes(20000));
    struct rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit drops, so it can be raised again afterwards. The copy of 20000 bytes
    // meets it at 10000, and with SIGXFSZ ignored the write fails instead of ending the process.
    struct rlimit small {
        10000, saved.rlim_max
    };
    ::setrlimit(RLIMIT_FSIZE, &small);
    const std::string message =
        MessageOf([&] { CopyFileChunked(dir.file("tags.tag"), dir.file("tags.bak")); });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(message, "Stream write error");
}

}  // namespace
}  // namespace quip
