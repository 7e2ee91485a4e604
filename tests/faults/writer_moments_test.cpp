// SPDX-License-Identifier: GPL-3.0-or-later
// Another program writes the tagline file at one chosen moment of a real
// `quipmill /S`, `/D` or merge (the main window of merge_driver): at the load,
// at the flush before the version check, at the rename that puts the new file
// in place, or while the merge opens a picked file. It appends one line (>>),
// saves in place (the same file emptied and written again, 100 lines fewer and
// one line more), saves by a rename, or changes a byte in place and puts the
// size and the times back. The shim of tests/support/other_writer_preload.cpp
// holds the program at the moment while a process of its own writes.
//
// Each cell first runs once without writing to count the times its moment
// comes in that operation, then aims at every one of them, on files of
// several sizes. After every run:
// - every line the other program saved is in the tagline file, or the run
//   said the file was changed by another program (for /S and /D with status
//   1) and that program's file stands byte for byte at the tagline file's
//   name or under a name the box gives;
// - every line of the tagline file as it was that the other program kept is
//   on disk, in the tagline file or the backup;
// - the tagline file holds no NUL byte; a merge that says it merged holds
//   the picked files' lines;
// - no temporary file is left.

#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <sstream>

#include "faults.h"
#include "merge_window.h"
#include "shim_environment.h"

namespace {

using namespace faults;

enum class Op { Sort, DeDupe, Merge };
enum class Moment { Load, Check, Rename, Merge };
enum class Kind { Append, InPlace, ByRename, KeepTime };

struct Cell {
    Op op;
    Moment moment;
    Kind kind;
};

const char* OpName(Op op) {
    return op == Op::Sort ? "Sort" : op == Op::DeDupe ? "DeDupe" : "Merge";
}
const char* MomentName(Moment m) {
    switch (m) {
        case Moment::Load:
            return "AtTheLoad";
        case Moment::Check:
            return "AtTheCheck";
        case Moment::Rename:
            return "AtTheRename";
        case Moment::Merge:
            return "AtAPickedFile";
    }
    return "";
}
const char* KindName(Kind k) {
    switch (k) {
        case Kind::Append:
            return "Append";
        case Kind::InPlace:
            return "SaveInPlace";
        case Kind::ByRename:
            return "SaveByRename";
        case Kind::KeepTime:
            return "SizeAndTimeKept";
    }
    return "";
}
// The shim's words for them.
const char* MomentWord(Moment m) {
    return m == Moment::Load     ? "load"
           : m == Moment::Check  ? "check"
           : m == Moment::Rename ? "rename"
                                 : "merge";
}
const char* KindWord(Kind k) {
    return k == Kind::Append     ? "append"
           : k == Kind::InPlace  ? "inplace"
           : k == Kind::ByRename ? "rename"
                                 : "keeptime";
}

std::string CellName(const Cell& c) {
    return std::string(OpName(c.op)) + "_" + MomentName(c.moment) + "_" + KindName(c.kind);
}

void PrintTo(const Cell& c, std::ostream* os) {
    *os << CellName(c);
}

std::vector<Cell> AllCells() {
    std::vector<Cell> cells;
    for (Op op : {Op::Sort, Op::DeDupe, Op::Merge}) {
        for (Moment m : {Moment::Load, Moment::Check, Moment::Rename, Moment::Merge}) {
            if (m == Moment::Merge && op != Op::Merge) {
                continue;
            }
            for (Kind k : {Kind::Append, Kind::InPlace, Kind::ByRename, Kind::KeepTime}) {
                cells.push_back({op, m, k});
            }
        }
    }
    return cells;
}

// The sizes of the tagline file each time of a moment is aimed at.
constexpr int kSizes[] = {2000, 3000, 5000, 8000, 12000, 20000};
constexpr char kPicked[] = ".pick";

bool Sanitized() {
    const char* value = std::getenv("QUIPMILL_SANITIZED");
    return value != nullptr && *value != '\0' && std::string(value) != "0";
}

// The lines both texts hold, as often as the one that holds them less.
LineCounts Common(const LineCounts& a, const LineCounts& b) {
    LineCounts both;
    for (const auto& [line, n] : a) {
        auto it = b.find(line);
        if (it != b.end()) {
            both[line] = std::min(n, it->second);
        }
    }
    return both;
}

// The existing files a box names, besides the tagline file.
std::vector<std::string> NamedFiles(const std::vector<std::string>& boxes, const std::string& tag) {
    std::vector<std::string> named;
    for (const std::string& box : boxes) {
        std::istringstream words(box);
        std::string word;
        while (words >> word) {
            while (!word.empty() &&
                   std::string(".,;:)\"'").find(word.back()) != std::string::npos) {
                word.pop_back();
            }
            if (!word.empty() && word.front() == '/' && word != tag && PathExists(word)) {
                named.push_back(word);
            }
        }
    }
    return named;
}

// How one aimed run ended.
struct Tally {
    int runs = 0;
    int inResult = 0;  // sound, the other program's lines in the result
    int reported = 0;  // sound, the change reported and that program's file kept
    int failed = 0;    // anything wrong
};

// One program folder for the cell; each run gets a data folder of its own.
class WriterMoments : public ::testing::TestWithParam<Cell> {
protected:
    void SetUp() override {
        ::mkdir(root.file("prog").c_str(), 0755);
        ::mkdir(root.file("run").c_str(), 0700);
        InstallProgram(root.file("prog"));
    }

    // The folder of run n, every link resolved: the shim knows the tagline
    // file by the name the program resolves it to.
    std::string data(int n) const {
        return std::filesystem::canonical(root.path()).string() + "/data" + std::to_string(n);
    }

    struct Run {
        Outcome out;
        bool fired = false;
        std::string theirs;  // the file as the other program saved it
        std::string failedWriter;
    };

    // One run of the cell's operation on data folder number n, the other
    // program writing the at-th time the moment comes (never, for -1).
    Run run(int n, int at, const std::string& original) {
        const Cell c = GetParam();
        const std::string prog = root.file("prog");
        const std::string folder = data(n);
        ::mkdir(folder.c_str(), 0755);
        const std::string tag = folder + "/tags.tag";
        const std::string bak = folder + "/tags.bak";
        WriteIni(prog, tag, bak);
        WriteBytes(tag, original);
        WriteBytes(bak, "");
        WriteBytes(folder + "/a" + kPicked, Taglines(40, 11, false, "\r\n", 'P'));
        WriteBytes(folder + "/b" + kPicked, Taglines(40, 12, false, "\r\n", 'R'));
        const std::string record = root.file("record" + std::to_string(n));
        char line[64];
        std::snprintf(line, sizeof line, "W%06d from another program", n);
        const std::string errPath = root.file("stderr.txt");

        Run r;
        {
            const ShimEnvironment env(OTHER_WRITER_PRELOAD,
                                      {{"QUIPMILL_TEST_WRITER_FILE", tag},
                                       {"QUIPMILL_TEST_WRITER_MOMENT", MomentWord(c.moment)},
                                       {"QUIPMILL_TEST_WRITER_KIND", KindWord(c.kind)},
                                       {"QUIPMILL_TEST_WRITER_AT", std::to_string(at)},
                                       {"QUIPMILL_TEST_WRITER_LINE", line},
                                       {"QUIPMILL_TEST_WRITER_RECORD", record},
                                       {"QUIPMILL_TEST_WRITER_PICKED", kPicked}});
            if (c.op == Op::Merge) {
                MergeWindow w(prog, root.file("run"), errPath, {}, std::chrono::seconds(60));
                w.start({folder + "/a" + kPicked, folder + "/b" + kPicked});
                r.out.boxes = w.finish();
                r.out.status = w.stop(0);
                r.out.stderrText = ReadBytes(errPath);
            } else {
                const pid_t pid =
                    StartProgram(prog, c.op == Op::Sort ? "/S" : "/D", errPath, root.file("run"));
                r.out = FinishProgram(pid, errPath, std::chrono::seconds(60));
            }
        }
        r.fired = PathExists(record);
        r.theirs = r.fired ? ReadBytes(record) : std::string();
        r.failedWriter = PathExists(record + ".failed") ? ReadBytes(record + ".failed") : "";
        return r;
    }

    // The times the cell's moment comes in one run of its operation.
    int times(const std::string& original) {
        const Run r = run(0, -1, original);
        EXPECT_EQ(r.out.status, 0)
            << "the run without another program failed: " << r.out.stderrText;
        return r.fired ? std::atoi(r.theirs.c_str()) : 0;
    }

    // Checks one aimed run; gives what it found wrong, "" when nothing.
    std::string check(int n, const Run& r, const std::string& original, Tally& tally) {
        const Cell c = GetParam();
        const std::string folder = data(n);
        const std::string tag = folder + "/tags.tag";
        const std::string bak = folder + "/tags.bak";
        std::vector<std::string> wrong;
        if (!r.fired) {
            wrong.push_back("the moment never came");
        }
        if (!r.failedWriter.empty()) {
            wrong.push_back(r.failedWriter);
        }
        const std::string now = PathExists(tag) ? ReadBytes(tag) : std::string();
        const LineCounts theirs = Counts(r.theirs);
        bool said = false;
        for (const std::string& box : r.out.boxes) {
            said = said || box.find("was changed by another program") != std::string::npos ||
                   box.find("for writing in another program") != std::string::npos ||
                   box.find("opened for writing by another program") != std::string::npos;
        }
        const bool reported = said && (c.op == Op::Merge || r.out.status == 1);
        const std::vector<std::string> named = NamedFiles(r.out.boxes, tag);
        bool kept = r.fired && now == r.theirs;
        for (const std::string& name : named) {
            kept = kept || ReadBytes(name) == r.theirs;
        }
        const bool inResult = r.fired && Holds(Counts(now), theirs);
        if (r.fired && !(reported && kept) && !inResult) {
            wrong.push_back(reported ? "reported, but the other program's file was not kept"
                                     : "the other program's lines are lost, and nothing said so");
        }
        // What the other program left of the file as it was.
        const LineCounts want = Common(Counts(original), theirs);
        bool onDisk = Holds(Counts(now), want) || Holds(Counts(ReadBytes(bak)), want);
        for (const std::string& name : named) {
            onDisk = onDisk || Holds(Counts(ReadBytes(name)), want);
        }
        if (!onDisk) {
            wrong.push_back("lines of the file as it was are lost");
        }
        if (now.find('\0') != std::string::npos) {
            wrong.push_back("NUL bytes in the tagline file");
        }
        bool merged = false;
        for (const std::string& box : r.out.boxes) {
            merged = merged || box.find("Have Been Merged") != std::string::npos;
        }
        if (merged && !Holds(Counts(now), Plus(Counts(ReadBytes(folder + "/a" + kPicked)),
                                               Counts(ReadBytes(folder + "/b" + kPicked))))) {
            wrong.push_back("said merged, but the picked lines are not all in the tagline file");
        }
        std::vector<std::string> left = Leftovers(folder);
        for (const std::string& name : Leftovers(root.file("prog"))) {
            left.push_back(name);
        }
        std::erase_if(left, [&named, &folder](const std::string& name) {
            return std::find(named.begin(), named.end(), folder + "/" + name) != named.end();
        });
        for (const std::string& name : left) {
            wrong.push_back("left behind: " + name);
        }
        ++tally.runs;
        if (wrong.empty()) {
            ++(reported && kept ? tally.reported : tally.inResult);
            return {};
        }
        ++tally.failed;
        std::string text;
        for (const std::string& w : wrong) {
            text += (text.empty() ? "" : "; ") + w;
        }
        std::string boxes;
        for (const std::string& box : r.out.boxes) {
            boxes += "\n  box: " + box;
        }
        return text + " (status " + std::to_string(r.out.status) + ")" + boxes;
    }

    // A run's files go once it is checked; the program's own leftovers too,
    // so that the next run starts clean.
    void tidy(int n) {
        std::error_code ec;
        std::filesystem::remove_all(data(n), ec);
        std::filesystem::remove(root.file("prog/Quipmill.$$$"), ec);
    }

    TempDir root;
};

TEST_P(WriterMoments, EveryLineIsInTheResultOrReportedAndKept) {
    const Cell c = GetParam();
    const int count = times(Taglines(kSizes[0], 1, false));
    tidy(0);
    // Only a merge that appends in place has no rename; every other moment
    // comes in every operation, and not seeing it means the shim lost its aim.
    if (count == 0 && c.op == Op::Merge && c.moment == Moment::Rename) {
        GTEST_SKIP() << "the merge renames nothing over the tagline file: it appends in place";
    }
    ASSERT_GT(count, 0) << "the moment never came in a run without another program";
    Tally tally;
    int n = 1;
    const int sizes = Sanitized() ? 1 : static_cast<int>(std::size(kSizes));
    for (int at = 0; at < count; ++at) {
        for (int s = 0; s < sizes; ++s, ++n) {
            const std::string original =
                Taglines(kSizes[s], static_cast<unsigned>(n), false, "\r\n", 'Q');
            const Run r = run(n, at, original);
            const std::string wrong = check(n, r, original, tally);
            EXPECT_EQ(wrong, "") << "time " << at << " of the moment, " << kSizes[s] << " lines";
            tidy(n);
        }
    }
    std::cout << CellName(c) << ": the moment comes " << count << " time(s); " << tally.runs
              << " aimed runs: " << tally.inResult << " in the result, " << tally.reported
              << " reported and kept, " << tally.failed << " failed" << std::endl;
}

INSTANTIATE_TEST_SUITE_P(Aimed, WriterMoments, ::testing::ValuesIn(AllCells()),
                         [](const ::testing::TestParamInfo<Cell>& info) {
                             return CellName(info.param);
                         });

}  // namespace
