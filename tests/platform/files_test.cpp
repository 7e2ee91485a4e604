// The file layer's names and new files: links resolved once, what counts as
// a regular file, new files made beside their target and put in place (or
// removed), files written new, names removed without following them, and the
// leftovers of a killed run told from everyone else's files.

#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "child_process.h"
#include "platform/errors.h"
#include "small_disk.h"
#include "tempdir.h"

namespace quip {
namespace {

// The part of the path that exists has its links resolved and the rest is only tidied, so this
// also works for names that are not there yet. Expected paths are built from it because the
// temporary folder may itself be reached through a link.
std::string Canonical(const std::string& path) {
    return std::filesystem::weakly_canonical(path).string();
}

// Describes the name itself, not what a link points to, so a link that was replaced by its target
// would show. The struct starts zeroed: for a missing name the mode stays 0, which matches no kind
// of file.
struct stat LStat(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st;
}

// Directory iteration has no fixed order, hence the sort. Names beginning with a dot are included,
// so a new file left behind under its hidden name makes a comparison with the expected list fail.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Runs what in a child process, so that a call that waits for ever fails
// the test instead of stopping the suite; gives what's result.
int InChild(const std::function<int()>& what) {
    const pid_t pid = ::fork();
    // The child leaves through _exit, so it neither runs the test program's exit handlers nor
    // flushes output buffers copied from the parent. An exit status carries only eight bits, so
    // results compare correctly only from 0 to 255.
    if (pid == 0) {
        ::_exit(what() & 0xFF);
    }
    // A child still waiting after 30 seconds is killed and gives -1, which no masked result can
    // equal.
    return WaitForChild(pid, std::chrono::seconds(30));
}

TEST(ResolvePath, FollowsEveryLinkOnce) {
    TempDir dir;
    const std::string base = Canonical(dir.path());
    std::filesystem::create_directory(dir.file("a"));
    std::filesystem::create_directory(dir.file("b"));
    WriteBytes(dir.file("a/real.txt"), "x");
    ::symlink("../a/real.txt", dir.file("b/relative").c_str());
    ::symlink("second", dir.file("b/first").c_str());
    ::symlink(dir.file("b/relative").c_str(), dir.file("b/second").c_str());
    ::symlink("../a/missing.txt", dir.file("b/dangling").c_str());
    ::symlink(dir.file("a").c_str(), dir.file("linked-folder").c_str());
    // The longest case goes b/first, then "second" read against b, then the absolute path of
    // b/relative, then "../a/real.txt" read against b again, which ends at a/real.txt. Names whose
    // last part is missing still resolve, with the links in their folders followed.
    const struct {
        const char* name;
        const char* want;  // under the folder's canonical path
    } cases[] = {
        {"a/real.txt", "a/real.txt"},
        {"b/relative", "a/real.txt"},  // against the link's own folder
        {"b/first", "a/real.txt"},     // a chain of three links
        {"b/dangling", "a/missing.txt"},
        {"a/none.txt", "a/none.txt"},
        {"linked-folder/real.txt", "a/real.txt"},
        {"linked-folder/none.txt", "a/none.txt"},
        {"b/../a/real.txt", "a/real.txt"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ResolvePath(dir.file(c.name)), base + "/" + c.want) << c.name;
    }
    // An empty path stays empty instead of turning into the current folder.
    EXPECT_EQ(ResolvePath(""), "");
    // The links themselves are left as they were.
    EXPECT_TRUE(S_ISLNK(LStat(dir.file("b/first")).st_mode));
    // Resolving a dangling link gives its target's name but must not create the target.
    EXPECT_FALSE(PathExists(dir.file("a/missing.txt")));
}

TEST(ResolvePath, ALoopOfLinksEndsTheSearch) {
    TempDir dir;
    ::symlink("two", dir.file("one").c_str());
    ::symlink("one", dir.file("two").c_str());
    // "one" leads to "two" and back, so there is no final target. The test asks only that the call
    // returns with a name in this folder; which of the two it is stays open.
    EXPECT_EQ(FolderOf(ResolvePath(dir.file("one"))), Canonical(dir.path()));
}

TEST(RegularFileCheck, Kinds) {
    TempDir dir;
    WriteBytes(dir.file("file"), "x");
    std::filesystem::create_directory(dir.file("folder"));
    ::mkfifo(dir.file("fifo").c_str(), 0644);
    ::symlink(dir.file("fifo").c_str(), dir.file("link-to-fifo").c_str());
    ::symlink(dir.file("file").c_str(), dir.file("link-to-file").c_str());
    ::symlink(dir.file("gone").c_str(), dir.file("dangling").c_str());
    // Links are judged by what they lead to, so the link to the FIFO gets the FIFO's code. A
    // missing name and a dangling link both pass, as nothing of the wrong kind is there; only
    // IsDanglingLink tells them apart. A folder has a code of its own.
    const struct {
        std::string path;
        int code;
        bool dangling;
    } cases[] = {
        {dir.file("file"), kOk, false},
        {dir.file("folder"), kAccessDenied, false},
        {dir.file("fifo"), kNotRegularFile, false},
        {dir.file("missing"), kOk, false},
        {dir.file("link-to-fifo"), kNotRegularFile, false},
        {dir.file("link-to-file"), kOk, false},
        {dir.file("dangling"), kOk, true},
        {"/dev/null", kNotRegularFile, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RegularFileCheck(c.path), c.code) << c.path;
        EXPECT_EQ(IsDanglingLink(c.path), c.dangling) << c.path;
    }
}

// Nothing but a regular file opens, in any mode, and the opening of a FIFO
// nobody writes to (or reads from) never waits.
TEST(FileOpen, RefusesWhatIsNotARegularFileWithoutWaiting) {
    TempDir dir;
    ::mkfifo(dir.file("fifo").c_str(), 0644);
    // CreateExclusive is in the list too: both names exist, yet the answer must be about the kind
    // of file, not that the name is taken.
    for (OpenMode mode : {OpenMode::Read, OpenMode::ReadExclusive, OpenMode::Write,
                          OpenMode::Append, OpenMode::CreateExclusive}) {
        for (const std::string& path : {dir.file("fifo"), std::string("/dev/zero")}) {
            // A plain open of a FIFO blocks until the other end is opened, so each attempt gets
            // its own child and time limit.
            const int got = InChild([&] {
                File file;
                return file.open(path, mode);
            });
            EXPECT_EQ(got, kNotRegularFile) << path << " mode " << static_cast<int>(mode);
        }
    }
    EXPECT_TRUE(S_ISFIFO(LStat(dir.file("fifo")).st_mode));
}

TEST(NewFileBeside, CommitKeepsTheReplacedFilesMode) {
    TempDir dir;
    const std::string target = dir.file("tags.tag");
    WriteBytes(target, "old\r\n");
    ::chmod(target.c_str(), 0640);
    // The stamp is taken before the new file is made, and commit compares the target with it. Here
    // nothing touches the target in between, so the commit goes through.
    const FileStamp before = StampOf(target);
    NewFileBeside written;
    ASSERT_EQ(written.create(target), kOk);
    // Sharing the target's folder normally keeps both names on one file system, which a rename
    // needs.
    EXPECT_EQ(FolderOf(written.path()), dir.path());
    // A result of 0 from rfind with position 0 means "starts with". The leftover search depends on
    // this same prefix.
    EXPECT_EQ(FileNameOf(written.path()).rfind(".tags.tag.quipmill-", 0), 0u) << written.path();
    ASSERT_EQ(written.file().write("new\r\n", 5), kOk);
    ASSERT_EQ(written.commit(before), kOk);
    EXPECT_EQ(ReadBytes(target), "new\r\n");
    // The mask drops the file type bits and keeps the permission and special bits, so 0640 is
    // compared exactly.
    EXPECT_EQ(LStat(target).st_mode & 07777, 0640u);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"tags.tag"});
}

TEST(NewFileBeside, AFileNeverPutInPlaceIsRemoved) {
    TempDir dir;
    const std::string target = dir.file("tags.tag");
    WriteBytes(target, "old\r\n");
    std::string path;
    {
        // The inner scope matters: the object is destroyed without a commit, and that is what
        // removes its file. The path is copied out first because it is needed afterwards.
        NewFileBeside written;
        ASSERT_EQ(written.create(target), kOk);
        ASSERT_EQ(written.file().write("half", 4), kOk);
        path = written.path();
        EXPECT_TRUE(PathExists(path));
    }
    EXPECT_FALSE(PathExists(path));
    EXPECT_EQ(ReadBytes(target), "old\r\n");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"tags.tag"});
}

// Another program changes the target between the stamp and the commit: its
// version stays, and the new file goes.
TEST(NewFileBeside, ACommitOverAChangedTargetLeavesIt) {
    // Each change runs after the new file is written and before the commit. "OLD" and "old" with
    // their line ends are both 5 bytes, so a stamp that compared sizes alone would miss the rename
    // case.
    const struct {
        const char* name;
        bool existedAtStamp;
        std::function<void(const std::string&)> change;
        const char* left;  // the target's bytes afterwards; nullptr: no file
    } cases[] = {
        {"rewritten longer", true,
         [](const std::string& t) { WriteBytes(t, "theirs, longer\r\n"); }, "theirs, longer\r\n"},
        {"replaced by a rename, same size", true,
         [](const std::string& t) {
             WriteBytes(t + ".other", "OLD\r\n");
             std::filesystem::rename(t + ".other", t);
         },
         "OLD\r\n"},
        {"deleted", true, [](const std::string& t) { ::unlink(t.c_str()); }, nullptr},
        {"made while it was missing", false,
         [](const std::string& t) { WriteBytes(t, "theirs\r\n"); }, "theirs\r\n"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string target = dir.file("tags.tag");
        if (c.existedAtStamp) {
            WriteBytes(target, "old\r\n");
        }
        // A missing target has a stamp as well. Committing against it requires that the target is
        // still missing, which the last case breaks.
        const FileStamp stamp = StampOf(target);
        {
            // This scope ends before the folder is listed, so the refused file has been removed by
            // then.
            NewFileBeside written;
            ASSERT_EQ(written.create(target), kOk);
            ASSERT_EQ(written.file().write("mine\r\n", 6), kOk);
            c.change(target);
            EXPECT_EQ(written.commit(stamp), kChangedMeanwhile) << c.name;
        }
        // A target deleted meanwhile is not brought back by the commit, and the folder ends up
        // empty.
        if (c.left == nullptr) {
            EXPECT_FALSE(PathExists(target)) << c.name;
            EXPECT_EQ(Names(dir.path()), std::vector<std::string>{}) << c.name;
        } else {
            EXPECT_EQ(ReadBytes(target), c.left) << c.name;
            EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"tags.tag"}) << c.name;
        }
    }
}

TEST(NewFileBeside, CommitNewNeverReplacesAFile) {
    TempDir dir;
    const std::string target = dir.file("tags.bak");
    WriteBytes(target, "theirs\r\n");
    {
        NewFileBeside written;
        ASSERT_EQ(written.create(target), kOk);
        ASSERT_EQ(written.file().write("mine\r\n", 6), kOk);
        // No stamp is involved here: the target's mere existence is enough for a refusal.
        EXPECT_EQ(written.commitNew(), kFileExists);
    }
    EXPECT_EQ(ReadBytes(target), "theirs\r\n");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"tags.bak"});

    // A missing target is made, with the mode asked for.
    ::unlink(target.c_str());
    NewFileBeside written;
    ASSERT_EQ(written.create(target), kOk);
    // There is no old file to take a mode from, so it is set before commitNew puts the file in
    // place.
    written.setModeForNew(0600);
    ASSERT_EQ(written.file().write("mine\r\n", 6), kOk);
    EXPECT_EQ(written.commitNew(), kOk);
    EXPECT_EQ(ReadBytes(target), "mine\r\n");
    EXPECT_EQ(LStat(target).st_mode & 07777, 0600u);
}

// Put in place of what is not a regular file, nothing changes.
TEST(NewFileBeside, CommitOverAFifoIsRefused) {
    TempDir dir;
    const std::string target = dir.file("tags.tag");
    ::mkfifo(target.c_str(), 0644);
    {
        NewFileBeside written;
        // Creating the new file succeeds although the target is a FIFO; the refusal comes only at
        // the commit.
        ASSERT_EQ(written.create(target), kOk);
        EXPECT_EQ(written.commit(), kNotRegularFile);
    }
    EXPECT_TRUE(S_ISFIFO(LStat(target).st_mode));
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"tags.tag"});
}

TEST(WriteNewFile, AFileOfItsOwnWithTheBytesAndMode) {
    TempDir dir;
    // The explicit length keeps what follows the first NUL. It counts the literal's 21 characters
    // and its terminating NUL, so the written file must end in a NUL too.
    const std::string bytes("lines\r\n\0after a NUL\r\n", 22);
    ASSERT_EQ(WriteNewFile(dir.file("tags.bak"), bytes, 0640), kOk);
    EXPECT_TRUE(ReadBytes(dir.file("tags.bak")) == bytes);
    EXPECT_EQ(LStat(dir.file("tags.bak")).st_mode & 07777, 0640u);
    // One link means no second name, such as a temporary one, still shares the file.
    EXPECT_EQ(LStat(dir.file("tags.bak")).st_nlink, 1u);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"tags.bak"});
}

TEST(WriteNewFile, AnExistingNameIsRefused) {
    TempDir dir;
    WriteBytes(dir.file("tags.bak"), "theirs\r\n");
    EXPECT_EQ(WriteNewFile(dir.file("tags.bak"), "mine\r\n", 0644), kFileExists);
    EXPECT_EQ(ReadBytes(dir.file("tags.bak")), "theirs\r\n");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"tags.bak"});
}

TEST(WriteNewFile, AFullDiskLeavesNothing) {
    TempDir dir;
    SmallDisk disk(dir.file("disk"), "64k");
    if (!disk.mounted()) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    // 200000 bytes cannot fit on a disk of 64k, so the write fails and whatever was begun must be
    // taken away again.
    EXPECT_EQ(WriteNewFile(dir.file("disk/tags.bak"), std::string(200000, 'x'), 0644), kDiskFull);
    EXPECT_TRUE(Names(dir.file("disk")).empty());
}

TEST(RemoveName, Kinds) {
    TempDir dir;
    WriteBytes(dir.file("user.txt"), "the user's\r\n");
    // A link is removed as a name, whether or not its target exists, and a missing name counts as
    // success. Folders and FIFOs are refused and stay.
    const struct {
        const char* name;
        std::function<void(const std::string&)> make;
        int code;
        bool stays;
    } cases[] = {
        {"file", [](const std::string& p) { WriteBytes(p, "x"); }, kOk, false},
        {"link", [&](const std::string& p) { ::symlink(dir.file("user.txt").c_str(), p.c_str()); },
         kOk, false},
        {"dangling link",
         [&](const std::string& p) { ::symlink(dir.file("gone").c_str(), p.c_str()); }, kOk, false},
        {"missing", [](const std::string&) {}, kOk, false},
        {"folder", [](const std::string& p) { ::mkdir(p.c_str(), 0755); }, kAccessDenied, true},
        {"fifo", [](const std::string& p) { ::mkfifo(p.c_str(), 0644); }, kNotRegularFile, true},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file("Quipmill.$$$");
        c.make(path);
        EXPECT_EQ(RemoveName(path), c.code) << c.name;
        struct stat st {};
        // lstat sees a dangling link that stayed, where a check that followed it would report
        // nothing there.
        EXPECT_EQ(::lstat(path.c_str(), &st) == 0, c.stays) << c.name;
        // Every case uses the same name, so the folder or FIFO that stayed has to be cleared
        // before the next one.
        std::filesystem::remove_all(path);
    }
    EXPECT_EQ(ReadBytes(dir.file("user.txt")), "the user's\r\n");
    EXPECT_FALSE(PathExists(dir.file("gone")));
}

TEST(RemoveName, AHeldFileIsInUse) {
    TempDir dir;
    const std::string path = dir.file("Quipmill.$$$");
    WriteBytes(path, "held\r\n");
    File held;
    ASSERT_EQ(held.open(path, OpenMode::Read), kOk);
    // Holding the file open for reading is enough to block the removal, even from within the same
    // process. Closing it below lifts the block.
    EXPECT_EQ(RemoveName(path), kSharingViolation);
    EXPECT_EQ(ReadBytes(path), "held\r\n");
    held.close();
    EXPECT_EQ(RemoveName(path), kOk);
    EXPECT_FALSE(PathExists(path));
}

// Only what a killed run of the program left beside the target is a
// leftover: its own pattern, for that target and purpose, a regular file of
// this user that no living run holds.
TEST(Leftovers, OnlyTheProgramsOwnAreListedAndRemoved) {
    TempDir dir;
    const std::string target = dir.file("tags.tag");
    WriteBytes(target, "lines\r\n");
    WriteBytes(dir.file("user.txt"), "the user's\r\n");
    const std::string mine = dir.file(".tags.tag.quipmill-ABCDEF.tmp");
    const std::string journal = dir.file(".tags.tag.quipmill-ABCDEF.merge");
    // These names miss the pattern in different ways: seven or five characters instead of six,
    // another ending, no leading dot, another target, or another form altogether. Each file holds
    // its own name, so the later check also notices changed contents.
    const std::vector<std::string> others = {
        ".tags.tag.quipmill-ABCDEFG.tmp", ".tags.tag.quipmill-ABCDE.tmp",
        ".tags.tag.quipmill-ABCDEF.txt",  "tags.tag.quipmill-ABCDEF.tmp",
        ".other.tag.quipmill-ABCDEF.tmp", "tags.tag.$$$",
    };
    WriteBytes(mine, "half");
    WriteBytes(journal, "journal");
    for (const std::string& name : others) {
        WriteBytes(dir.file(name), name);
    }
    // LINKED and FOLDER are six characters long, so these two names fit the pattern and only their
    // kind keeps them off the list.
    const std::string linked = dir.file(".tags.tag.quipmill-LINKED.tmp");
    ::symlink(dir.file("user.txt").c_str(), linked.c_str());
    const std::string folder = dir.file(".tags.tag.quipmill-FOLDER.tmp");
    ::mkdir(folder.c_str(), 0755);
    // One a living run holds: the new file of an operation under way.
    NewFileBeside living;
    ASSERT_EQ(living.create(target), kOk);

    // Comparing whole lists also proves that the link, the folder and the living run's file are
    // left out. Without a second argument the search covers the .tmp files only.
    EXPECT_EQ(LeftoversBeside(target), std::vector<std::string>{mine});
    EXPECT_EQ(LeftoversBeside(target, ".merge"), std::vector<std::string>{journal});
    RemoveLeftovers(target);
    EXPECT_FALSE(PathExists(mine));
    EXPECT_TRUE(PathExists(journal)) << "another purpose's file is the merge's to tidy";
    EXPECT_TRUE(PathExists(living.path()));
    for (const std::string& name : others) {
        EXPECT_EQ(ReadBytes(dir.file(name)), name);
    }
    EXPECT_TRUE(S_ISLNK(LStat(linked).st_mode));
    EXPECT_TRUE(IsFolder(folder));
    EXPECT_EQ(ReadBytes(dir.file("user.txt")), "the user's\r\n");
}

TEST(Leftovers, AnotherUsersFileIsLeftAlone) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving a file to another user needs root";
    }
    TempDir dir;
    const std::string target = dir.file("tags.tag");
    const std::string theirs = dir.file(".tags.tag.quipmill-ABCDEF.tmp");
    WriteBytes(theirs, "theirs");
    // Any owner but the running user would do. Root could delete this file, so only the ownership
    // check keeps it.
    ASSERT_EQ(::chown(theirs.c_str(), 12345, 12345), 0);
    EXPECT_EQ(LeftoversBeside(target), std::vector<std::string>{});
    RemoveLeftovers(target);
    EXPECT_EQ(ReadBytes(theirs), "theirs");
}

}  // namespace
}  // namespace quip
