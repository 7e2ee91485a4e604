// SPDX-License-Identifier: GPL-3.0-or-later
// What the real program's new files let others do. From its first moment a
// new file of /S, /D or the merge lets in nobody the file it stands for does
// not: a shim (LD_PRELOAD) looks at each file after every call that makes
// one or changes its mode, owner, ACL or attributes, so an instant of a wider
// mode shows however short it is. A backup on a file system without user
// attributes is made without them, with one warning, while the tagline file
// itself is never replaced by a file that lost them. A file of another user
// that an ACL shares with this one is never taken from its owner.

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/acl.h>

#include <sstream>

#include "faults.h"
#include "merge_window.h"
#include "shim_environment.h"

namespace {

using namespace faults;

constexpr auto kWatchdog = std::chrono::seconds(60);
constexpr uid_t kOtherUser = 12345;
constexpr gid_t kOtherGroup = 12345;

const std::string kLines = "pear\r\napple\r\nfig\r\n";
const std::string kSorted = "apple\r\nfig\r\npear\r\n";
const std::string kOldBackup = "old backup\r\n";
const std::string kStandard = "Quipmill for Windows: ";
const std::string kMerged = "Information: 1 File(s) Have Been Merged Into Your Defautlt TagFile";

enum class Op { Sort, DeDupe, Merge };

bool IsRoot() {
    return ::geteuid() == 0;
}

std::string Attributes(const std::string& path) {
    return CommandOutput("getfattr --absolute-names --dump '" + path + "' | tail -n +2");
}

// A program folder, the tagline file's folder and a folder of the backup's own.
struct Place {
    explicit Place(bool progOnOwnDisk = false) {
        for (const char* key : {"prog", "data", "spare"}) {
            ::mkdir(root.file(key).c_str(), 0755);
        }
        ::mkdir(root.file("run").c_str(), 0700);
        if (progOnOwnDisk) {
            disk = std::make_unique<SmallDisk>(prog(),
                                               std::to_string(ProgramSize() / 1024 + 1024) + "k");
        }
        InstallProgram(prog());
    }
    bool ready() const { return !disk || disk->mounted(); }
    std::string prog() const { return root.file("prog"); }
    std::string data(const std::string& name) const { return root.file("data/" + name); }

    Outcome run(Op op) {
        const std::string err = root.file("stderr.txt");
        if (op != Op::Merge) {
            return FinishProgram(
                StartProgram(prog(), op == Op::Sort ? "/S" : "/D", err, root.file("run")), err,
                kWatchdog);
        }
        Outcome outcome;
        MergeWindow w(prog(), root.file("run"), err, {}, kWatchdog);
        w.start({data("picked.tag")});
        outcome.boxes = w.finish();
        outcome.status = w.stop(0);
        outcome.stderrText = ReadBytes(err);
        return outcome;
    }

    TempDir root;
    std::unique_ptr<SmallDisk> disk;
};

// --- From the first moment -----------------------------------------------------

struct LookCase {
    const char* name;
    Op op;
    // The tagline file and the backup 0600 with an ACL that lets nobody read:
    // their mode shows the mask (0640), their owning group has no entry.
    bool acl;
    bool progOnOwnDisk = false;  // Quipmill.$$$ on another file system (root only)
    // No backup yet: the program makes one at its start, empty, that will
    // hold the tagline file's lines.
    bool noBackup = false;
    const char* preferences = "";
};

void PrintTo(const LookCase& c, std::ostream* os) {
    *os << c.name;
}

const LookCase kLookCases[] = {
    {"Sort", Op::Sort, false},
    {"Dedupe", Op::DeDupe, false},
    {"DedupeAcrossFileSystems", Op::DeDupe, false, true},
    {"Merge", Op::Merge, false},
    {"SortWithAcl", Op::Sort, true},
    {"DedupeWithAcl", Op::DeDupe, true},
    {"MergeWithAcl", Op::Merge, true},
    {"MergeWithoutBackup", Op::Merge, false, false, true},
    {"MergeWithAclWithoutBackup", Op::Merge, true, false, true},
    {"DedupeInFileOrderWithAclWithoutBackup", Op::DeDupe, true, false, true,
     "[Preferences]\r\nDeDupeOrder=File\r\n"},
};

class NewFileLook : public ::testing::TestWithParam<LookCase> {};

TEST_P(NewFileLook, NeverLetsInAnyoneTheFileItStandsForDoesNot) {
    const LookCase& c = GetParam();
    Place p(c.progOnOwnDisk);
    if (!p.ready()) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    const std::string tag = p.data("tags.tag");
    const std::string bak = p.data("tags.bak");
    WriteIni(p.prog(), tag, bak, c.preferences);
    WriteBytes(tag, kLines);
    WriteBytes(p.data("picked.tag"), "Picked one.\r\n");
    std::vector<std::string> files{tag};
    if (!c.noBackup) {
        WriteBytes(bak, kOldBackup);
        files.push_back(bak);
    }
    for (const std::string& path : files) {
        ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
        if (c.acl) {
            ASSERT_EQ(CommandOutput("setfacl -m u:nobody:r--,m::r-- '" + path + "'"), "");
        }
    }
    // The umask a user most often has: a file made with 0666 would be 0644.
    const mode_t mask = ::umask(022);
    const std::string record = p.root.file("looks.txt");
    Outcome out;
    {
        const ShimEnvironment env(LOOK_PRELOAD, {{"QUIPMILL_TEST_LOOK_FOLDER", p.root.path()},
                                                 {"QUIPMILL_TEST_LOOK_RECORD", record}});
        out = p.run(c.op);
    }
    ::umask(mask);
    EXPECT_EQ(out.status, 0) << out.stderrText;
    if (c.op == Op::Merge) {
        EXPECT_EQ(out.boxes, std::vector<std::string>{kMerged}) << out.stderrText;
    }
    const bool fileOrder = std::string(c.preferences).find("File") != std::string::npos;
    // In file order, lines without duplicates stay as they are.
    EXPECT_TRUE(fileOrder || ReadBytes(tag) != kLines) << "the operation did no work";
    EXPECT_EQ(ReadBytes(bak), kLines) << "the backup is not the file as it was";

    // Every look at a file of the tagline file's folder, and at Quipmill.$$$.
    bool sawNewFile = false;
    bool sawDedupeFile = false;
    std::istringstream looks(ReadBytes(record));
    for (std::string line; std::getline(looks, line);) {
        std::istringstream fields(line);
        std::string mode;
        int acl = 0;
        std::string call;
        std::string path;
        fields >> mode >> acl >> call;
        std::getline(fields >> std::ws, path);
        const bool dedupeFile = path == p.prog() + "/Quipmill.$$$";
        if (path.rfind(p.root.file("data/"), 0) != 0 && !dedupeFile) {
            continue;
        }
        sawNewFile = sawNewFile || dedupeFile || path.find(".quipmill-") != std::string::npos;
        sawDedupeFile = sawDedupeFile || dedupeFile;
        const unsigned bits = static_cast<unsigned>(std::stoul(mode, nullptr, 8));
        EXPECT_EQ(bits & 07, 0U) << "open to others: " << line;
        // Without an ACL the group bits are the owning group's own.
        EXPECT_TRUE((bits & 070) == 0 || acl == 1) << "open to the owning group: " << line;
    }
    EXPECT_TRUE(sawNewFile) << "the shim saw no new file:\n" << ReadBytes(record);
    if (c.op == Op::DeDupe && !fileOrder) {
        EXPECT_TRUE(sawDedupeFile) << "the shim never saw Quipmill.$$$:\n" << ReadBytes(record);
    }
    struct stat st {};
    ASSERT_EQ(::stat(tag.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.acl ? 0640U : 0600U);
}

INSTANTIATE_TEST_SUITE_P(Files, NewFileLook, ::testing::ValuesIn(kLookCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- A backup's file system without user attributes -----------------------------

struct AttributeCase {
    const char* name;
    Op op;
    const char* refusing;  // the folder whose files take no user attribute
    bool done;             // else refused: the sorted file would lose the attribute
};

void PrintTo(const AttributeCase& c, std::ostream* os) {
    *os << c.name;
}

const AttributeCase kAttributeCases[] = {
    {"SortBackupGoesWithout", Op::Sort, "spare", true},
    {"DedupeBackupGoesWithout", Op::DeDupe, "spare", true},
    {"SortOfTaglineFileThatWouldLoseThemRefused", Op::Sort, "data", false},
};

class BackupAttributes : public ::testing::TestWithParam<AttributeCase> {};

TEST_P(BackupAttributes, WhatItsFileSystemCannotHoldItGoesWithoutSaidOnce) {
    const AttributeCase& c = GetParam();
    Place p;
    const std::string tag = p.data("tags.tag");
    const std::string bak = p.root.file("spare/tags.bak");
    WriteIni(p.prog(), tag, bak);
    WriteBytes(tag, kLines);
    WriteBytes(bak, kOldBackup);
    ASSERT_EQ(CommandOutput("setfattr -n user.quipmill -v kept '" + tag + "'"), "");
    const std::string attributes = Attributes(tag);
    ASSERT_NE(attributes.find("user.quipmill=\"kept\""), std::string::npos) << attributes;
    Outcome out;
    {
        const ShimEnvironment env(LOOK_PRELOAD,
                                  {{"QUIPMILL_TEST_LOOK_NO_ATTRS", p.root.file(c.refusing)}});
        out = p.run(c.op);
    }
    const std::string warning = "Warning: The Backup File " + bak +
                                " Was Made Without The Tagline File's ACL Or Extended "
                                "Attributes: Its File System Cannot Hold Them.";
    EXPECT_EQ(out.status, c.done ? 0 : 1) << out.stderrText;
    EXPECT_EQ(std::count(out.boxes.begin(), out.boxes.end(), warning), c.done ? 1 : 0)
        << out.stderrText;
    EXPECT_EQ(std::count_if(out.boxes.begin(), out.boxes.end(),
                            [](const std::string& box) { return box.rfind("Error: ", 0) == 0; }),
              0)
        << out.stderrText;
    EXPECT_EQ(ReadBytes(tag), c.done ? kSorted : kLines);
    EXPECT_EQ(Attributes(tag), attributes) << "the tagline file lost its attribute";
    EXPECT_EQ(ReadBytes(bak), kLines) << "the backup is not the file as it was";
    if (c.done) {
        EXPECT_EQ(Attributes(bak).find("user.quipmill"), std::string::npos);
    }
    EXPECT_EQ(Leftovers(p.root.file("data")), std::vector<std::string>());
    EXPECT_EQ(Leftovers(p.root.file("spare")), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(Files, BackupAttributes, ::testing::ValuesIn(kAttributeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Another user's run ------------------------------------------------------------

// Gives a folder or file to the other user (never through a link).
void GiveAway(const std::string& path) {
    ASSERT_EQ(::lchown(path.c_str(), kOtherUser, kOtherGroup), 0) << path;
}

// The real program run by the other user, with a home of its own.
Outcome RunAsOtherUser(Place& p, const char* sw) {
    const std::string err = p.root.file("stderr.txt");
    const std::string home = p.root.file("home");
    const pid_t pid = ::fork();
    if (pid == 0) {
        FILE* errFile = std::freopen(err.c_str(), "w", stderr);
        (void)errFile;
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("XDG_RUNTIME_DIR", p.root.file("run").c_str(), 1);
        ::setenv("HOME", home.c_str(), 1);
        if (::setgroups(0, nullptr) != 0 ||
            ::setresgid(kOtherGroup, kOtherGroup, kOtherGroup) != 0 ||
            ::setresuid(kOtherUser, kOtherUser, kOtherUser) != 0) {
            ::_exit(126);
        }
        std::string program = p.prog() + "/quipmill";
        std::string arg = sw;
        char* argv[] = {program.data(), arg.data(), nullptr};
        ::execv(program.c_str(), argv);
        ::_exit(127);
    }
    return FinishProgram(pid, err, kWatchdog);
}

class OtherUser : public ::testing::TestWithParam<Op> {};

TEST_P(OtherUser, FileSharedByAnAclIsNeverTakenFromItsOwner) {
    if (!IsRoot()) {
        GTEST_SKIP() << "running as another user needs root";
    }
    Place p;
    const std::string tag = p.data("tags.tag");
    const std::string bak = p.data("tags.bak");
    WriteIni(p.prog(), tag, bak);
    WriteBytes(tag, kLines);
    WriteBytes(bak, kOldBackup);
    ::mkdir(p.root.file("home").c_str(), 0700);
    ASSERT_EQ(::chmod(p.root.path().c_str(), 0755), 0);
    for (const std::string& path :
         {p.prog(), p.prog() + "/QUIPMILL.INI", p.root.file("run"), p.root.file("home")}) {
        GiveAway(path);
    }
    // The owner (root) shares the files and their folder with the other user.
    ASSERT_EQ(CommandOutput("setfacl -m u:" + std::to_string(kOtherUser) + ":rwx '" +
                            p.root.file("data") + "'"),
              "");
    for (const std::string& path : {tag, bak}) {
        ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
        ASSERT_EQ(
            CommandOutput("setfacl -m u:" + std::to_string(kOtherUser) + ":rw- '" + path + "'"),
            "");
    }
    const Outcome out = RunAsOtherUser(p, GetParam() == Op::Sort ? "/S" : "/D");
    EXPECT_EQ(out.status, 1) << out.stderrText;
    EXPECT_EQ(out.boxes,
              std::vector<std::string>{kStandard + "The tagline file " + tag +
                                       " belongs to root; a new file in its place "
                                       "would belong to user " +
                                       std::to_string(kOtherUser) + ", so it was left as it is."})
        << out.stderrText;
    EXPECT_EQ(ReadBytes(tag), kLines) << "the tagline file changed";
    EXPECT_EQ(ReadBytes(bak), kOldBackup) << "the backup changed";
    for (const std::string& path : {tag, bak}) {
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 0U) << path << " was taken from its owner";
    }
    EXPECT_EQ(Leftovers(p.root.file("data")), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(Files, OtherUser, ::testing::Values(Op::Sort, Op::DeDupe),
                         [](const auto& info) {
                             return std::string(info.param == Op::Sort ? "Sort" : "Dedupe");
                         });

}  // namespace
