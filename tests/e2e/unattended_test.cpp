// SPDX-License-Identifier: GPL-3.0-or-later
// The real program, copied into a program folder of its own with its own
// QUIPMILL.INI, run with /S and /D on the offscreen platform; its files, its
// standard error and its exit status are checked afterwards.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "bindfs_mount.h"
#include "program_run.h"

namespace {

// The runs below share these five lines, in which "pear" and "PEAR" differ only in case and
// "banana!" and "banana" only in the last mark. A test fills a fresh folder, writes the settings,
// runs the program to its end and compares files byte for byte. Because /S must keep five lines
// and /D must leave three, the result shows which operation ran.
const std::string kFile = "pear\r\nApple\r\nPEAR\r\nbanana!\r\nbanana\r\n";
const std::string kSorted = "Apple\r\nbanana\r\nbanana!\r\npear\r\nPEAR\r\n";

TEST(Unattended, SortEndsTheProgram) {
    for (const char* sw : {"/S", "/s"}) {
        ProgramFolder p;
        WriteBytes(p.file("tags.tag"), kFile);
        WriteBytes(p.file("tags.bak"), "old");
        p.ini(p.file("tags.tag"), p.file("tags.bak"));
        RunResult r = p.run({sw});
        EXPECT_EQ(r.status, 0) << r.stderrText;
        EXPECT_EQ(r.stderrText, "");
        EXPECT_EQ(ReadBytes(p.file("tags.tag")), kSorted);
        // The backup holds the bytes from before the sort in place of "old", so it is replaced and
        // not added to.
        EXPECT_EQ(ReadBytes(p.file("tags.bak")), kFile);
    }
}

TEST(Unattended, DeDupeEndsTheProgram) {
    for (const char* sw : {"/D", "/d"}) {
        ProgramFolder p;
        WriteBytes(p.file("tags.tag"), kFile);
        p.ini(p.file("tags.tag"), p.file("tags.bak"));  // the backup file is made at start
        RunResult r = p.run({sw});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.stderrText,
                  "Warning: Backup File Specified In QUIPMILL.INI Does Not Exist!  Creating...\n");
        // De-duping sorts as well and ignores case and the closing mark: of each pair the form
        // that sorts first stays, "banana" and "pear".
        EXPECT_EQ(ReadBytes(p.file("tags.tag")), "Apple\r\nbanana\r\npear\r\n");
        EXPECT_EQ(ReadBytes(p.file("tags.bak")), kFile);
        EXPECT_FALSE(PathExists(p.file("Quipmill.$$$")));
    }
}

TEST(Unattended, DeDupeInFileOrderKeepsTheFilesOrder) {
    ProgramFolder p;
    WriteBytes(p.file("tags.tag"), kFile);
    WriteBytes(p.file("tags.bak"), "old");
    p.ini(p.file("tags.tag"), p.file("tags.bak"));
    WriteBytes(p.file("QUIPMILL.INI"),
               ReadBytes(p.file("QUIPMILL.INI")) + "[Preferences]\r\nDeDupeOrder=File\r\n");
    RunResult r = p.run({"/D"});
    EXPECT_EQ(r.status, 0) << r.stderrText;
    EXPECT_EQ(r.stderrText, "");
    EXPECT_EQ(ReadBytes(p.file("tags.tag")), "pear\r\nApple\r\nbanana!\r\n");
    EXPECT_EQ(ReadBytes(p.file("tags.bak")), kFile);
}

TEST(Unattended, OnlyTheFirstParameterCountsAndQtOptionsAreNotIt) {
    ProgramFolder p;
    WriteBytes(p.file("tags.tag"), kFile);
    WriteBytes(p.file("tags.bak"), "");
    p.ini(p.file("tags.tag"), p.file("tags.bak"));
    // Qt takes "-platform offscreen" for itself, which leaves /S as the first parameter. Had /D
    // counted too, only three lines would remain.
    RunResult r = p.run({"-platform", "offscreen", "/S", "/D"});
    EXPECT_EQ(r.status, 0) << r.stderrText;
    EXPECT_EQ(ReadBytes(p.file("tags.tag")), kSorted);  // sorted, duplicates still there
}

TEST(Unattended, FailuresAreWrittenToStandardErrorWithStatusOne) {
    ProgramFolder p;
    WriteBytes(p.file("tags.bak"), "old");
    {
        p.ini("", p.file("tags.bak"));
        RunResult r = p.run({"/S"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.stderrText, "Error: No Tagline File Selected!\n");
    }
    {
        p.ini(p.file("gone.tag"), p.file("tags.bak"));
        RunResult r = p.run({"/D"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.stderrText,
                  "Warning: Tagline File Specified In QUIPMILL.INI Can Not Be Found!\n"
                  "Quipmill for Windows: Cannot open file " +
                      p.file("gone.tag") + ".\n");
        EXPECT_EQ(ReadBytes(p.file("tags.bak")), "old");
        EXPECT_FALSE(PathExists(p.file("Quipmill.$$$")));
    }
    {
        WriteBytes(p.file("tags.tag"), kFile);
        ::chmod(p.file("tags.bak").c_str(), 0444);
        p.ini(p.file("tags.tag"), p.file("tags.bak"));
        RunResult r = p.run({"/S"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.stderrText, "Error: Error Erasing Old Backup File!\n");
        EXPECT_EQ(ReadBytes(p.file("tags.tag")), kFile);
        EXPECT_EQ(ReadBytes(p.file("tags.bak")), "old");
    }
    {
        // An emptied tagline file never replaces a backup with lines silently:
        // both stay as they are (here /S and /D, which sorts first).
        ::chmod(p.file("tags.bak").c_str(), 0644);
        WriteBytes(p.file("tags.bak"), kFile);
        for (const char* sw : {"/S", "/D"}) {
            WriteBytes(p.file("tags.tag"), "");
            RunResult r = p.run({sw});
            EXPECT_EQ(r.status, 1) << sw;
            EXPECT_EQ(r.stderrText, "Error: The tagline file " + p.file("tags.tag") +
                                        " holds 0 lines, fewer than half of the 5 lines of the "
                                        "backup file " +
                                        p.file("tags.bak") +
                                        "; the backup was kept as it is and nothing was changed\n")
                << sw;
            EXPECT_EQ(ReadBytes(p.file("tags.tag")), "") << sw;
            EXPECT_EQ(ReadBytes(p.file("tags.bak")), kFile) << sw;
        }
    }
    {
        WriteBytes(p.file("QUIPMILL.INI"), "");
        RunResult r = p.run({"/S"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.stderrText,
                  "Error: No Backup File Specified In QUIPMILL.INI.  Unable To Continue!\n");
    }
}

// On a file system that knows no exchange of names (bindfs, as NFS and CIFS),
// the sort puts its file in place by the check and a rename, and leaves
// nothing of its own beside the tagline file.
TEST(Unattended, SortsWhereTheFileSystemKnowsNoExchange) {
    if (const char* why = BindfsMount::WhyNot()) {
        GTEST_SKIP() << why;
    }
    ProgramFolder p;
    const BindfsMount fuse(p.dir.path());
    ASSERT_TRUE(fuse.mounted());
    WriteBytes(fuse.file("tags.tag"), kFile);
    WriteBytes(fuse.file("tags.bak"), "old");
    p.ini(fuse.file("tags.tag"), fuse.file("tags.bak"));
    const RunResult r = p.run({"/S"});
    EXPECT_EQ(r.status, 0) << r.stderrText;
    EXPECT_EQ(r.stderrText, "");
    EXPECT_EQ(ReadBytes(fuse.sourceFile("tags.tag")), kSorted);
    EXPECT_EQ(ReadBytes(fuse.sourceFile("tags.bak")), kFile);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(fuse.seen())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"tags.bak", "tags.tag"}));
}

// Where cron runs it: no display, no platform named, no XDG_RUNTIME_DIR. The
// run takes the offscreen platform itself, and its standard error holds the
// program's own lines and nothing of Qt's.
TEST(Unattended, RunsWithoutADisplayAndWritesOnlyItsOwnLines) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        bool tagFileNamed;
        int status;
        std::string err;
        std::string after;
    } cases[] = {
        {"/S", {"/S"}, true, 0, "", kSorted},
        {"/d", {"/d"}, true, 0, "", "Apple\r\nbanana\r\npear\r\n"},
        {"a Qt option first",
         {"-style", "fusion", "/D"},
         true,
         0,
         "",
         "Apple\r\nbanana\r\npear\r\n"},
        {"a failure", {"/S"}, false, 1, "Error: No Tagline File Selected!\n", kFile},
    };
    for (const auto& c : cases) {
        ProgramFolder p;
        WriteBytes(p.file("tags.tag"), kFile);
        WriteBytes(p.file("tags.bak"), "");
        p.ini(c.tagFileNamed ? p.file("tags.tag") : "", p.file("tags.bak"));
        p.inChild = [] {
            for (const char* name :
                 {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"}) {
                ::unsetenv(name);
            }
        };
        RunResult r = p.run(c.args);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.stderrText;
        EXPECT_EQ(r.stderrText, c.err) << c.name;
        EXPECT_EQ(ReadBytes(p.file("tags.tag")), c.after) << c.name;
    }
}

TEST(Unattended, AnyOtherParameterStartsTheProgramNormally) {
    for (const char* other : {"/X", "-S", "tags.tag"}) {
        ProgramFolder p;
        WriteBytes(p.file("tags.tag"), kFile);
        WriteBytes(p.file("tags.bak"), "");
        p.ini(p.file("tags.tag"), p.file("tags.bak"));
        // It comes to wait for its user, and has touched nothing.
        const pid_t pid = p.start({other});
        if (WaitUntilIdle(pid, std::chrono::seconds(120))) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        } else {
            ADD_FAILURE() << other << ": it ended, or never came to wait for its user";
        }
        EXPECT_EQ(ReadBytes(p.file("tags.tag")), kFile) << other;
    }
}

}  // namespace
