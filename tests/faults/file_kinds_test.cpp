// SPDX-License-Identifier: GPL-3.0-or-later
// The real program's /S, /D and merge on files of every kind: a file put in
// place of another keeps its mode, owner and group; a symbolic link stays a
// link and the file it names does the work; files of the user's own beside
// the tagline file are never written over; devices, FIFOs and the program's
// own files are refused at once with a clear message, and nothing waits on
// them. Every run has a watchdog: a run that blocks is stopped and fails.

#include <gtest/gtest.h>
#include <sys/sysmacros.h>

#include <map>
#include <ostream>

#include "faults.h"
#include "merge_window.h"

namespace {

using namespace faults;

// Far longer than any of these runs takes; a run that hangs on a FIFO or
// reads /dev/zero without end meets it and fails.
constexpr auto kWatchdog = std::chrono::seconds(60);

const std::string kOldBackup = "old backup\r\n";
const std::string kPickedLines = "Picked one.\r\nPicked two.\r\nPicked three.\r\n";
const std::string kStandard = "Quipmill for Windows: ";
const std::string kMerged = "Information: 1 File(s) Have Been Merged Into Your Defautlt TagFile";
const std::string kNoBackup =
    "Warning: Backup File Specified In QUIPMILL.INI Does Not Exist!  Creating...";
constexpr uid_t kOtherUser = 12345;
constexpr gid_t kOtherGroup = 12345;

enum class Op { Sort, DeDupe, Merge };

const char* OpName(Op op) {
    return op == Op::Sort ? "Sort" : op == Op::DeDupe ? "Dedupe" : "Merge";
}

void PrintTo(Op op, std::ostream* os) {
    *os << OpName(op);
}

const char* Switch(Op op) {
    return op == Op::Sort ? "/S" : "/D";
}

bool IsRoot() {
    return ::geteuid() == 0;
}

bool IsLinkTo(const std::string& path, const std::string& target) {
    std::error_code ec;
    return std::filesystem::is_symlink(path, ec) &&
           std::filesystem::read_symlink(path, ec).string() == target;
}

struct stat StatOf(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st;
}

std::string Quoted(const std::string& path) {
    return "'" + path + "'";
}

// The ACL and the user's extended attributes of a file, as the tools show them.
std::string AclOf(const std::string& path) {
    return CommandOutput("getfacl --omit-header --absolute-names --numeric " + Quoted(path));
}
std::string AttributesOf(const std::string& path) {
    return CommandOutput("getfattr --absolute-names --dump " + Quoted(path) + " | tail -n +2");
}

// A program folder ("prog"), the folder the settings name files in ("data"),
// and a folder elsewhere that links point into ("store").
class Place {
public:
    // progOnOwnDisk: the program folder on a tmpfs of its own (root only), so
    // that the de-dupe's result is copied across file systems.
    explicit Place(bool progOnOwnDisk = false) {
        for (const char* key : {"prog", "data", "store"}) {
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
    std::string store(const std::string& name) const { return root.file("store/" + name); }

    Outcome run(Op op) { return op == Op::Merge ? merge(data("picked.tag")) : run(Switch(op)); }

    Outcome run(const std::string& sw) {
        const std::string err = root.file("stderr.txt");
        return FinishProgram(StartProgram(prog(), sw, err, root.file("run")), err, kWatchdog);
    }

    // The real main window of merge_driver clicks Merge with one file
    // picked; the boxes are those that came up after its start-up.
    Outcome merge(const std::string& picked) {
        Outcome outcome;
        MergeWindow w(prog(), root.file("run"), root.file("stderr.txt"), {}, kWatchdog);
        w.start({picked});
        outcome.boxes = w.finish();
        outcome.status = w.stop(0);
        outcome.stderrText = ReadBytes(root.file("stderr.txt"));
        return outcome;
    }

    // Destroyed in reverse: the disk is unmounted, then the folder goes.
    TempDir root;
    std::unique_ptr<SmallDisk> disk;
};

// What a clean run of the program makes of a file, in a place of its own.
const std::string& Reference(const std::string& original, Op op) {
    static std::map<std::pair<Op, std::string>, std::string> made;
    auto [it, fresh] = made.try_emplace({op, original});
    if (fresh) {
        if (op == Op::Merge) {
            it->second = original + kPickedLines;
            return it->second;
        }
        Place p;
        WriteIni(p.prog(), p.data("tags.tag"), p.data("tags.bak"));
        WriteBytes(p.data("tags.tag"), original);
        WriteBytes(p.data("tags.bak"), "");
        const Outcome clean = p.run(op);
        EXPECT_EQ(clean.status, 0) << clean.stderrText;
        it->second = ReadBytes(p.data("tags.tag"));
    }
    return it->second;
}

const std::string& Original() {
    static const std::string text = Taglines(300, 7, true);
    return text;
}

std::vector<std::string> Expanded(const std::vector<std::string>& boxes, const std::string& from,
                                  const std::string& to) {
    std::vector<std::string> out;
    for (const std::string& box : boxes) {
        out.push_back(ReplaceAll(box, from, to));
    }
    return out;
}

// --- Mode, owner and group -------------------------------------------------

struct ModeCase {
    const char* name;
    Op op;
    bool onBackup;  // the merge's backup copy; otherwise the tagline file
    unsigned mode;
    bool otherOwner;  // chowned to another user and group first (root only)
    // The de-dupe does not replace a read-only file: it stays sorted and read-only.
    bool replaceRefused = false;
    bool progOnOwnDisk = false;  // the program folder on another file system (root only)
    // An ACL with an entry for nobody and a mask wider than the group's own
    // entry, and a user attribute, set with setfacl and setfattr first.
    bool aclAndAttributes = false;
};

void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << c.name;
}

const ModeCase kModeCases[] = {
    // 600 must not become the umask's 644; 660 is neither that nor the 600 a
    // new file beside the target starts with.
    {"SortKeepsMode600", Op::Sort, false, 0600, false},
    {"SortKeepsMode660", Op::Sort, false, 0660, false},
    {"DedupeKeepsMode600", Op::DeDupe, false, 0600, false},
    // A read-only tagline file is sorted; the sorted file stays read-only.
    {"SortKeepsReadOnlyMode444", Op::Sort, false, 0444, false},
    {"DedupeOfReadOnlyFileStaysSortedAndReadOnly", Op::DeDupe, false, 0444, false, true},
    {"SortKeepsOwnerAndGroup", Op::Sort, false, 0640, true},
    {"DedupeAcrossFileSystemsKeepsModeOwnerAndGroup", Op::DeDupe, false, 0640, true, false, true},
    {"DedupeKeepsOwnerAndGroup", Op::DeDupe, false, 0640, true},
    // The merged file is a new file put in the tagline file's place.
    {"MergeKeepsMode600", Op::Merge, false, 0600, false},
    {"MergeKeepsMode660", Op::Merge, false, 0660, false},
    {"MergeKeepsOwnerAndGroup", Op::Merge, false, 0640, true},
    {"MergeBackupKeepsMode660", Op::Merge, true, 0660, false},
    {"MergeBackupKeepsOwnerAndGroup", Op::Merge, true, 0640, true},
    {"SortKeepsAclAndAttributes", Op::Sort, false, 0640, false, false, false, true},
    {"DedupeKeepsAclAndAttributes", Op::DeDupe, false, 0640, false, false, false, true},
    {"DedupeAcrossFileSystemsKeepsAclAndAttributes", Op::DeDupe, false, 0640, false, false, true,
     true},
    {"MergeKeepsAclAndAttributes", Op::Merge, false, 0640, false, false, false, true},
    {"MergeBackupKeepsAclAndAttributes", Op::Merge, true, 0640, false, false, false, true},
};

class ModeKept : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ModeKept, ThePutInPlaceFileTakesTheReplacedOnesModeAndOwner) {
    const ModeCase& c = GetParam();
    if (c.otherOwner && !IsRoot()) {
        GTEST_SKIP() << "giving a file to another user needs root";
    }
    Place p(c.progOnOwnDisk);
    if (!p.ready()) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    const std::string tag = p.data("tags.tag");
    const std::string bak = p.data("tags.bak");
    WriteIni(p.prog(), tag, bak);
    WriteBytes(tag, Original());
    WriteBytes(bak, kOldBackup);
    WriteBytes(p.data("picked.tag"), kPickedLines);
    const std::string watched = c.onBackup ? bak : tag;
    ASSERT_EQ(::chmod(watched.c_str(), c.mode), 0);
    if (c.otherOwner) {
        ASSERT_EQ(::chown(watched.c_str(), kOtherUser, kOtherGroup), 0);
    }
    if (c.aclAndAttributes) {
        ASSERT_EQ(CommandOutput("setfacl -m u:nobody:rw-,m::rw- " + Quoted(watched)), "");
        ASSERT_EQ(CommandOutput("setfattr -n user.quipmill -v kept " + Quoted(watched)), "");
    }
    const std::string acl = AclOf(watched);
    const std::string attributes = AttributesOf(watched);
    const struct stat was = StatOf(watched);

    const Outcome out = p.run(c.op);
    EXPECT_EQ(out.status, c.replaceRefused ? 1 : 0) << out.stderrText;
    std::vector<std::string> boxes;
    if (c.replaceRefused) {
        boxes.push_back(kStandard + "File access denied.");
    }
    if (c.op == Op::Merge) {
        boxes.push_back(kMerged);
    }
    EXPECT_EQ(out.boxes, boxes) << out.stderrText;
    EXPECT_TRUE(ReadBytes(tag) == Reference(Original(), c.replaceRefused ? Op::Sort : c.op))
        << "the operation did no work";
    EXPECT_TRUE(ReadBytes(bak) == Original()) << "the backup is not the file as it was";
    // The sort's backup is the tagline file as it was: it carries the same,
    // and keeps its modification time.
    std::vector<std::string> kept{watched};
    if (!c.onBackup && c.op != Op::Merge) {
        kept.push_back(bak);
        EXPECT_EQ(StatOf(bak).st_mtim.tv_sec, was.st_mtim.tv_sec);
        EXPECT_EQ(StatOf(bak).st_mtim.tv_nsec, was.st_mtim.tv_nsec);
    }
    for (const std::string& path : kept) {
        const struct stat st = StatOf(path);
        EXPECT_EQ(st.st_mode & 07777, was.st_mode & 07777) << path;
        EXPECT_EQ(st.st_uid, c.otherOwner ? kOtherUser : ::geteuid()) << path;
        EXPECT_EQ(st.st_gid, c.otherOwner ? kOtherGroup : ::getegid()) << path;
        EXPECT_EQ(AclOf(path), acl) << path;
        EXPECT_EQ(AttributesOf(path), attributes) << path;
    }
    if (c.aclAndAttributes) {
        EXPECT_NE(acl.find("user:65534:rw-"), std::string::npos) << acl;
        EXPECT_NE(attributes.find("user.quipmill=\"kept\""), std::string::npos) << attributes;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ModeKept, ::testing::ValuesIn(kModeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Hard links ---------------------------------------------------------------

// A tagline file with other names: a new file in its place would leave them
// the old lines, so the operation is refused before anything changes.
struct HardLinkCase {
    const char* name;
    Op op;
    int otherNames;          // data/other-N.tag
    bool fileOrder = false;  // DeDupeOrder=File
};

void PrintTo(const HardLinkCase& c, std::ostream* os) {
    *os << c.name;
}

const HardLinkCase kHardLinkCases[] = {
    {"SortRefusesOneOtherName", Op::Sort, 1},
    {"SortRefusesTwoOtherNames", Op::Sort, 2},
    {"DedupeRefusesOneOtherName", Op::DeDupe, 1},
    {"MergeRefusesOneOtherName", Op::Merge, 1},
    {"FileOrderDedupeRefusesOneOtherName", Op::DeDupe, 1, true},
};

class HardLinks : public ::testing::TestWithParam<HardLinkCase> {};

TEST_P(HardLinks, RefusedBeforeAnythingChanges) {
    const HardLinkCase& c = GetParam();
    Place p;
    const std::string tag = p.data("tags.tag");
    const std::string bak = p.data("tags.bak");
    WriteIni(p.prog(), tag, bak, c.fileOrder ? "[Preferences]\r\nDeDupeOrder=File\r\n" : "");
    WriteBytes(tag, Original());
    WriteBytes(bak, kOldBackup);
    std::vector<std::string> others;
    for (int i = 1; i <= c.otherNames; ++i) {
        others.push_back(p.data("other-" + std::to_string(i) + ".tag"));
        ASSERT_EQ(::link(tag.c_str(), others.back().c_str()), 0);
    }

    WriteBytes(p.data("picked.tag"), "a picked line\r\n");
    const Outcome out = p.run(c.op);
    if (c.op != Op::Merge) {
        EXPECT_EQ(out.status, 1) << out.stderrText;  // the windows' merge goes on running
    }
    const std::string names = c.otherNames == 1 ? "1 other name" : "2 other names";
    EXPECT_EQ(out.boxes,
              std::vector<std::string>{kStandard + "The tagline file " + tag + " has " + names +
                                       " (hard links); a new file in its place would "
                                       "part them, so it was left as it is."})
        << out.stderrText;
    EXPECT_TRUE(ReadBytes(tag) == Original()) << "the tagline file changed";
    EXPECT_EQ(ReadBytes(bak), kOldBackup) << "the backup changed";
    for (const std::string& other : others) {
        EXPECT_EQ(StatOf(other).st_ino, StatOf(tag).st_ino) << other << " was parted";
    }
    EXPECT_EQ(StatOf(tag).st_nlink, static_cast<nlink_t>(c.otherNames + 1));
    EXPECT_EQ(Leftovers(p.root.file("data")), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(Kinds, HardLinks, ::testing::ValuesIn(kHardLinkCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Symbolic links ----------------------------------------------------------

enum class Bak {
    Plain,     // data/tags.bak, a file
    Link,      // data/tags.bak, a link to store/real.bak
    Dangling,  // data/tags.bak, a link to store/new.bak, which does not exist yet
};

struct LinkCase {
    const char* name;
    Op op;
    bool tagLink;  // data/tags.tag a relative link to ../store/real.tag
    Bak bak;
};

void PrintTo(const LinkCase& c, std::ostream* os) {
    *os << c.name;
}

const LinkCase kLinkCases[] = {
    {"SortThroughTaglineLink", Op::Sort, true, Bak::Plain},
    {"DedupeThroughTaglineLink", Op::DeDupe, true, Bak::Plain},
    {"MergeThroughTaglineLink", Op::Merge, true, Bak::Plain},
    {"SortIntoBackupLink", Op::Sort, false, Bak::Link},
    {"DedupeIntoBackupLink", Op::DeDupe, false, Bak::Link},
    {"MergeIntoBackupLink", Op::Merge, false, Bak::Link},
    {"SortThroughBothLinks", Op::Sort, true, Bak::Link},
    {"SortIntoDanglingBackupLink", Op::Sort, false, Bak::Dangling},
    {"MergeIntoDanglingBackupLink", Op::Merge, false, Bak::Dangling},
};

class Links : public ::testing::TestWithParam<LinkCase> {};

TEST_P(Links, TheLinkStaysALinkAndItsFileDoesTheWork) {
    const LinkCase& c = GetParam();
    Place p;
    const std::string tagName = p.data("tags.tag");
    const std::string bakName = p.data("tags.bak");
    const std::string tagFile = c.tagLink ? p.store("real.tag") : tagName;
    const std::string bakFile = c.bak == Bak::Plain  ? bakName
                                : c.bak == Bak::Link ? p.store("real.bak")
                                                     : p.store("new.bak");
    WriteIni(p.prog(), tagName, bakName);
    WriteBytes(tagFile, Original());
    if (c.tagLink) {
        ASSERT_EQ(::symlink("../store/real.tag", tagName.c_str()), 0);
    }
    if (c.bak != Bak::Dangling) {
        WriteBytes(bakFile, kOldBackup);
    }
    if (c.bak != Bak::Plain) {
        ASSERT_EQ(::symlink(bakFile.c_str(), bakName.c_str()), 0);
    }
    WriteBytes(p.data("picked.tag"), kPickedLines);

    const Outcome out = p.run(c.op);
    EXPECT_EQ(out.status, 0) << out.stderrText;
    std::vector<std::string> boxes;
    if (c.bak == Bak::Dangling && c.op != Op::Merge) {
        boxes.push_back(kNoBackup);  // the merge driver's start-up boxes are not counted
    }
    if (c.op == Op::Merge) {
        boxes.push_back(kMerged);
    }
    EXPECT_EQ(out.boxes, boxes) << out.stderrText;

    if (c.tagLink) {
        EXPECT_TRUE(IsLinkTo(tagName, "../store/real.tag")) << "the tagline link was replaced";
    }
    EXPECT_TRUE(ReadBytes(tagFile) == Reference(Original(), c.op))
        << "the file did not do the work";
    if (c.bak != Bak::Plain) {
        EXPECT_TRUE(IsLinkTo(bakName, bakFile)) << "the backup link was replaced";
    }
    EXPECT_TRUE(ReadBytes(bakFile) == Original()) << "the backup is not the file as it was";
    for (const std::string& folder : {p.root.file("data"), p.root.file("store"), p.prog()}) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            EXPECT_EQ(name.find("quipmill-"), std::string::npos) << "left behind: " << name;
            EXPECT_EQ(name.find(".$$$"), std::string::npos) << "left behind: " << name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, Links, ::testing::ValuesIn(kLinkCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The user's own files ----------------------------------------------------

// Names of the user's that look like the program's temporary files but are
// not its own: none is written over, emptied or removed. Each holds its name.
const char* const kUserNames[] = {
    "tags.tag.$$$",
    "tags.$$$",
    "tags.tag.quipmill-tmp",
    ".tags.tag.quipmill-tmp",
    ".tags.tag.quipmill-ABCDEFG.tmp",  // one letter too many for the program's pattern
    ".tags.tag.quipmill-ABCDEF.txt",
    ".tags.tag.quipmill-ABCDEF.tmp.keep",
    ".other.tag.quipmill-ABCDEF.tmp",  // the pattern of another tagline file
};

class UserFiles : public ::testing::TestWithParam<Op> {};

TEST_P(UserFiles, LookAlikeNamesBesideTheTaglineFileStayByteForByte) {
    const Op op = GetParam();
    Place p;
    const std::string tag = p.data("tags.tag");
    WriteIni(p.prog(), tag, p.data("tags.bak"));
    WriteBytes(tag, Original());
    WriteBytes(p.data("tags.bak"), kOldBackup);
    WriteBytes(p.data("picked.tag"), kPickedLines);
    for (const char* name : kUserNames) {
        WriteBytes(p.data(name), std::string("the user's own ") + name + "\r\n");
    }
    // A name of the program's pattern that is a link: never followed.
    WriteBytes(p.store("user.txt"), "the user's linked file\r\n");
    ASSERT_EQ(
        ::symlink(p.store("user.txt").c_str(), p.data(".tags.tag.quipmill-LINKED.tmp").c_str()), 0);

    const Outcome out = p.run(op);
    EXPECT_EQ(out.status, 0) << out.stderrText;
    EXPECT_TRUE(ReadBytes(tag) == Reference(Original(), op));
    for (const char* name : kUserNames) {
        EXPECT_EQ(ReadBytes(p.data(name)), std::string("the user's own ") + name + "\r\n") << name;
    }
    EXPECT_TRUE(ReadBytes(p.store("user.txt")) == "the user's linked file\r\n")
        << "written through a link";
}

INSTANTIATE_TEST_SUITE_P(Kinds, UserFiles, ::testing::Values(Op::Sort, Op::DeDupe, Op::Merge),
                         [](const auto& info) { return std::string(OpName(info.param)); });

// What stands at the de-dupe's Quipmill.$$$ before the run: a leftover of the
// program's own name is removed, never written through to what it names.
struct StrayCase {
    const char* name;
    std::function<void(Place&)> make;
};

void PrintTo(const StrayCase& c, std::ostream* os) {
    *os << c.name;
}

const StrayCase kStrayCases[] = {
    {"SymbolicLinkToAUsersFile",
     [](Place& p) {
         WriteBytes(p.store("user.txt"), "the user's file\r\n");
         ::symlink(p.store("user.txt").c_str(), (p.prog() + "/Quipmill.$$$").c_str());
     }},
    {"HardLinkOfAUsersFile",
     [](Place& p) {
         WriteBytes(p.store("user.txt"), "the user's file\r\n");
         ::link(p.store("user.txt").c_str(), (p.prog() + "/Quipmill.$$$").c_str());
     }},
    // Written through, it would make the file it names.
    {"SymbolicLinkToAMissingFile",
     [](Place& p) {
         ::symlink(p.store("user.txt").c_str(), (p.prog() + "/Quipmill.$$$").c_str());
     }},
};

class StrayTemporary : public ::testing::TestWithParam<StrayCase> {};

TEST_P(StrayTemporary, DedupeNeverWritesThroughIt) {
    Place p;
    const std::string tag = p.data("tags.tag");
    WriteIni(p.prog(), tag, p.data("tags.bak"));
    WriteBytes(tag, Original());
    WriteBytes(p.data("tags.bak"), kOldBackup);
    GetParam().make(p);
    const bool userFile = PathExists(p.store("user.txt"));

    const Outcome out = p.run(Op::DeDupe);
    EXPECT_EQ(out.status, 0) << out.stderrText;
    EXPECT_TRUE(ReadBytes(tag) == Reference(Original(), Op::DeDupe));
    if (userFile) {
        EXPECT_TRUE(ReadBytes(p.store("user.txt")) == "the user's file\r\n")
            << "the user's file was written over";
    } else {
        EXPECT_FALSE(PathExists(p.store("user.txt"))) << "the link was written through";
    }
    EXPECT_FALSE(PathExists(p.prog() + "/Quipmill.$$$"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, StrayTemporary, ::testing::ValuesIn(kStrayCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A file of the program's own pattern beside the tagline file, as a killed
// sort leaves it, or the de-dupe's Quipmill.$$$: removed by the next run when
// it is this user's and no living run holds it, left alone otherwise.
struct LeftoverCase {
    const char* name;
    bool otherOwner;
    bool held;
    bool removed;
    bool dedupeFile = false;  // the de-dupe's Quipmill.$$$ in the program folder
};

void PrintTo(const LeftoverCase& c, std::ostream* os) {
    *os << c.name;
}

const LeftoverCase kLeftoverCases[] = {
    {"ThisUsersIsRemoved", false, false, true},
    {"AnotherUsersIsLeftAlone", true, false, false},
    {"OneALivingRunHoldsIsLeftAlone", false, true, false},
    // A de-dupe stopped part-way leaves its file of lines; the next sort removes it.
    {"StrayDedupeFileIsRemoved", false, false, true, true},
    {"HeldDedupeFileIsLeftAlone", false, true, false, true},
};

class Leftover : public ::testing::TestWithParam<LeftoverCase> {};

TEST_P(Leftover, NextSortTidiesOnlyItsOwn) {
    const LeftoverCase& c = GetParam();
    if (c.otherOwner && !IsRoot()) {
        GTEST_SKIP() << "giving a file to another user needs root";
    }
    Place p;
    const std::string tag = p.data("tags.tag");
    WriteIni(p.prog(), tag, p.data("tags.bak"));
    WriteBytes(tag, Original());
    WriteBytes(p.data("tags.bak"), kOldBackup);
    const std::string leftover =
        c.dedupeFile ? p.prog() + "/Quipmill.$$$" : p.data(".tags.tag.quipmill-ABCDEF.tmp");
    const std::string half = Original().substr(0, Original().size() / 2);
    WriteBytes(leftover, half);
    if (c.otherOwner) {
        ASSERT_EQ(::chown(leftover.c_str(), kOtherUser, kOtherGroup), 0);
    }
    std::unique_ptr<Holder> holder;
    if (c.held) {
        holder = std::make_unique<Holder>(leftover, Hold::Read);
        ASSERT_TRUE(holder->holding());
    }

    const Outcome out = p.run(Op::Sort);
    EXPECT_EQ(out.status, 0) << out.stderrText;
    EXPECT_TRUE(ReadBytes(tag) == Reference(Original(), Op::Sort));
    if (c.removed) {
        EXPECT_FALSE(PathExists(leftover));
    } else {
        EXPECT_TRUE(ReadBytes(leftover) == half) << "another's file was touched";
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, Leftover, ::testing::ValuesIn(kLeftoverCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Only regular files ------------------------------------------------------

enum class Node {
    Fifo,     // a FIFO nobody writes to: an opening that waits would wait for ever
    Device,   // a private copy of /dev/null (mknod c 1 3, root only)
    DevZero,  // /dev/zero itself: read whole, it would never end
};

enum class At { Tag, Backup, Picked };

struct KindCase {
    const char* name;
    Op op;
    At at;
    Node node;
    const char* box;    // %P: the path of the refused name
    bool backupCopied;  // the merge made its backup before it met the picked file
};

void PrintTo(const KindCase& c, std::ostream* os) {
    *os << c.name;
}

const char kNotRegular[] = "Quipmill for Windows: %P is not a regular file.";
const char kCannotCreate[] = "Quipmill for Windows: Cannot create file %P.";

const KindCase kKindCases[] = {
    {"SortRefusesDeviceAsBackup", Op::Sort, At::Backup, Node::Device, kNotRegular, false},
    {"DedupeRefusesDeviceAsBackup", Op::DeDupe, At::Backup, Node::Device, kNotRegular, false},
    {"SortRefusesDeviceAsTagline", Op::Sort, At::Tag, Node::Device, kNotRegular, false},
    {"SortRefusesFifoAsTagline", Op::Sort, At::Tag, Node::Fifo, kNotRegular, false},
    {"DedupeRefusesFifoAsTagline", Op::DeDupe, At::Tag, Node::Fifo, kNotRegular, false},
    {"SortRefusesFifoAsBackup", Op::Sort, At::Backup, Node::Fifo, kNotRegular, false},
    {"DedupeRefusesFifoAsBackup", Op::DeDupe, At::Backup, Node::Fifo, kNotRegular, false},
    {"SortRefusesDevZeroAsTagline", Op::Sort, At::Tag, Node::DevZero, kNotRegular, false},
    {"DedupeRefusesDevZeroAsTagline", Op::DeDupe, At::Tag, Node::DevZero, kNotRegular, false},
    {"MergeRefusesFifoAsTagline", Op::Merge, At::Tag, Node::Fifo, kNotRegular, false},
    {"MergeRefusesFifoAsBackup", Op::Merge, At::Backup, Node::Fifo, kCannotCreate, false},
    {"MergeRefusesDeviceAsBackup", Op::Merge, At::Backup, Node::Device, kCannotCreate, false},
    {"MergeRefusesPickedFifo", Op::Merge, At::Picked, Node::Fifo, kNotRegular, true},
    {"MergeRefusesPickedDevice", Op::Merge, At::Picked, Node::Device, kNotRegular, true},
    {"MergeRefusesPickedDevZero", Op::Merge, At::Picked, Node::DevZero, kNotRegular, true},
    {"MergeRefusesDevZeroAsTagline", Op::Merge, At::Tag, Node::DevZero, kNotRegular, false},
};

class OnlyRegularFiles : public ::testing::TestWithParam<KindCase> {};

TEST_P(OnlyRegularFiles, RefusedAtOnceAndNothingChanges) {
    const KindCase& c = GetParam();
    if (c.node == Node::Device && !IsRoot()) {
        GTEST_SKIP() << "making a device node needs root";
    }
    Place p;
    std::string tag = p.data("tags.tag");
    std::string bak = p.data("tags.bak");
    std::string picked = p.data("picked.tag");
    std::string& refused = c.at == At::Tag ? tag : c.at == At::Backup ? bak : picked;
    if (c.node == Node::DevZero) {
        refused = "/dev/zero";
    }
    WriteIni(p.prog(), tag, bak);
    for (const std::string& path : {tag, bak, picked}) {
        if (path == refused) {
            continue;
        }
        WriteBytes(path, path == tag ? Original() : path == bak ? kOldBackup : kPickedLines);
    }
    if (c.node == Node::Fifo) {
        ASSERT_EQ(::mkfifo(refused.c_str(), 0644), 0);
    } else if (c.node == Node::Device) {
        ASSERT_EQ(::mknod(refused.c_str(), S_IFCHR | 0644, ::makedev(1, 3)), 0);
    }

    const Outcome out = c.op == Op::Merge ? p.merge(picked) : p.run(Switch(c.op));
    ASSERT_NE(out.status, -1) << "the run blocked and was stopped";
    EXPECT_EQ(out.status, c.op == Op::Merge ? 0 : 1) << out.stderrText;
    EXPECT_EQ(out.boxes, Expanded({c.box}, "%P", refused)) << out.stderrText;

    const struct stat st = StatOf(refused);
    if (c.node == Node::Fifo) {
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO is gone";
    } else {
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device is gone";
        EXPECT_EQ(st.st_rdev, c.node == Node::Device ? ::makedev(1, 3) : ::makedev(1, 5));
    }
    if (c.at != At::Tag) {
        EXPECT_TRUE(ReadBytes(tag) == Original()) << "the tagline file changed";
    }
    if (c.at != At::Backup) {
        EXPECT_TRUE(ReadBytes(bak) == (c.backupCopied ? Original() : kOldBackup))
            << "the backup is not what it should be";
    }
    for (const auto& entry : std::filesystem::directory_iterator(p.root.file("data"))) {
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(name.find("quipmill-"), std::string::npos) << "left behind: " << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, OnlyRegularFiles, ::testing::ValuesIn(kKindCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- The program's own files -------------------------------------------------

// Temporary: the de-dupe's Quipmill.$$$ in the program folder, which it
// removes before writing it.
enum class Name { Data, Settings, LinkToSettings, Program, Temporary };

struct OwnCase {
    const char* name;
    Op op;
    Name tag;
    Name bak;
    const char* box;  // %P: the refused name
};

void PrintTo(const OwnCase& c, std::ostream* os) {
    *os << c.name;
}

const char kSettingsRefused[] =
    "Quipmill for Windows: %P is Quipmill's settings file; it is never written over.";
const char kProgramRefused[] =
    "Quipmill for Windows: %P is the Quipmill program itself; it is never written over.";
const char kTemporaryRefused[] =
    "Quipmill for Windows: %P is the de-dupe's temporary file; a tagline or backup file cannot "
    "have that name.";

// The merge runs in the driver program, which is not the program folder's
// executable: only the settings file is a program file of its own there.
const OwnCase kOwnCases[] = {
    {"SortRefusesSettingsFileAsBackup", Op::Sort, Name::Data, Name::Settings, kSettingsRefused},
    {"DedupeRefusesSettingsFileAsBackup", Op::DeDupe, Name::Data, Name::Settings, kSettingsRefused},
    {"SortRefusesLinkToSettingsFileAsBackup", Op::Sort, Name::Data, Name::LinkToSettings,
     kSettingsRefused},
    {"SortRefusesSettingsFileAsTagline", Op::Sort, Name::Settings, Name::Data, kSettingsRefused},
    {"DedupeRefusesSettingsFileAsTagline", Op::DeDupe, Name::Settings, Name::Data,
     kSettingsRefused},
    {"SortRefusesProgramAsBackup", Op::Sort, Name::Data, Name::Program, kProgramRefused},
    {"DedupeRefusesProgramAsBackup", Op::DeDupe, Name::Data, Name::Program, kProgramRefused},
    {"SortRefusesProgramAsTagline", Op::Sort, Name::Program, Name::Data, kProgramRefused},
    // Deleted before the de-dupe writes it, such a backup was lost and the run said nothing.
    {"DedupeRefusesItsTemporaryFileAsBackup", Op::DeDupe, Name::Data, Name::Temporary,
     kTemporaryRefused},
    {"DedupeRefusesItsTemporaryFileAsTagline", Op::DeDupe, Name::Temporary, Name::Data,
     kTemporaryRefused},
    {"MergeRefusesSettingsFileAsBackup", Op::Merge, Name::Data, Name::Settings, kSettingsRefused},
    {"MergeRefusesSettingsFileAsTagline", Op::Merge, Name::Settings, Name::Data, kSettingsRefused},
};

class ProgramFiles : public ::testing::TestWithParam<OwnCase> {};

TEST_P(ProgramFiles, NeverWrittenOverAndTheNextRunWorks) {
    const OwnCase& c = GetParam();
    Place p;
    const std::string ini = p.prog() + "/QUIPMILL.INI";
    const std::string exe = p.prog() + "/quipmill";
    const std::string temp = p.prog() + "/Quipmill.$$$";
    auto nameOf = [&](Name n, const std::string& data) {
        switch (n) {
            case Name::Settings:
                return ini;
            case Name::LinkToSettings:
                return p.data("settings.lnk");
            case Name::Program:
                return exe;
            case Name::Temporary:
                return temp;
            case Name::Data:
                break;
        }
        return data;
    };
    const std::string tag = nameOf(c.tag, p.data("tags.tag"));
    const std::string bak = nameOf(c.bak, p.data("tags.bak"));
    ::symlink(ini.c_str(), p.data("settings.lnk").c_str());
    WriteIni(p.prog(), tag, bak);
    WriteBytes(p.data("tags.tag"), Original());
    WriteBytes(p.data("tags.bak"), kOldBackup);
    WriteBytes(p.data("picked.tag"), kPickedLines);
    const std::string iniBytes = ReadBytes(ini);
    const std::string exeBytes = ReadBytes(exe);
    const bool tempUsed = c.tag == Name::Temporary || c.bak == Name::Temporary;
    const std::string tempBytes = c.tag == Name::Temporary ? Original() : kOldBackup;
    if (tempUsed) {
        WriteBytes(temp, tempBytes);
    }

    const Outcome out = p.run(c.op);
    EXPECT_EQ(out.status, c.op == Op::Merge ? 0 : 1) << out.stderrText;
    // A link is named by the file it reaches.
    const std::string shown = c.tag != Name::Data ? tag : c.bak == Name::LinkToSettings ? ini : bak;
    EXPECT_EQ(out.boxes, Expanded({c.box}, "%P", shown)) << out.stderrText;
    EXPECT_TRUE(ReadBytes(ini) == iniBytes) << "the settings file changed";
    EXPECT_TRUE(ReadBytes(exe) == exeBytes) << "the program changed";
    EXPECT_TRUE(ReadBytes(p.data("tags.tag")) == Original());
    EXPECT_TRUE(ReadBytes(p.data("tags.bak")) == kOldBackup) << "the backup changed";
    EXPECT_TRUE(IsLinkTo(p.data("settings.lnk"), ini));
    if (tempUsed) {
        EXPECT_TRUE(ReadBytes(temp) == tempBytes) << "the file named like the temporary changed";
        ::unlink(temp.c_str());
    }
    EXPECT_EQ(Leftovers(p.prog()), std::vector<std::string>());

    // Named as they should be, the next run does its work.
    WriteIni(p.prog(), p.data("tags.tag"), p.data("tags.bak"));
    const Outcome next = p.run(c.op);
    EXPECT_EQ(next.status, 0) << next.stderrText;
    EXPECT_TRUE(ReadBytes(p.data("tags.tag")) == Reference(Original(), c.op));
    EXPECT_TRUE(ReadBytes(p.data("tags.bak")) == Original());
}

INSTANTIATE_TEST_SUITE_P(Kinds, ProgramFiles, ::testing::ValuesIn(kOwnCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
