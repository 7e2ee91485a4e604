// SPDX-License-Identifier: GPL-3.0-or-later
// quipmill --fortune as a hostile user runs it, with Debian's fortune as the
// judge: never over the program's own files, killed at every rename (a pair
// fortune reads whole cookies from each time, and the next run tidies up),
// under a file size limit, where no hard link can be made, and on vfat.

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <fcntl.h>
#include <algorithm>
#include <set>

#include "fortune_judges.h"
#include "program_run.h"

namespace {

bool HaveJudges() {
    return PathExists(kStrfile) && PathExists(kFortune);
}

std::string Taglines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

std::set<std::string> Cookies(const std::vector<std::string>& lines) {
    std::set<std::string> cookies;
    for (const std::string& line : lines) {
        cookies.insert(line + "\n");
    }
    return cookies;
}

// Every cookie that the index beside out points at, as fortune prints it:
// from its offset up to a line "%" or the end.
std::vector<std::string> IndexedCookies(const std::string& out) {
    std::vector<std::string> cookies;
    if (!PathExists(out + ".dat")) {
        return cookies;
    }
    const std::string text = ReadBytes(out);
    const std::string index = ReadBytes(out + ".dat");
    const std::uint32_t count = NumberAt(index, 4);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t at = NumberAt(index, 24 + 4 * i);
        if (at >= text.size()) {
            cookies.push_back("<offset past the end>");
            continue;
        }
        const std::size_t stop = text.compare(at, 2, "%\n") == 0 ? at : text.find("\n%\n", at);
        cookies.push_back(text.substr(at, stop == std::string::npos ? std::string::npos
                                          : stop == at              ? 0
                                                                    : stop + 1 - at));
    }
    return cookies;
}

struct FortuneFolder {
    FortuneFolder() {
        std::filesystem::create_directory(p.file("f"));
        p.ini(tag, p.file("tags.bak"));
        WriteBytes(p.file("tags.bak"), "");
    }
    RunResult run() { return p.run({"--fortune", out, tag}); }
    // The run's child loads the preload with these settings.
    void preload(std::vector<std::pair<std::string, std::string>> settings) {
        p.inChild = [settings] {
            ::setenv("LD_PRELOAD", RENAME_KILL_PRELOAD, 1);
            // A sanitized build: the shim comes before the sanitizer's runtime.
            const char* asan = std::getenv("ASAN_OPTIONS");
            ::setenv("ASAN_OPTIONS",
                     std::string(asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : "")
                         .append("verify_asan_link_order=0")
                         .c_str(),
                     1);
            for (const auto& [name, value] : settings) {
                ::setenv(name.c_str(), value.c_str(), 1);
            }
        };
    }
    ProgramFolder p;
    std::string tag = p.file("tags.tag");
    std::string out = p.file("f/out");
};

// The settings file, the program and the backup (also one that does not
// exist yet, and as the index's name) are refused with one line, untouched.
TEST(FortuneRun, NeverOverTheProgramsOwnFiles) {
    const struct {
        const char* out;     // in the program folder
        const char* backup;  // the settings' BackupFile there
        const char* named;   // the name the line gives
        const char* is;
    } cases[] = {
        {"QUIPMILL.INI", "tags.bak", "QUIPMILL.INI", "Quipmill's settings file"},
        {"quipmill", "tags.bak", "quipmill", "the Quipmill program itself"},
        {"tags.bak", "tags.bak", "tags.bak", "the tagline file's backup"},
        {"cookies", "cookies.dat", "cookies.dat", "the tagline file's backup"},
        {"later.bak", "later.bak", "later.bak", "the tagline file's backup"},  // not made yet
    };
    for (const auto& c : cases) {
        ProgramFolder p;
        const std::string tag = p.file("tags.tag");
        WriteBytes(tag, "one\r\ntwo\r\n");
        p.ini(tag, p.file(c.backup));
        if (std::string(c.backup) != "later.bak") {
            WriteBytes(p.file(c.backup), "backup\r\n");
        }
        // Everything in the folder but the run's standard error stays as it is.
        auto folder = [&p] {
            std::vector<std::pair<std::string, std::string>> files;
            for (const std::string& name : FolderNames(p.dir.path())) {
                if (name != "stderr.txt") {
                    files.emplace_back(name, ReadBytes(p.file(name)));
                }
            }
            return files;
        };
        const auto before = folder();
        const RunResult run = p.run({"--fortune", p.file(c.out), tag});
        EXPECT_EQ(run.status, 1) << c.out;
        EXPECT_EQ(run.stderrText, "quipmill: " + p.file(c.named) + " is " + c.is +
                                      "; a fortune file never writes over it\n");
        EXPECT_TRUE(folder() == before) << c.out;
    }
}

// The run is killed at each of its renames in turn (and before the first):
// every time, each cookie fortune can print is a whole cookie of the old
// file or of the new one, and the next run leaves the new pair and nothing
// else.
TEST(FortuneRun, KilledAtEveryRenameLeavesWholeCookies) {
    if (!HaveJudges()) {
        GTEST_SKIP() << "fortune-mod is missing (scripts/common.sh names it)";
    }
    // Both first cookies are as long, so the two texts share two offsets.
    const std::vector<std::string> newLines = {"New one.", "Second of the new ones, longer.", "n3",
                                               "And the fourth new one, the longest."};
    const std::vector<std::string> ours = {"Old one.", "2", "The third old tagline here.",
                                           "Old four"};
    const struct {
        const char* what;
        std::string oldText;  // the fortune file before; "" for none
        std::vector<std::string> oldCookies;
    } cases[] = {
        {"an old pair of the program's", "", ours},
        {"a pair strfile made, an empty cookie, no last LF",
         "Old one.\n%\n%\nOld two\n%\nlast",
         {"Old one.", "Old two", "last"}},
        {"no old pair", "", {}},
    };
    for (const auto& c : cases) {
        int kills = 0;
        for (int at = 0;; ++at) {
            FortuneFolder f;
            if (!c.oldCookies.empty() && c.oldText.empty()) {
                WriteBytes(f.tag, Taglines(c.oldCookies));
                ASSERT_EQ(f.run().status, 0);
            } else if (!c.oldText.empty()) {
                WriteBytes(f.out, c.oldText);
                Output(std::string(kStrfile) + " -s '" + f.out + "'");
            }
            std::set<std::string> whole = Cookies(newLines);
            for (const std::string& cookie : Cookies(c.oldCookies)) {
                whole.insert(cookie);
            }
            whole.insert("last");  // the hand-made file's last cookie has no LF
            WriteBytes(f.tag, Taglines(newLines));
            f.preload({{"QUIPMILL_TEST_KILL_RENAME", std::to_string(at)}});
            const RunResult killed = f.run();
            if (killed.status == 0) {
                EXPECT_GE(kills, 2) << c.what;
                break;
            }
            ++kills;
            ASSERT_EQ(killed.status, 128 + SIGKILL) << c.what << " at " << at;
            for (const std::string& cookie : IndexedCookies(f.out)) {
                EXPECT_EQ(whole.count(cookie), 1u)
                    << c.what << ", killed at rename " << at << ": \"" << cookie << "\"";
            }
            for (int i = 0; i < 6; ++i) {
                const std::string printed =
                    Output(std::string(kFortune) + " '" + f.out + "' 2>&1", true);
                if (printed.find("fortune") == std::string::npos) {  // none found is no cut
                    EXPECT_EQ(whole.count(printed), 1u)
                        << c.what << ", killed at rename " << at << ": \"" << printed << "\"";
                }
            }
            f.p.inChild = nullptr;
            ASSERT_EQ(f.run().status, 0) << c.what;
            EXPECT_EQ(ReadBytes(f.out),
                      "New one.\n%\nSecond of the new ones, longer.\n%\nn3\n%\n"
                      "And the fourth new one, the longest.\n")
                << c.what;
            const std::string judge = f.p.file("judge");
            std::filesystem::copy_file(f.out, judge);
            Output(std::string(kStrfile) + " -s '" + judge + "'");
            EXPECT_EQ(ReadBytes(f.out + ".dat"), ReadBytes(judge + ".dat")) << c.what;
            EXPECT_EQ(FolderNames(f.p.file("f")), (std::vector<std::string>{"out", "out.dat"}))
                << c.what << ", killed at rename " << at;
        }
    }
}

// A rename that fails (EIO) ends the run with one line; before the new
// text is in place the old pair stands again, after it the new text with the
// bridge, whose every cookie is whole.
TEST(FortuneRun, AFailedRenameLeavesAPairOfWholeCookies) {
    const struct {
        int failAt;
        bool newText;
    } cases[] = {{1, false}, {2, false}, {3, true}};
    for (const auto& c : cases) {
        FortuneFolder f;
        WriteBytes(f.tag, "Old one.\r\nTwo\r\nOld three\r\n");
        ASSERT_EQ(f.run().status, 0);
        const std::string oldText = ReadBytes(f.out);
        const std::string oldIndex = ReadBytes(f.out + ".dat");
        WriteBytes(f.tag, "New one.\r\nThe second new one\r\n3\r\n");
        f.preload({{"QUIPMILL_TEST_FAIL_RENAME", std::to_string(c.failAt)}});
        const RunResult run = f.run();
        EXPECT_EQ(run.status, 1) << c.failAt;
        EXPECT_EQ(run.stderrText.rfind("quipmill: Cannot create file " + f.out, 0), 0u)
            << c.failAt << ": " << run.stderrText;
        EXPECT_EQ(std::count(run.stderrText.begin(), run.stderrText.end(), '\n'), 1) << c.failAt;
        if (c.newText) {
            EXPECT_EQ(ReadBytes(f.out), "New one.\n%\nThe second new one\n%\n3\n");
            // Both texts begin a cookie at 0 and at 11.
            EXPECT_EQ(IndexedCookies(f.out),
                      (std::vector<std::string>{"New one.\n", "The second new one\n"}));
        } else {
            EXPECT_EQ(ReadBytes(f.out), oldText) << c.failAt;
            EXPECT_EQ(ReadBytes(f.out + ".dat"), oldIndex) << c.failAt;
        }
        EXPECT_EQ(FolderNames(f.p.file("f")), (std::vector<std::string>{"out", "out.dat"}))
            << c.failAt;
    }
}

// Beside the fortune file, a killed run's own new files go; a name of
// another pattern, a folder, and a file another run holds stay.
TEST(FortuneRun, LeftoversOfAKilledRunGoOthersStay) {
    FortuneFolder f;
    WriteBytes(f.tag, "one\r\n");
    const struct {
        const char* name;
        bool folder;
        bool held;
        bool stays;
    } cases[] = {
        {".out.quipmill-a1B2c3.fortune", false, false, false},
        {".out.dat.quipmill-x9Y8z7.fortune", false, false, false},
        {".out.quipmill-Old123.fortune.old", false, false, false},  // an earlier version's
        {".out.quipmill-h3ld00.fortune", false, true, true},
        {".out.quipmill-d1r000.fortune", true, false, true},
        {".out.quipmill-a1B2c3.tmp", false, false, true},
        {".out.quipmill-toolong1.fortune", false, false, true},
        {"out.quipmill-a1B2c3.fortune", false, false, true},
    };
    std::vector<int> held;
    for (const auto& c : cases) {
        const std::string path = f.p.file("f/") + c.name;
        if (c.folder) {
            std::filesystem::create_directory(path);
            continue;
        }
        WriteBytes(path, "left\n");
        if (c.held) {
            held.push_back(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
            ASSERT_EQ(::flock(held.back(), LOCK_EX | LOCK_NB), 0);
        }
    }
    ASSERT_EQ(f.run().status, 0);
    for (const auto& c : cases) {
        EXPECT_EQ(PathExists(f.p.file("f/") + c.name), c.stays) << c.name;
    }
    for (int fd : held) {
        ::close(fd);
    }
}

// Under ulimit -f the write fails with one line and status 1 (no SIGXFSZ
// death), and the old pair stays as it was, with nothing beside it.
TEST(FortuneRun, FileSizeLimitFailsWithOneLineAndKeepsTheOldPair) {
    FortuneFolder f;
    WriteBytes(f.tag, "old\r\n");
    ASSERT_EQ(f.run().status, 0);
    const std::string oldText = ReadBytes(f.out);
    const std::string oldIndex = ReadBytes(f.out + ".dat");
    std::string many;
    for (int i = 0; i < 5000; ++i) {
        many += "Tagline number " + std::to_string(i) + " of a file past the limit.\r\n";
    }
    WriteBytes(f.tag, many);
    f.p.inChild = [] {
        ::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    };
    const RunResult run = f.run();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.stderrText, "quipmill: Cannot create file " + f.out + ": Disk full\n");
    EXPECT_EQ(ReadBytes(f.out), oldText);
    EXPECT_EQ(ReadBytes(f.out + ".dat"), oldIndex);
    EXPECT_EQ(FolderNames(f.p.file("f")), (std::vector<std::string>{"out", "out.dat"}));
}

// Where no hard link can be made (a link() refused as vfat and exFAT refuse
// it, and a real vfat where the kernel has one), run after run writes.
TEST(FortuneRun, WritesRunAfterRunWithoutHardLinks) {
    for (const bool vfat : {false, true}) {
        FortuneFolder f;
        std::string out = f.out;
        const std::string mount = f.p.file("vfat");
        bool mounted = false;
        if (vfat) {
            const std::string image = f.p.file("vfat.img");
            std::filesystem::create_directory(mount);
            if (::geteuid() != 0 ||
                ReadBytes("/proc/filesystems").find("\tvfat\n") == std::string::npos ||
                std::system(("truncate -s 8M '" + image + "' && mkfs.vfat '" + image +
                             "' >/dev/null 2>&1 && mount -o loop '" + image + "' '" + mount +
                             "' 2>/dev/null")
                                .c_str()) != 0) {
                std::printf("vfat skipped: needs root, mkfs.vfat (dosfstools) and vfat\n");
                continue;
            }
            mounted = true;
            out = mount + "/cookies";
        } else {
            f.preload({{"QUIPMILL_TEST_NO_LINK", "1"}});
        }
        for (int run = 1; run <= 3; ++run) {
            WriteBytes(f.tag, "run " + std::to_string(run) + "\r\n");
            const RunResult result = f.p.run({"--fortune", out, f.tag});
            EXPECT_EQ(result.status, 0) << vfat << " run " << run << ": " << result.stderrText;
            EXPECT_EQ(ReadBytes(out), "run " + std::to_string(run) + "\n") << vfat;
            EXPECT_TRUE(PathExists(out + ".dat")) << vfat;
        }
        if (mounted) {
            ::umount2(mount.c_str(), MNT_DETACH);
        }
    }
}

}  // namespace
