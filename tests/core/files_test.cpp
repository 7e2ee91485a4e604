// SPDX-License-Identifier: GPL-3.0-or-later
// The file layer's names and new files: links resolved once, what counts as
// a regular file, new files made beside their target and put in place (or
// removed), files written new, names removed without following them, and the
// leftovers of a killed run told from everyone else's files.

#include <acl/libacl.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bindfs_mount.h"
#include "child_process.h"
#include "core/errors.h"
#include "core/file.h"
#include "core/file_queries.h"
#include "core/file_removal.h"
#include "core/leftovers.h"
#include "core/new_file.h"
#include "core/other_openers.h"
#include "core/paths.h"
#include "small_disk.h"
#include "tempdir.h"

// Where the system gives no change watch (another user holds every inotify
// instance): the file layer's watches fail as they then do.
bool g_noWatch = false;

extern "C" int inotify_init1(int flags) noexcept {
    if (g_noWatch) {
        errno = EMFILE;
        return -1;
    }
    static const auto real = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "inotify_init1"));
    return real(flags);
}

namespace quip {
namespace {

std::string Canonical(const std::string& path) {
    return std::filesystem::weakly_canonical(path).string();
}

struct stat LStat(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st;
}

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Writes bytes of the same length over a file's own and sets its access and
// modification times back, as a program restoring times (cp -p, rsync -t) does.
void RewriteKeepingSizeAndTime(const std::string& path, const std::string& bytes, int fd = -1) {
    const int own = fd < 0 ? ::open(path.c_str(), O_WRONLY | O_CLOEXEC) : fd;
    struct stat st {};
    ::fstat(own, &st);
    ASSERT_EQ(static_cast<std::size_t>(st.st_size), bytes.size());
    ASSERT_EQ(::pwrite(own, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::futimens(own, times), 0);
    if (fd < 0) {
        ::close(own);
    }
}

// Runs what in a child process, so that a call that waits for ever fails
// the test instead of stopping the suite; gives what's result.
int InChild(const std::function<int()>& what) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::_exit(what() & 0xFF);
    }
    return WaitForChild(pid, std::chrono::seconds(120));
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
    EXPECT_EQ(ResolvePath(""), "");
    // The links themselves are left as they were.
    EXPECT_TRUE(S_ISLNK(LStat(dir.file("b/first")).st_mode));
    EXPECT_FALSE(PathExists(dir.file("a/missing.txt")));
}

TEST(ResolvePath, ALoopOfLinksEndsTheSearch) {
    TempDir dir;
    ::symlink("two", dir.file("one").c_str());
    ::symlink("one", dir.file("two").c_str());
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
    for (OpenMode mode : {OpenMode::Read, OpenMode::ReadExclusive, OpenMode::Write,
                          OpenMode::Append, OpenMode::CreateExclusive}) {
        for (const std::string& path : {dir.file("fifo"), std::string("/dev/zero")}) {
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
    const FileStamp before = StampOf(target);
    NewFileBeside written;
    ASSERT_EQ(written.create(target), kOk);
    EXPECT_EQ(FolderOf(written.path()), dir.path());
    EXPECT_EQ(FileNameOf(written.path()).rfind(".tags.tag.quipmill-", 0), 0u) << written.path();
    ASSERT_EQ(written.file().write("new\r\n", 5), kOk);
    ASSERT_EQ(written.commit(before), kOk);
    EXPECT_EQ(ReadBytes(target), "new\r\n");
    EXPECT_EQ(LStat(target).st_mode & 07777, 0640u);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"tags.tag"});
}

TEST(NewFileBeside, AFileNeverPutInPlaceIsRemoved) {
    TempDir dir;
    const std::string target = dir.file("tags.tag");
    WriteBytes(target, "old\r\n");
    std::string path;
    {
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
        // Only the change time tells this one.
        {"rewritten, same size, modification time put back", true,
         [](const std::string& t) { RewriteKeepingSizeAndTime(t, "OLD\r\n"); }, "OLD\r\n"},
        {"made while it was missing", false,
         [](const std::string& t) { WriteBytes(t, "theirs\r\n"); }, "theirs\r\n"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string target = dir.file("tags.tag");
        if (c.existedAtStamp) {
            WriteBytes(target, "old\r\n");
        }
        const FileStamp stamp = StampOf(target);
        {
            NewFileBeside written;
            ASSERT_EQ(written.create(target), kOk);
            ASSERT_EQ(written.file().write("mine\r\n", 6), kOk);
            c.change(target);
            EXPECT_EQ(written.commit(stamp), kChangedMeanwhile) << c.name;
        }
        if (c.left == nullptr) {
            EXPECT_FALSE(PathExists(target)) << c.name;
            EXPECT_EQ(Names(dir.path()), std::vector<std::string>{}) << c.name;
        } else {
            EXPECT_EQ(ReadBytes(target), c.left) << c.name;
            EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"tags.tag"}) << c.name;
        }
    }
}

// Another program aimed at the moments around the exchange of names that
// puts a new file in place of the version read: its write is in the result or
// reported, and then its version stands at the name. Both ways of putting a
// file in place (a new file beside it, the de-dupe's file from elsewhere) are
// the same mechanism; "no exchange" is a file system that knows none.
enum class Writer {
    None,
    Append,            // opens the name, appends, closes
    SameSizeTimeKept,  // opens the name, rewrites it at its size, sets the times back
    SaveByRename,      // writes a file of its own and renames it over the name
    HeldAppend,        // had the file open from before the commit, appends through that
    HeldSameSizeTimeKept,
    HeldSaveInPlace,  // an in-place save through the handle it had: cuts the file at the
                      // moment, writes its lines once the commit is over
};

struct Aim {
    Writer writer = Writer::None;
    CommitMoment moment = CommitMoment::BeforeExchange;
    bool noExchange = false;
    std::string target;
    int held = -1;
    bool done = false;
};
Aim g_aim;

void WriteAsAimed() {
    const std::string& t = g_aim.target;
    switch (g_aim.writer) {
        case Writer::None:
            break;
        case Writer::Append: {
            const int fd = ::open(t.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            ASSERT_EQ(::write(fd, "theirs\r\n", 8), 8);
            ::close(fd);
            break;
        }
        case Writer::SameSizeTimeKept:
            RewriteKeepingSizeAndTime(t, "OLD\r\n");
            break;
        case Writer::SaveByRename:
            WriteBytes(t + ".saved", "saved\r\n");
            std::filesystem::rename(t + ".saved", t);
            break;
        case Writer::HeldAppend: {
            struct stat st {};
            ::fstat(g_aim.held, &st);
            ASSERT_EQ(::pwrite(g_aim.held, "theirs\r\n", 8, st.st_size), 8);
            break;
        }
        case Writer::HeldSameSizeTimeKept:
            RewriteKeepingSizeAndTime(t, "OLD\r\n", g_aim.held);
            break;
        case Writer::HeldSaveInPlace:
            ASSERT_EQ(::ftruncate(g_aim.held, 0), 0);
            break;
    }
}

int AimedWriter(CommitMoment moment, const std::string& target) {
    if (target == g_aim.target && moment == g_aim.moment && !g_aim.done) {
        g_aim.done = true;
        WriteAsAimed();
    }
    return moment == CommitMoment::BeforeExchange && g_aim.noExchange ? EINVAL : 0;
}

struct AimedCase {
    const char* name;
    Writer writer;
    CommitMoment moment;
    bool noExchange;
    int code;
    const char* left;  // the target's bytes afterwards
    // The bytes of the other program's version kept beside the target
    // ("tags.tag.other-<time>"), where the file system knows no exchange.
    const char* kept = nullptr;
};

void PrintTo(const AimedCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr auto kBefore = CommitMoment::BeforeExchange;
constexpr auto kAfter = CommitMoment::AfterExchange;

const AimedCase kAimedCases[] = {
    {"NoWriter", Writer::None, kBefore, false, kOk, "mine\r\n"},
    {"AppendBeforeExchange", Writer::Append, kBefore, false, kChangedMeanwhile,
     "old\r\ntheirs\r\n"},
    {"SameSizeTimeKeptBeforeExchange", Writer::SameSizeTimeKept, kBefore, false, kChangedMeanwhile,
     "OLD\r\n"},
    {"SaveByRenameBeforeExchange", Writer::SaveByRename, kBefore, false, kChangedMeanwhile,
     "saved\r\n"},
    {"HeldAppendBeforeExchange", Writer::HeldAppend, kBefore, false, kChangedMeanwhile,
     "old\r\ntheirs\r\n"},
    // A program with the file open across the exchange writes to the file that came out.
    {"HeldAppendAfterExchange", Writer::HeldAppend, kAfter, false, kChangedMeanwhile,
     "old\r\ntheirs\r\n"},
    {"HeldSameSizeTimeKeptAfterExchange", Writer::HeldSameSizeTimeKept, kAfter, false,
     kChangedMeanwhile, "OLD\r\n"},
    // Opened by its name after the exchange, the file is the new one.
    {"AppendAfterExchange", Writer::Append, kAfter, false, kOk, "mine\r\ntheirs\r\n"},
    {"NoWriterNoExchange", Writer::None, kBefore, true, kOk, "mine\r\n"},
    // Without the exchange nothing is copied back over the name: the new file
    // stays, and the other program's version, written into the replaced
    // file, is kept beside it.
    {"HeldAppendAfterRenameNoExchange", Writer::HeldAppend, kAfter, true, kChangedMeanwhile,
     "mine\r\n", "old\r\ntheirs\r\n"},
    {"HeldSameSizeTimeKeptAfterRenameNoExchange", Writer::HeldSameSizeTimeKept, kAfter, true,
     kChangedMeanwhile, "mine\r\n", "OLD\r\n"},
    {"HeldSaveInPlaceBeforeRenameNoExchange", Writer::HeldSaveInPlace, kBefore, true,
     kChangedMeanwhile, "saved\r\n"},
    {"HeldSaveInPlaceAfterRenameNoExchange", Writer::HeldSaveInPlace, kAfter, true,
     kChangedMeanwhile, "mine\r\n", "saved\r\n"},
};

// Each case with a change watch and without one: then the content read again
// tells a write that kept the size and the times.
class AimedWriters : public ::testing::TestWithParam<std::tuple<AimedCase, bool, bool>> {
protected:
    void TearDown() override {
        g_noWatch = false;
        SetCommitSeam(nullptr);
        if (g_aim.held >= 0) {
            ::close(g_aim.held);
        }
        g_aim = Aim{};
    }
};

TEST_P(AimedWriters, TheirWriteIsInTheResultOrReportedAndKept) {
    const auto& [c, replaceFile, noWatch] = GetParam();
    TempDir dir;
    const std::string target = dir.file("tags.tag");
    WriteBytes(target, "old\r\n");
    g_noWatch = noWatch;
    const std::uint64_t content = HashOfBytes("old\r\n");
    g_aim = Aim{c.writer, c.moment, c.noExchange, target};
    g_aim.held = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    const FileStamp stamp = StampOf(target);
    SetCommitSeam(AimedWriter);
    if (replaceFile) {
        std::filesystem::create_directory(dir.file("prog"));
        const std::string from = dir.file("prog/Quipmill.$$$");
        WriteBytes(from, "mine\r\n");
        EXPECT_EQ(ReplaceFile(from, target, stamp, content), c.code);
        ::unlink(from.c_str());
    } else {
        NewFileBeside written;
        ASSERT_EQ(written.create(target), kOk);
        ASSERT_EQ(written.file().write("mine\r\n", 6), kOk);
        written.expectContent(content);
        EXPECT_EQ(written.commit(stamp), c.code);
    }
    EXPECT_TRUE(g_aim.done || c.writer == Writer::None) << "the writer never came";
    if (c.writer == Writer::HeldSaveInPlace) {
        // Its lines come a moment later, through the handle it opened before.
        ASSERT_EQ(::pwrite(g_aim.held, "saved\r\n", 7, 0), 7);
    }
    EXPECT_EQ(ReadBytes(target), c.left);
    std::vector<std::string> names = Names(dir.path());
    if (replaceFile) {
        ASSERT_FALSE(names.empty());
        EXPECT_EQ(names.front(), "prog");
        names.erase(names.begin());
    }
    ASSERT_EQ(names.size(), c.kept == nullptr ? 1U : 2U) << ::testing::PrintToString(names);
    EXPECT_EQ(names[0], "tags.tag");
    if (c.kept != nullptr) {
        EXPECT_TRUE(names[1].starts_with("tags.tag.other-")) << names[1];
        EXPECT_EQ(ReadBytes(dir.file(names[1])), c.kept);
    }
}

INSTANTIATE_TEST_SUITE_P(Moments, AimedWriters,
                         ::testing::Combine(::testing::ValuesIn(kAimedCases), ::testing::Bool(),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_ReplaceFile" : "_NewFileBeside") +
                                    (std::get<2>(info.param) ? "_NoWatch" : "");
                         });

// Another process that opens the target: before the commit, or in the
// moment before the exchange, where a lease held by the commit keeps its
// open waiting. A writer would write into the file that comes out: the
// commit refuses with nothing changed, and the line it writes once it may
// is in the file at the name. A reader does not stop the commit.
enum class OpenedWhen { BeforeCommit, BeforeExchange };

struct OpenerCase {
    const char* name;
    bool writes;
    OpenedWhen when;
    int code;
    const char* left;
};

void PrintTo(const OpenerCase& c, std::ostream* os) {
    *os << c.name;
}

const OpenerCase kOpenerCases[] = {
    {"WriterHoldsIt", true, OpenedWhen::BeforeCommit, kOpenElsewhere, "old\r\ntheirs\r\n"},
    {"ReaderHoldsIt", false, OpenedWhen::BeforeCommit, kOk, "mine\r\n"},
    {"WriterOpensBeforeExchange", true, OpenedWhen::BeforeExchange, kOpenElsewhere,
     "old\r\ntheirs\r\n"},
    {"ReaderOpensBeforeExchange", false, OpenedWhen::BeforeExchange, kOk, "mine\r\n"},
};

// Whether process pid waits in an open until a lease ends (/proc/locks).
bool WaitsForLease(pid_t pid) {
    const std::string mark = std::string(" ").append(std::to_string(pid)).append(" ");
    std::istringstream locks(ReadBytes("/proc/locks"));
    for (std::string line; std::getline(locks, line);) {
        if (line.find("BREAKER") != std::string::npos && line.find(mark) != std::string::npos) {
            return true;
        }
    }
    return false;
}

struct OtherOpener {
    pid_t pid = -1;
    int opened = -1;  // a byte comes once the open is done
    int go = -1;      // closed: write (a writer) and end
};
OtherOpener g_opener;
std::string g_openerTarget;
bool g_openerWrites = false;
CommitMoment g_openerMoment = CommitMoment::BeforeExchange;
bool g_openerStarted = false;

// Starts the other process and waits until it has the file open or waits
// in its open for a lease.
void StartOpener() {
    int opened[2];
    int go[2];
    ASSERT_EQ(::pipe(opened), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(opened[0]);
        ::close(go[1]);
        // An open that waited for the lease may end after the test has stopped
        // listening: its note then goes nowhere, and must not end this process.
        ::signal(SIGPIPE, SIG_IGN);
        const int fd =
            ::open(g_openerTarget.c_str(), g_openerWrites ? O_WRONLY | O_APPEND : O_RDONLY);
        char byte = 'o';
        (void)!::write(opened[1], &byte, 1);
        (void)!::read(go[0], &byte, 1);
        if (fd >= 0 && g_openerWrites) {
            ::_exit(::write(fd, "theirs\r\n", 8) == 8 ? 0 : 1);
        }
        ::_exit(fd >= 0 ? 0 : 1);
    }
    ::close(opened[1]);
    ::close(go[0]);
    g_opener = {pid, opened[0], go[1]};
    g_openerStarted = true;
    for (;;) {
        pollfd in{g_opener.opened, POLLIN, 0};
        if (::poll(&in, 1, 1) > 0 || WaitsForLease(pid)) {
            break;
        }
    }
}

// Lets the other process write and end; true when it did so without a failure.
bool FinishOpener() {
    ::close(g_opener.go);
    ::close(g_opener.opened);
    int status = 0;
    ::waitpid(g_opener.pid, &status, 0);
    g_opener = {};
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int OpenerAtMoment(CommitMoment moment, const std::string& target) {
    if (target == g_openerTarget && moment == g_openerMoment && !g_openerStarted) {
        StartOpener();
    }
    return 0;
}

class OtherOpeners : public ::testing::TestWithParam<std::tuple<OpenerCase, bool>> {
protected:
    void TearDown() override {
        SetCommitSeam(nullptr);
        g_openerStarted = false;
    }
};

TEST_P(OtherOpeners, AWriterIsRefusedAndLosesNothing) {
    const auto& [c, replaceFile] = GetParam();
    TempDir dir;
    const std::string target = dir.file("tags.tag");
    WriteBytes(target, "old\r\n");
    const FileStamp stamp = StampOf(target);
    g_openerTarget = target;
    g_openerWrites = c.writes;
    if (c.when == OpenedWhen::BeforeCommit) {
        StartOpener();
    } else {
        SetCommitSeam(OpenerAtMoment);
    }
    const pid_t pid = g_opener.pid;
    int rc = kOk;
    if (replaceFile) {
        const std::string from = dir.file("Quipmill.$$$");
        WriteBytes(from, "mine\r\n");
        rc = ReplaceFile(from, target, stamp);
        ::unlink(from.c_str());
    } else {
        NewFileBeside written;
        ASSERT_EQ(written.create(target), kOk);
        ASSERT_EQ(written.file().write("mine\r\n", 6), kOk);
        written.watchOpeners();
        rc = written.commit(stamp);
    }
    ASSERT_TRUE(g_openerStarted) << "the other process never came";
    EXPECT_EQ(rc, c.code);
    if (rc == kOpenElsewhere && c.when == OpenedWhen::BeforeCommit) {
        ASSERT_TRUE(LastWriterMet());
        EXPECT_EQ(LastWriterMet()->pid, pid);
    }
    EXPECT_TRUE(FinishOpener()) << "the other process failed";
    EXPECT_EQ(ReadBytes(target), c.left);
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"tags.tag"});
}

INSTANTIATE_TEST_SUITE_P(Openers, OtherOpeners,
                         ::testing::Combine(::testing::ValuesIn(kOpenerCases), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_ReplaceFile" : "_NewFileBeside");
                         });

// The content hash gives the same value however the bytes are cut, and
// another value for other bytes of the same size.
TEST(ContentHashes, PiecesOfAnySizeGiveTheSameValue) {
    std::string bytes;
    for (int i = 0; i < 1000; ++i) {
        bytes += "line " + std::to_string(i * 7919 % 1000) + "\r\n";
    }
    const std::uint64_t whole = HashOfBytes(bytes);
    for (std::size_t piece : {1, 3, 31, 32, 33, 64, 1000}) {
        ContentHash hash;
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
            hash.add(std::string_view(bytes).substr(at, piece));
        }
        EXPECT_EQ(hash.value(), whole) << "pieces of " << piece;
    }
    for (std::size_t at : {std::size_t{0}, bytes.size() / 2, bytes.size() - 1}) {
        std::string other = bytes;
        other[at] ^= 0x20;
        EXPECT_NE(HashOfBytes(other), whole) << "a byte changed at " << at;
    }
    EXPECT_NE(HashOfBytes(bytes + '\0'), whole);
    EXPECT_NE(HashOfBytes(""), HashOfBytes(std::string(1, '\0')));
}

// What a file carries beyond its bytes stays on the file put in its place:
// an ACL (whose mask the group bits show, never the group's own entry) and
// extended attributes.
TEST(PutInPlace, KeepsTheAclAndExtendedAttributes) {
    for (const bool replaceFile : {false, true}) {
        TempDir dir;
        const std::string target = dir.file("tags.tag");
        WriteBytes(target, "old\r\n");
        ::chmod(target.c_str(), 0640);
        acl_t acl = ::acl_from_text("u::rw-,u:nobody:rw-,g::r--,m::rw-,o::---");
        ASSERT_NE(acl, nullptr);
        if (::acl_set_file(target.c_str(), ACL_TYPE_ACCESS, acl) != 0) {
            ::acl_free(acl);
            GTEST_SKIP() << "the file system keeps no ACLs";
        }
        ::acl_free(acl);
        ASSERT_EQ(::setxattr(target.c_str(), "user.quip", "kept", 4, 0), 0);
        auto aclText = [](const std::string& path) {
            acl_t got = ::acl_get_file(path.c_str(), ACL_TYPE_ACCESS);
            char* text = ::acl_to_any_text(got, nullptr, ',', 0);
            std::string out = text;
            ::acl_free(text);
            ::acl_free(got);
            return out;
        };
        const std::string before = aclText(target);
        const unsigned mode = LStat(target).st_mode & 07777;
        if (replaceFile) {
            WriteBytes(dir.file("from"), "mine\r\n");
            ASSERT_EQ(ReplaceFile(dir.file("from"), target, StampOf(target)), kOk);
        } else {
            NewFileBeside written;
            ASSERT_EQ(written.create(target), kOk);
            ASSERT_EQ(written.file().write("mine\r\n", 6), kOk);
            ASSERT_EQ(written.commit(StampOf(target)), kOk);
        }
        EXPECT_EQ(ReadBytes(target), "mine\r\n");
        EXPECT_EQ(aclText(target), before) << replaceFile;
        EXPECT_EQ(LStat(target).st_mode & 07777, mode) << replaceFile;
        char value[16] = {};
        EXPECT_EQ(::getxattr(target.c_str(), "user.quip", value, sizeof value), 4) << replaceFile;
        EXPECT_STREQ(value, "kept");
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
        EXPECT_EQ(written.commitNew(), kFileExists);
    }
    EXPECT_EQ(ReadBytes(target), "theirs\r\n");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"tags.bak"});

    // A missing target is made, with the mode asked for.
    ::unlink(target.c_str());
    NewFileBeside written;
    ASSERT_EQ(written.create(target), kOk);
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
        ASSERT_EQ(written.create(target), kOk);
        EXPECT_EQ(written.commit(), kNotRegularFile);
    }
    EXPECT_TRUE(S_ISFIFO(LStat(target).st_mode));
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"tags.tag"});
}

TEST(WriteNewFile, AFileOfItsOwnWithTheBytesAndMode) {
    TempDir dir;
    const std::string bytes("lines\r\n\0after a NUL\r\n", 22);
    ASSERT_EQ(WriteNewFile(dir.file("tags.bak"), bytes, 0640), kOk);
    EXPECT_TRUE(ReadBytes(dir.file("tags.bak")) == bytes);
    EXPECT_EQ(LStat(dir.file("tags.bak")).st_mode & 07777, 0640u);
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
    EXPECT_EQ(WriteNewFile(dir.file("disk/tags.bak"), std::string(200000, 'x'), 0644), kDiskFull);
    EXPECT_TRUE(Names(dir.file("disk")).empty());
}

TEST(RemoveName, Kinds) {
    TempDir dir;
    WriteBytes(dir.file("user.txt"), "the user's\r\n");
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
        EXPECT_EQ(::lstat(path.c_str(), &st) == 0, c.stays) << c.name;
        std::filesystem::remove_all(path);
    }
    EXPECT_EQ(ReadBytes(dir.file("user.txt")), "the user's\r\n");
    EXPECT_FALSE(PathExists(dir.file("gone")));
}

// On a file system that refuses the exchange, an in-place save that opened
// the tagline file before the rename and writes after the commit's last look
// writes into the replaced file: it is kept beside, whole, and the new file
// stays at the name (never a copy of the half-saved file over it).
TEST(NoExchange, ASaveIntoTheReplacedFileIsKeptBesideOnBindfs) {
    if (const char* why = BindfsMount::WhyNot()) {
        GTEST_SKIP() << why;
    }
    TempDir dir;
    const BindfsMount fuse(dir.path());
    ASSERT_TRUE(fuse.mounted());
    const std::string target = fuse.file("tags.tag");
    WriteBytes(target, "old\r\n");
    WriteBytes(fuse.file("probe"), "");
    if (::renameat2(AT_FDCWD, fuse.file("probe").c_str(), AT_FDCWD, target.c_str(),
                    RENAME_EXCHANGE) == 0) {
        GTEST_SKIP() << "this bindfs exchanges names";
    }
    ::unlink(fuse.file("probe").c_str());
    g_aim = Aim{Writer::HeldSaveInPlace, CommitMoment::AfterExchange, false, target};
    g_aim.held = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    const FileStamp stamp = StampOf(target);
    SetCommitSeam(AimedWriter);
    {
        NewFileBeside written;
        ASSERT_EQ(written.create(target), kOk);
        ASSERT_EQ(written.file().write("mine\r\n", 6), kOk);
        EXPECT_EQ(written.commit(stamp), kChangedMeanwhile);
    }
    SetCommitSeam(nullptr);
    EXPECT_TRUE(g_aim.done);
    ASSERT_EQ(::pwrite(g_aim.held, "saved\r\n", 7, 0), 7);
    ::close(g_aim.held);
    g_aim = Aim{};
    EXPECT_EQ(ReadBytes(target), "mine\r\n");
    const std::vector<std::string> names = Names(fuse.seen());
    ASSERT_EQ(names.size(), 2U) << ::testing::PrintToString(names);
    EXPECT_TRUE(names[1].starts_with("tags.tag.other-")) << names[1];
    EXPECT_EQ(ReadBytes(fuse.sourceFile(names[1])), "saved\r\n");
}

TEST(RemoveName, AHeldFileIsInUse) {
    TempDir dir;
    const std::string path = dir.file("Quipmill.$$$");
    WriteBytes(path, "held\r\n");
    File held;
    ASSERT_EQ(held.open(path, OpenMode::Read), kOk);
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
    const std::string linked = dir.file(".tags.tag.quipmill-LINKED.tmp");
    ::symlink(dir.file("user.txt").c_str(), linked.c_str());
    const std::string folder = dir.file(".tags.tag.quipmill-FOLDER.tmp");
    ::mkdir(folder.c_str(), 0755);
    // One a living run holds: the new file of an operation under way.
    NewFileBeside living;
    ASSERT_EQ(living.create(target), kOk);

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

// A run killed between the exchange of names and the look after it, while
// another program had appended to the file it replaced: that program's
// version stands only under the new file's name. The next run's tidying keeps
// it, under a name the user sees; the replaced file of a run killed there
// with no other writer holds no line of its own and goes.
TEST(Leftovers, KilledBetweenTheExchangeAndTheLookTheirVersionIsKept) {
    // The other program writes through a handle it holds (a write lease
    // could not be had, so the commit goes on past it) just before the
    // exchange; the run is killed right after.
    for (const Writer writer : {Writer::HeldAppend, Writer::None}) {
        TempDir dir;
        const std::string target = dir.file("tags.tag");
        WriteBytes(target, "old\r\n");
        const FileStamp stamp = StampOf(target);
        const int status = InChild([&] {
            g_aim = Aim{writer, CommitMoment::BeforeExchange, false, target};
            g_aim.held = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
            SetCommitSeam([](CommitMoment moment, const std::string& at) {
                if (moment == CommitMoment::AfterExchange) {
                    ::_exit(9);  // killed before the look
                }
                return AimedWriter(moment, at);
            });
            NewFileBeside written;
            if (written.create(target) != kOk ||
                written.file().write("mine\r\nold\r\n", 11) != kOk) {
                return 1;
            }
            written.commit(stamp);
            return 2;
        });
        ASSERT_EQ(status, 9);
        EXPECT_EQ(ReadBytes(target), "mine\r\nold\r\n");
        ASSERT_EQ(LeftoversBeside(target).size(), 1U);
        const std::vector<std::string> kept = TidyLeftovers(target);
        const std::vector<std::string> names = Names(dir.path());
        if (writer == Writer::None) {
            EXPECT_EQ(kept, std::vector<std::string>{});
            EXPECT_EQ(names, std::vector<std::string>{"tags.tag"});
            continue;
        }
        ASSERT_EQ(kept.size(), 1U);
        EXPECT_TRUE(kept[0].starts_with(target + ".kept-")) << kept[0];
        EXPECT_EQ(ReadBytes(kept[0]), "old\r\ntheirs\r\n");
        EXPECT_EQ(names.size(), 2U) << ::testing::PrintToString(names);
    }
}

TEST(Leftovers, AnotherUsersFileIsLeftAlone) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving a file to another user needs root";
    }
    TempDir dir;
    const std::string target = dir.file("tags.tag");
    const std::string theirs = dir.file(".tags.tag.quipmill-ABCDEF.tmp");
    WriteBytes(theirs, "theirs");
    ASSERT_EQ(::chown(theirs.c_str(), 12345, 12345), 0);
    EXPECT_EQ(LeftoversBeside(target), std::vector<std::string>{});
    RemoveLeftovers(target);
    EXPECT_EQ(ReadBytes(theirs), "theirs");
}

}  // namespace
}  // namespace quip
