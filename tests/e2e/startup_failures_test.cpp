// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up of the real program on settings and backup files it cannot use as
// they stand: an unattended run always ends, says why, and says it only once.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "program_run.h"

namespace {

const std::string kNoBackup =
    "Error: No Backup File Specified In QUIPMILL.INI.  Unable To Continue!\n";

// A settings file that is there but gives nothing to read: the run says it
// cannot open it, then stops as without settings, and never waits.
TEST(StartupFailures, UnreadableSettingsFileEndsTheRun) {
    const struct {
        const char* name;
        void (*make)(const std::string& path);
        const char* reason;
    } cases[] = {
        {"folder", [](const std::string& path) { ::mkdir(path.c_str(), 0755); },
         "File access denied"},
        {"fifo", [](const std::string& path) { ::mkfifo(path.c_str(), 0644); },
         "Not a regular file"},
        // A regular file whose reading fails.
        {"proc mem", [](const std::string& path) { ::symlink("/proc/self/mem", path.c_str()); },
         "Disk read error"},
    };
    for (const auto& c : cases) {
        for (const char* sw : {"/S", "/D"}) {
            ProgramFolder p;
            WriteBytes(p.file("tags.tag"), "b\r\na\r\n");
            const std::string ini = p.file("QUIPMILL.INI");
            c.make(ini);
            RunResult r = p.run({sw});
            EXPECT_EQ(r.status, 1) << c.name << " " << sw;
            EXPECT_EQ(r.stderrText, "Quipmill for Windows: Cannot open file " + ini + ": " +
                                        c.reason + ".\n" + kNoBackup)
                << c.name << " " << sw;
            EXPECT_EQ(ReadBytes(p.file("tags.tag")), "b\r\na\r\n");
        }
    }
}

bool IsLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A backup name that is a link to a missing file: the file it names is made,
// and the link stays a link, so the next start finds the backup there.
TEST(StartupFailures, BackupLinkToMissingFileIsMadeThroughTheLink) {
    ProgramFolder p;
    std::filesystem::create_directory(p.file("store"));
    const std::string bak = p.file("tags.bak");
    ::symlink(p.file("store/real.bak").c_str(), bak.c_str());
    p.ini("", bak);  // no tagline file: the run ends right after start-up

    RunResult first = p.run({"/S"});
    EXPECT_EQ(first.status, 1);
    EXPECT_EQ(first.stderrText,
              "Warning: Backup File Specified In QUIPMILL.INI Does Not Exist!  Creating...\n"
              "Error: No Tagline File Selected!\n");
    EXPECT_TRUE(IsLink(bak));
    EXPECT_TRUE(PathExists(p.file("store/real.bak")));
    EXPECT_EQ(ReadBytes(p.file("store/real.bak")), "");

    RunResult second = p.run({"/S"});
    EXPECT_EQ(second.stderrText, "Error: No Tagline File Selected!\n");
}

// When the linked file's folder is missing too, nothing can be made: the
// warning says so instead of promising a file.
TEST(StartupFailures, BackupLinkIntoMissingFolderIsReported) {
    ProgramFolder p;
    const std::string bak = p.file("tags.bak");
    ::symlink(p.file("gone/real.bak").c_str(), bak.c_str());
    p.ini("", bak);

    RunResult r = p.run({"/S"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.stderrText,
              "Warning: Backup File Specified In QUIPMILL.INI Is A Link To A File Whose Folder "
              "Does Not Exist!\n"
              "Error: No Tagline File Selected!\n");
    EXPECT_TRUE(IsLink(bak));
    EXPECT_FALSE(PathExists(p.file("gone")));
}

}  // namespace
