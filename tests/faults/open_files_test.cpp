// SPDX-License-Identifier: GPL-3.0-or-later
// Another program with the tagline file open while the real /S, /D and merge
// work, and a system without change watches.
//
// - A program that keeps the file open for writing (a log it appends to)
//   would write into the replaced file once the new one took the name: the
//   run refuses, names the file and that program, changes nothing, and what
//   that program writes afterwards is in the tagline file. One that only
//   reads it (a pager, tail -f) does not stop the run.
// - Where the system gives no change watch (another user holds every inotify
//   instance) and no lease (a reader has the file open), a write that keeps
//   the size and the times just before the exchange is still seen, by the
//   content, and reported. With the lease, that writer waits in its open
//   until the names are back and the run refuses, naming no one or it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "faults.h"
#include "merge_window.h"
#include "shim_environment.h"

namespace {

using namespace faults;

enum class Op { Sort, DeDupe, Merge };
enum class Holder { Writer, Reader };

constexpr char kTheirLine[] = "A line from the program that keeps the file open\r\n";
constexpr char kPicked[] = ".pick";

struct HolderCase {
    const char* name;
    Op op;
    Holder holder;
};

void PrintTo(const HolderCase& c, std::ostream* os) {
    *os << c.name;
}

// A process of its own that opens the tagline file and keeps it open until
// told, then (a writer) appends a line and ends.
class HoldingProgram {
public:
    HoldingProgram(const std::string& path, Holder holder) {
        int opened[2];
        int told[2];
        if (::pipe(opened) != 0 || ::pipe(told) != 0) {
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(opened[0]);
            ::close(told[1]);
            const int fd =
                ::open(path.c_str(), holder == Holder::Writer ? O_WRONLY | O_APPEND : O_RDONLY);
            char byte = fd >= 0 ? 'o' : 'x';
            (void)!::write(opened[1], &byte, 1);
            (void)!::read(told[0], &byte, 1);
            if (fd >= 0 && holder == Holder::Writer) {
                const std::size_t size = sizeof kTheirLine - 1;
                ::_exit(::write(fd, kTheirLine, size) == static_cast<ssize_t>(size) ? 0 : 1);
            }
            ::_exit(fd >= 0 ? 0 : 1);
        }
        ::close(opened[1]);
        ::close(told[0]);
        m_go = told[1];
        char byte = 0;
        m_holds = ::read(opened[0], &byte, 1) == 1 && byte == 'o';
        ::close(opened[0]);
    }
    ~HoldingProgram() { finish(); }

    bool holds() const { return m_holds; }
    pid_t pid() const { return m_pid; }
    // Writes (a writer) and ends; true when it did so without a failure.
    bool finish() {
        if (m_pid <= 0) {
            return false;
        }
        ::close(m_go);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    pid_t m_pid = -1;
    int m_go = -1;
    bool m_holds = false;
};

std::string CommandName(pid_t pid) {
    std::string name = ReadBytes("/proc/" + std::to_string(pid) + "/comm");
    while (!name.empty() && name.back() == '\n') {
        name.pop_back();
    }
    return name;
}

// One run of an operation on the tagline file of a program folder.
Outcome RunOperation(Op op, const TempDir& root, const std::string& folder) {
    const std::string prog = root.file("prog");
    const std::string errPath = root.file("stderr.txt");
    if (op == Op::Merge) {
        MergeWindow w(prog, root.file("run"), errPath);
        w.start({folder + "/a" + kPicked});
        Outcome out;
        out.boxes = w.finish();
        out.status = w.stop(0);
        out.stderrText = ReadBytes(errPath);
        return out;
    }
    const pid_t pid = StartProgram(prog, op == Op::Sort ? "/S" : "/D", errPath, root.file("run"));
    return FinishProgram(pid, errPath);
}

class OpenFiles : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"prog", "run", "data"}) {
            ::mkdir(root.file(name).c_str(), name == std::string("run") ? 0700 : 0755);
        }
        InstallProgram(root.file("prog"));
        folder = std::filesystem::canonical(root.file("data")).string();
        tag = folder + "/tags.tag";
        bak = folder + "/tags.bak";
        WriteIni(root.file("prog"), tag, bak);
        WriteBytes(tag, original);
        WriteBytes(bak, "");
        WriteBytes(folder + "/a" + kPicked, Taglines(40, 11, false, "\r\n", 'P'));
    }

    TempDir root;
    std::string folder;
    std::string tag;
    std::string bak;
    const std::string original = Taglines(20000, 3, true, "\r\n", 'Q');
};

class Holders : public OpenFiles, public ::testing::WithParamInterface<HolderCase> {};

TEST_P(Holders, AWriterStopsTheRunAndLosesNothingAReaderDoesNot) {
    const HolderCase c = GetParam();
    HoldingProgram other(tag, c.holder);
    ASSERT_TRUE(other.holds());
    const Outcome out = RunOperation(c.op, root, folder);
    const std::string theirName = CommandName(other.pid());
    const pid_t theirPid = other.pid();
    EXPECT_TRUE(other.finish()) << "the holding program failed";

    if (c.holder == Holder::Reader) {
        for (const std::string& box : out.boxes) {
            EXPECT_EQ(box.find("Quipmill for Windows"), std::string::npos) << box;
        }
        EXPECT_NE(ReadBytes(tag), original) << "the run did nothing";
        if (c.op != Op::Merge) {
            EXPECT_EQ(out.status, 0) << out.stderrText;
        }
        return;
    }
    const std::string box = "Quipmill for Windows: The tagline file " + tag +
                            " is open for writing in another program (PID " +
                            std::to_string(theirPid) + ", " + theirName +
                            "); it was left as it is.";
    EXPECT_EQ(out.boxes, std::vector<std::string>{box}) << out.stderrText;
    if (c.op != Op::Merge) {
        EXPECT_EQ(out.status, 1) << out.stderrText;
    }
    EXPECT_TRUE(ReadBytes(tag) == original + kTheirLine)
        << "the line written through the kept opening is not in the tagline file";
    EXPECT_TRUE(ReadBytes(bak).empty()) << "the backup changed";
    EXPECT_EQ(Leftovers(folder), std::vector<std::string>());
    EXPECT_EQ(Leftovers(root.file("prog")), std::vector<std::string>());
}

std::string HolderName(const ::testing::TestParamInfo<HolderCase>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(KeptOpen, Holders,
                         ::testing::Values(HolderCase{"SortWriter", Op::Sort, Holder::Writer},
                                           HolderCase{"DeDupeWriter", Op::DeDupe, Holder::Writer},
                                           HolderCase{"MergeWriter", Op::Merge, Holder::Writer},
                                           HolderCase{"SortReader", Op::Sort, Holder::Reader},
                                           HolderCase{"DeDupeReader", Op::DeDupe, Holder::Reader},
                                           HolderCase{"MergeReader", Op::Merge, Holder::Reader}),
                         HolderName);

// The environment of the programs a run starts, set for the scope: no change
// watch, and another program that overwrites the first byte right before
// the exchange and puts the times back.
std::vector<std::pair<std::string, std::string>> NoWatchVariables(const std::string& tag,
                                                                  const std::string& record) {
    return {{"QUIPMILL_TEST_NO_WATCH", "1"},           {"QUIPMILL_TEST_WRITER_FILE", tag},
            {"QUIPMILL_TEST_WRITER_MOMENT", "rename"}, {"QUIPMILL_TEST_WRITER_KIND", "keeptime"},
            {"QUIPMILL_TEST_WRITER_AT", "0"},          {"QUIPMILL_TEST_WRITER_RECORD", record}};
}

class NoWatch : public OpenFiles, public ::testing::WithParamInterface<Op> {};

TEST_P(NoWatch, AChangeKeepingSizeAndTimesIsSeenByTheContent) {
    const Op op = GetParam();
    const std::string record = root.file("record");
    Outcome out;
    {
        HoldingProgram reader(tag, Holder::Reader);
        ASSERT_TRUE(reader.holds());
        const ShimEnvironment env(OTHER_WRITER_PRELOAD, NoWatchVariables(tag, record));
        out = RunOperation(op, root, folder);
    }
    ASSERT_TRUE(PathExists(record)) << "the other program never wrote";
    const std::string theirs = ReadBytes(record);
    ASSERT_EQ(theirs.size(), original.size());
    ASSERT_EQ(theirs[0], 'K');
    EXPECT_EQ(out.boxes, std::vector<std::string>{"Quipmill for Windows: The tagline file " + tag +
                                                  " was changed by another program during the "
                                                  "operation; it was left as that program saved "
                                                  "it."})
        << out.stderrText;
    if (op != Op::Merge) {
        EXPECT_EQ(out.status, 1) << out.stderrText;
    }
    EXPECT_TRUE(ReadBytes(tag) == theirs) << "the other program's change is lost";
    EXPECT_EQ(Leftovers(folder), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(Operations, NoWatch, ::testing::Values(Op::Sort, Op::DeDupe, Op::Merge),
                         [](const ::testing::TestParamInfo<Op>& info) {
                             return std::string(info.param == Op::Sort     ? "Sort"
                                                : info.param == Op::DeDupe ? "DeDupe"
                                                                           : "Merge");
                         });

}  // namespace
