// SPDX-License-Identifier: GPL-3.0-or-later
// The sort without windows: the order and the whole-file rules, the backup
// steps and their boxes, and what a raised failure leaves.

#include "ops/sort.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "core/errors.h"
#include "core/folders.h"
#include "core/new_file.h"
#include "fake_host.h"
#include "small_disk.h"
#include "tempdir.h"

namespace {

using namespace std::string_literals;
using quip::SortOutcome;

const std::vector<std::string> kAllSteps = {"show", "step Loading...", "step Sorting...",
                                            "step Writing...", "hide"};

// A folder with the tagline file tags.tag and its backup tags.bak, and a host
// that names them.
struct SortFixture {
    TempDir dir;
    FakeHost host;

    SortFixture(const std::string& tag, const std::string& backup = "old backup") {
        WriteBytes(dir.file("tags.tag"), tag);
        WriteBytes(dir.file("tags.bak"), backup);
        host.tagFile = dir.file("tags.tag");
        host.settingsHeld.backupFileName = dir.file("tags.bak");
        host.programFolder = dir.path();
    }
    SortOutcome sort() { return quip::SortTagFile(host, host, host); }
    std::string tag() const { return ReadBytes(dir.file("tags.tag")); }
    std::string backup() const { return ReadBytes(dir.file("tags.bak")); }

    // Whatever way the sort ended: "Idle", the normal cursor, the window hidden.
    void expectWorkingState() const {
        EXPECT_EQ(host.activity, "Idle");
        EXPECT_EQ(host.busyDepth, 0);
        EXPECT_FALSE(host.sortWindow.shown);
    }
    // No file of the sort's own is left beside the two.
    void expectNoOtherFiles() const {
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "tags.tag" || name == "tags.bak") << name;
        }
    }
};

struct OrderCase {
    const char* what;
    std::string file;
    std::string sorted;
};

void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << c.what;
}

class SortOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(SortOrder, SortsAndKeepsThePreviousFileAsBackup) {
    const OrderCase& c = GetParam();
    // An empty file over a backup with lines is asked about (SortBackupRule).
    SortFixture f(c.file, c.file.empty() ? "" : "old backup");
    EXPECT_EQ(f.sort(), SortOutcome::Sorted);
    EXPECT_EQ(f.tag(), c.sorted);
    EXPECT_EQ(f.backup(), c.file);  // byte for byte, also what the load left out
    EXPECT_TRUE(f.host.boxes.empty());
    EXPECT_EQ(f.host.sortWindow.calls, kAllSteps);
    f.expectWorkingState();
    f.expectNoOtherFiles();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SortOrder,
    testing::Values(
        OrderCase{"case plays no part", "beta\r\nAlpha\r\ngamma\r\n", "Alpha\r\nbeta\r\ngamma\r\n"},
        OrderCase{"last line without line end", "b\r\na", "a\r\nb\r\n"},
        OrderCase{"lone LF and lone CR", "c\nb\ra\n", "a\r\nb\r\nc\r\n"},
        OrderCase{"LF CR is two line ends", "b\n\ra\r\n", "\r\na\r\nb\r\n"},
        OrderCase{"two CR LF at the end give an empty line", "b\r\na\r\n\r\n", "\r\na\r\nb\r\n"},
        OrderCase{"empty file", "", ""}, OrderCase{"only a line end", "\r\n", "\r\n"},
        OrderCase{"one line", "x", "x\r\n"},
        OrderCase{"a NUL ends the text", "b\r\na\0z\r\nc\r\n"s, "a\r\nb\r\n"},
        // Ctrl-Z is ordinary; the lone CR ended an empty line.
        OrderCase{"line ends, Ctrl-Z and NUL together", "beta\r\nAlpha\ngamma\r\rdelta\x1a\0after"s,
                  "\r\nAlpha\r\nbeta\r\ndelta\x1a\r\ngamma\r\n"}),
    [](const testing::TestParamInfo<OrderCase>& info) {
        std::string name = info.param.what;
        for (char& ch : name) {
            ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        }
        return name;
    });

// The foreseen failures: each is reported in a box while the progress
// window, the status text and the busy cursor are still up, and changes nothing.
struct BackupCase {
    const char* what;
    std::string backupSetting;  // in the folder
    void (*prepare)(const TempDir& dir);
    std::string box;
    SortOutcome outcome;
};

void PrintTo(const BackupCase& c, std::ostream* os) {
    *os << c.what;
}

class SortBackup : public testing::TestWithParam<BackupCase> {};

TEST_P(SortBackup, ReportsAndChangesNothing) {
    const BackupCase& c = GetParam();
    SortFixture f("b\r\na\r\n");
    c.prepare(f.dir);
    f.host.settingsHeld.backupFileName = f.dir.file(c.backupSetting);
    EXPECT_EQ(f.sort(), c.outcome);
    ASSERT_EQ(f.host.texts(), std::vector<std::string>{c.box});
    const FakeHost::Box& box = f.host.boxes[0];
    EXPECT_EQ(box.kind, quip::MessageKind::Error);
    EXPECT_EQ(box.activity, "Sorting...");
    EXPECT_TRUE(box.busy);
    EXPECT_EQ(box.progressShown, std::vector<std::string>{"sort"});
    EXPECT_EQ(f.tag(), "b\r\na\r\n");
    EXPECT_EQ(f.backup(), "old backup");
    EXPECT_EQ(f.host.sortWindow.calls,
              (std::vector<std::string>{"show", "step Loading...", "hide"}));
    f.expectWorkingState();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SortBackup,
    testing::Values(
        BackupCase{"old backup read only", "tags.bak",
                   [](const TempDir& dir) { ::chmod(dir.file("tags.bak").c_str(), 0444); },
                   "Error Erasing Old Backup File!", SortOutcome::BackupFailed},
        BackupCase{"backup folder missing", "nowhere/tags.bak", [](const TempDir&) {},
                   "Error Creating Backup File!", SortOutcome::BackupFailed},
        BackupCase{"backup is the tagline file", "tags.tag", [](const TempDir&) {},
                   "Backup File Is The Tagline File!  Unable To Sort.", SortOutcome::BackupFailed},
        BackupCase{"backup is a link to the tagline file", "link.bak",
                   [](const TempDir& dir) {
                       ::symlink(dir.file("tags.tag").c_str(), dir.file("link.bak").c_str());
                   },
                   "Backup File Is The Tagline File!  Unable To Sort.", SortOutcome::BackupFailed}),
    [](const testing::TestParamInfo<BackupCase>& info) {
        std::string name = info.param.what;
        for (char& ch : name) {
            ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        }
        return name;
    });

// A backup is never replaced silently by a tagline file that holds fewer
// than half of its lines: the user is asked, and unattended the sort fails
// (status 1) with the backup and the tagline file as they were.
struct ShrinkCase {
    const char* what;
    std::string tag;
    bool unattended;
    quip::Answer answer;
    quip::MessageKind kind;  // of the one box, or Information for none
    SortOutcome outcome;
};

void PrintTo(const ShrinkCase& c, std::ostream* os) {
    *os << c.what;
}

class SortBackupRule : public testing::TestWithParam<ShrinkCase> {};

TEST_P(SortBackupRule, AskedBeforeMostLinesLeaveTheBackup) {
    const ShrinkCase& c = GetParam();
    const std::string backup = "d\r\nc\r\nb\r\na\r\n";
    SortFixture f(c.tag, backup);
    f.host.unattendedRun = c.unattended;
    f.host.answers = {c.answer};
    EXPECT_EQ(f.sort(), c.outcome);
    if (c.kind == quip::MessageKind::Information) {
        EXPECT_TRUE(f.host.boxes.empty());
    } else {
        ASSERT_EQ(f.host.boxes.size(), 1U);
        EXPECT_EQ(f.host.boxes[0].kind, c.kind);
        const std::string& text = f.host.boxes[0].text;
        EXPECT_NE(text.find(f.dir.file("tags.tag")), std::string::npos) << text;
        EXPECT_NE(text.find(f.dir.file("tags.bak")), std::string::npos) << text;
        EXPECT_NE(text.find(" of the 4 lines"), std::string::npos) << text;
    }
    const bool replaced = c.outcome == SortOutcome::Sorted;
    EXPECT_EQ(f.backup(), replaced ? c.tag : backup);
    if (!replaced) {
        EXPECT_EQ(f.tag(), c.tag);
    }
    f.expectWorkingState();
    f.expectNoOtherFiles();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SortBackupRule,
    testing::Values(ShrinkCase{"emptied unattended", "", true, quip::Answer::No,
                               quip::MessageKind::Error, SortOutcome::BackupFailed},
                    ShrinkCase{"one line left unattended", "b", true, quip::Answer::No,
                               quip::MessageKind::Error, SortOutcome::BackupFailed},
                    ShrinkCase{"emptied, the user says no", "", false, quip::Answer::No,
                               quip::MessageKind::Confirmation, SortOutcome::BackupFailed},
                    ShrinkCase{"emptied, the user says yes", "", false, quip::Answer::Yes,
                               quip::MessageKind::Confirmation, SortOutcome::Sorted},
                    ShrinkCase{"half the lines left", "b\r\na\r\n", true, quip::Answer::No,
                               quip::MessageKind::Information, SortOutcome::Sorted}),
    [](const testing::TestParamInfo<ShrinkCase>& info) {
        std::string name = info.param.what;
        for (char& ch : name) {
            ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        }
        return name;
    });

// Where the file system knows no exchange of names, an in-place save that
// opened the tagline file before the sorted file took its name, and writes
// once the sort is over, goes into the replaced file: the sorted file stays,
// that program's version is kept beside it, and the failure names both. The
// backup is the file the sort read, so the next sort cannot empty it.
int g_savingHandle = -1;

TEST(SortTagFile, NoExchangeKeepsTheResultAndTheirSaveBeside) {
    SortFixture f("b\r\na\r\n");
    g_savingHandle = ::open(f.dir.file("tags.tag").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(g_savingHandle, 0);
    quip::SetCommitSeam([](quip::CommitMoment moment, const std::string&) {
        if (moment == quip::CommitMoment::AfterExchange) {
            [[maybe_unused]] const int cut = ::ftruncate(g_savingHandle, 0);  // the save begins
        }
        return moment == quip::CommitMoment::BeforeExchange ? EINVAL : 0;
    });
    const std::string raised = Raised([&] { f.sort(); });
    quip::SetCommitSeam(nullptr);
    ASSERT_EQ(::pwrite(g_savingHandle, "saved\r\n", 7, 0), 7);  // and ends
    ::close(g_savingHandle);
    std::string kept;
    for (const auto& entry : std::filesystem::directory_iterator(f.dir.path())) {
        if (entry.path().filename().string().starts_with("tags.tag.other-")) {
            kept = entry.path().string();
        }
    }
    ASSERT_FALSE(kept.empty()) << raised;
    EXPECT_EQ(ReadBytes(kept), "saved\r\n");
    EXPECT_EQ(f.tag(), "a\r\nb\r\n");
    EXPECT_EQ(f.backup(), "b\r\na\r\n");
    EXPECT_NE(raised.find(f.dir.file("tags.tag") + " holds the operation's result"),
              std::string::npos)
        << raised;
    EXPECT_TRUE(raised.ends_with(" was kept as " + kept)) << raised;
    f.expectWorkingState();
}

// What a killed run left beside the tagline file: a new file whose lines the
// tagline file holds (whole, half written, empty), or a merge's that begins
// with the whole tagline file, goes; one with lines it lacks (another
// program's version, left under the new file's name by a run killed between
// the exchange and the look after it) is kept under a name the user sees, and
// a warning names it.
TEST(SortTagFile, KeepsALeftoverWithLinesTheTaglineFileLacks) {
    SortFixture f("banana\r\napple\r\n");
    const struct {
        const char* name;
        const char* bytes;
    } leftovers[] = {
        {"SAME00.tmp", "apple\r\nbanana\r\n"},
        {"HALF00.tmp", "apple\r\nban"},
        {"EMPTY0.tmp", ""},
        {"THEIRS.tmp", "banana\r\napple\r\ncherry\r\n"},
        {"CUTOFF.tmp", "apple\r\nbanana\r\nche"},
        {"MERGED.merged.tmp", "banana\r\napple\r\npicked\r\npic"},
        {"OTHERS.merged.tmp", "banana\r\npicked\r\n"},
    };
    for (const auto& left : leftovers) {
        WriteBytes(f.dir.file(".tags.tag.quipmill-"s + left.name), left.bytes);
    }
    EXPECT_EQ(f.sort(), SortOutcome::Sorted);
    EXPECT_EQ(f.tag(), "apple\r\nbanana\r\n");
    const std::vector<std::string> texts = f.host.texts();
    std::vector<std::string> keptBytes;
    std::vector<std::string> others;
    for (const auto& entry : std::filesystem::directory_iterator(f.dir.path())) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("tags.tag.kept-")) {
            keptBytes.push_back(ReadBytes(entry.path().string()));
            const std::string said = " was kept as " + entry.path().string();
            EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const std::string& box) {
                return box.ends_with(said);
            })) << name;
        } else if (name != "tags.tag" && name != "tags.bak") {
            others.push_back(name);
        }
    }
    std::sort(keptBytes.begin(), keptBytes.end());
    EXPECT_EQ(keptBytes,
              (std::vector<std::string>{"apple\r\nbanana\r\nche", "banana\r\napple\r\ncherry\r\n",
                                        "banana\r\npicked\r\n"}));
    EXPECT_EQ(others, std::vector<std::string>{});
    EXPECT_EQ(f.host.boxes.size(), 3U);
    for (const auto& box : f.host.boxes) {
        EXPECT_EQ(box.kind, quip::MessageKind::Warning);
    }
    f.expectWorkingState();
}

TEST(SortTagFile, NoTaglineFileSelectedDoesNothingElse) {
    SortFixture f("b\r\na\r\n");
    f.host.selected = false;
    EXPECT_EQ(f.sort(), SortOutcome::NotSelected);
    EXPECT_EQ(f.host.texts(), std::vector<std::string>{"No Tagline File Selected!"});
    EXPECT_TRUE(f.host.sortWindow.calls.empty());
    EXPECT_EQ(f.tag(), "b\r\na\r\n");
    EXPECT_EQ(f.backup(), "old backup");
}

// Unattended, the progress window is never asked for; the boxes still come.
TEST(SortTagFile, UnattendedLeavesTheProgressWindowAlone) {
    SortFixture f("b\r\na\r\n");
    f.host.unattendedRun = true;
    EXPECT_EQ(f.sort(), SortOutcome::Sorted);
    EXPECT_TRUE(f.host.sortWindow.calls.empty());
    EXPECT_EQ(f.tag(), "a\r\nb\r\n");

    ::chmod(f.dir.file("tags.bak").c_str(), 0444);
    EXPECT_EQ(f.sort(), SortOutcome::BackupFailed);
    EXPECT_EQ(f.host.texts(), std::vector<std::string>{"Error Erasing Old Backup File!"});
    EXPECT_TRUE(f.host.sortWindow.calls.empty());
}

TEST(SortTagFile, MissingTaglineFileRaisesAndChangesNothing) {
    SortFixture f("");
    ::unlink(f.dir.file("tags.tag").c_str());
    EXPECT_EQ(Raised([&] { f.sort(); }), "Cannot open file " + f.dir.file("tags.tag"));
    EXPECT_EQ(f.backup(), "old backup");
    f.expectWorkingState();
}

// A backup that cannot be written whole (no file may grow past 4 KB) leaves
// the old backup as it was: it is replaced, never deleted first.
TEST(SortTagFile, ABackupCutShortLeavesTheOldOne) {
    std::string original;
    for (int i = 0; i < 5000; ++i) {
        original += "line " + std::to_string(5000 - i) + "\r\n";
    }
    SortFixture f(original);
    struct rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small {
        4096, saved.rlim_max
    };
    ::setrlimit(RLIMIT_FSIZE, &small);
    const SortOutcome outcome = f.sort();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(outcome, SortOutcome::BackupFailed);
    EXPECT_EQ(f.host.texts(), std::vector<std::string>{"Error Creating Backup File!"});
    EXPECT_EQ(f.backup(), "old backup");
    EXPECT_EQ(f.tag(), original);
    f.expectWorkingState();
    f.expectNoOtherFiles();
}

// A write that fails part-way leaves the tagline file as it was.
TEST(SortTagFile, FailedWritePutsNothingInPlace) {
    std::string original;
    for (int i = 0; i < 5000; ++i) {
        original += "line " + std::to_string(5000 - i) + "\r\n";
    }
    SortFixture f(original, "");
    // While the sorted file is written, no file may grow past 4 KB.
    struct rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, SIG_IGN);
    f.host.sortWindow.onStep = [](std::string_view step) {
        if (step == "Writing...") {
            struct rlimit small {
                4096, RLIM_INFINITY
            };
            ::setrlimit(RLIMIT_FSIZE, &small);
        }
    };
    const std::string raised = Raised([&] { f.sort(); });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(raised, "Stream write error");
    EXPECT_EQ(f.tag(), original);
    f.expectWorkingState();
    f.expectNoOtherFiles();
}

// A disk with no file left to make under the tagline file, the backup
// elsewhere: the sorted file cannot be made, and the failure names the folder
// it would be made in.
TEST(SortTagFile, SortedFileThatCannotBeMadeNamesItsFolder) {
    TempDir dir;
    SmallDisk disk(dir.file("disk"), "64k,nr_inodes=2");
    if (!disk.mounted()) {
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    }
    FakeHost host;
    host.tagFile = dir.file("disk/tags.tag");
    host.settingsHeld.backupFileName = dir.file("tags.bak");
    host.programFolder = dir.path();
    WriteBytes(host.tagFile, "b\r\na\r\n");
    WriteBytes(host.settingsHeld.backupFileName, "");
    EXPECT_EQ(Raised([&] { quip::SortTagFile(host, host, host); }),
              "Cannot create file " + dir.file("disk"));
    EXPECT_EQ(ReadBytes(host.tagFile), "b\r\na\r\n");
    EXPECT_EQ(ReadBytes(host.settingsHeld.backupFileName), "b\r\na\r\n");
}

// A tagline file this user may write, in a folder this user may not: the
// failure names the folder, and comes before the backup is touched.
TEST(SortTagFile, AFolderWithoutWriteAccessIsNamed) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "running as another user needs root";
    }
    TempDir dir;
    const std::string folder = dir.file("tags");
    const std::string spare = dir.file("spare");
    std::filesystem::create_directory(folder);
    std::filesystem::create_directory(spare);
    ::chmod(dir.path().c_str(), 0755);
    ::chmod(folder.c_str(), 0755);
    ::chmod(spare.c_str(), 0777);
    FakeHost host;
    host.tagFile = folder + "/tags.tag";
    host.settingsHeld.backupFileName = spare + "/tags.bak";
    host.programFolder = spare;
    WriteBytes(host.tagFile, "b\r\na\r\n");
    WriteBytes(host.settingsHeld.backupFileName, "old backup");
    // The user's own files, in a folder of another's.
    ::lchown(host.tagFile.c_str(), 65534, 65534);
    ::lchown(host.settingsHeld.backupFileName.c_str(), 65534, 65534);
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(report[0]);
        if (::setegid(65534) != 0 || ::seteuid(65534) != 0) {
            ::_exit(2);
        }
        const std::string raised = Raised([&] { quip::SortTagFile(host, host, host); });
        const bool written =
            ::write(report[1], raised.data(), raised.size()) == static_cast<ssize_t>(raised.size());
        ::_exit(written ? 0 : 3);
    }
    ::close(report[1]);
    std::string raised;
    char buffer[512];
    for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;) {
        raised.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(report[0]);
    ASSERT_EQ(WaitForChild(pid, std::chrono::seconds(120)), 0);
    EXPECT_EQ(raised, "Cannot create file " + folder);
    EXPECT_EQ(ReadBytes(host.tagFile), "b\r\na\r\n");
    EXPECT_EQ(ReadBytes(host.settingsHeld.backupFileName), "old backup");
}

// Another program's writing operation holds the folder: nothing changes.
TEST(SortTagFile, WaitsForAnotherProgramsOperation) {
    SortFixture f("b\r\na\r\n");
    {
        quip::FolderLock other;
        ASSERT_EQ(other.acquire(f.dir.path()), int(quip::kOk));
        EXPECT_EQ(Raised([&] { f.sort(); }), "I/O error 32");
    }
    EXPECT_EQ(f.tag(), "b\r\na\r\n");
    EXPECT_EQ(f.backup(), "old backup");
    EXPECT_EQ(f.sort(), SortOutcome::Sorted);
    EXPECT_EQ(f.tag(), "a\r\nb\r\n");
}

}  // namespace
