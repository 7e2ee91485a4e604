// SPDX-License-Identifier: GPL-3.0-or-later
// Two programs at once on the same program folder and tagline file: each
// round both start an operation (a sort by /S, a de-dupe by /D, or a merge by
// the real main window of a helper program) a random moment apart. An
// operation that meets the other's hold fails with I/O error 32, one that
// finds the file moved away fails with its own error, and after every round
// no line is lost or gained, the tagline file is whole, the backup is the
// file as it stood before the last operation that did its work, no temporary
// file is left, and no temporary file was ever open in two places at once.
//
// The tagline file holds no duplicates, so a de-dupe drops nothing and the
// lines must survive exactly; every merge adds lines of its own.

#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>

#include "faults.h"
#include "folder_watch.h"
#include "merge_window.h"

namespace {

using namespace faults;

enum class Op { Sort, DeDupe, Merge };

struct Pairing {
    const char* name;
    Op a;
    Op b;
};

void PrintTo(const Pairing& p, std::ostream* os) {
    *os << p.name;
}

constexpr int kRounds = 200;

// Watches folders for the openings and closings of the temporary files: the
// most places any of them was open in at once.
class TemporaryWatch {
public:
    explicit TemporaryWatch(const std::vector<std::string>& folders)
        : m_watch(folders, IN_OPEN | IN_CLOSE | IN_MOVED_FROM | IN_DELETE) {}

    // Takes in the events so far.
    void drain() {
        m_watch.drain([this](const std::string& name, std::uint32_t mask) {
            if (name.size() < 4 || name.compare(name.size() - 4, 4, ".$$$") != 0) {
                return;
            }
            // A file renamed or deleted while open is closed under another
            // name, or under none: it is no longer the temporary file.
            int& open = m_open[name];
            if (mask & IN_OPEN) {
                mostAtOnce = std::max(mostAtOnce, ++open);
            } else if (mask & (IN_MOVED_FROM | IN_DELETE)) {
                open = 0;
            } else {
                open = std::max(open - 1, 0);
            }
        });
        overflowed = m_watch.overflowed();
    }
    bool allClosed() const {
        return std::all_of(m_open.begin(), m_open.end(),
                           [](const auto& e) { return e.second == 0; });
    }

    int mostAtOnce = 0;
    bool overflowed = false;

private:
    FolderWatch m_watch;
    std::map<std::string, int> m_open;
};

enum class Result { Done, Locked, MovedAway, Unexpected };

class TwoPrograms : public ::testing::TestWithParam<Pairing> {};

TEST_P(TwoPrograms, NoLineLostNoHalfFileNoSharedTemporaryFile) {
    const Pairing pairing = GetParam();
    TempDir root;
    const std::string prog = root.file("prog");
    const std::string data = root.file("data");
    const std::string picks = root.file("picks");
    for (const std::string& folder : {prog, data, picks}) {
        ::mkdir(folder.c_str(), 0755);
    }
    const std::string runtime = root.file("run");
    ::mkdir(runtime.c_str(), 0700);
    const std::string tag = data + "/tags.tag";
    const std::string bak = data + "/tags.bak";
    InstallProgram(prog);
    WriteIni(prog, tag, bak);
    const std::string original = Taglines(2000, 5, false);
    WriteBytes(tag, original);
    WriteBytes(bak, "");

    // One run alone: how long a run of the program takes here, to spread the starts over.
    const auto began = std::chrono::steady_clock::now();
    ASSERT_EQ(FinishProgram(StartProgram(prog, "/S", root.file("solo.txt"), runtime),
                            root.file("solo.txt"))
                  .status,
              0);
    const auto runTime = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - began);

    std::unique_ptr<MergeWindow> drivers[2];
    // The sides take turns at the pairing's two operations.
    for (int side = 0; side < 2; ++side) {
        if (pairing.a == Op::Merge || pairing.b == Op::Merge) {
            drivers[side] = std::make_unique<MergeWindow>(prog, runtime);
            ASSERT_EQ(drivers[side]->startBoxes, std::vector<std::string>());
        }
    }
    TemporaryWatch watch({prog, data});

    const std::string locked = "Quipmill for Windows: I/O error 32.";
    const std::string movedAway = "Quipmill for Windows: Cannot open file " + tag + ".";
    const std::string merged = "Information: 1 File(s) Have Been Merged Into Your Defautlt TagFile";
    long startupFoundAway = 0;
    auto classify = [&](Op op, int status, std::vector<std::string> boxes) {
        if (op != Op::Merge) {
            // Start-up may find the file away at the backup's name, or the backup deleted.
            startupFoundAway += std::erase_if(boxes, [](const std::string& b) {
                return b == "Warning: Tagline File Specified In QUIPMILL.INI Can Not Be Found!" ||
                       b == "Warning: Backup File Specified In QUIPMILL.INI Does Not Exist!  "
                            "Creating...";
            });
            if (status == 0 && boxes.empty()) {
                return Result::Done;
            }
            if (status != 1) {
                return Result::Unexpected;
            }
        } else if (boxes == std::vector<std::string>{merged}) {
            return Result::Done;
        }
        if (boxes == std::vector<std::string>{locked}) {
            return Result::Locked;
        }
        if (boxes == std::vector<std::string>{movedAway}) {
            return Result::MovedAway;
        }
        return Result::Unexpected;
    };

    std::mt19937 rng(static_cast<unsigned>(pairing.a) * 3 + static_cast<unsigned>(pairing.b));
    LineCounts expected = Counts(original);
    int tally[4] = {};
    int nextNumber = 0;
    for (int round = 0; round < kRounds; ++round) {
        const Op ops[2] = {round % 2 == 0 ? pairing.a : pairing.b,
                           round % 2 == 0 ? pairing.b : pairing.a};
        const LineCounts before = Counts(ReadBytes(tag));
        const std::string backupBefore = ReadBytes(bak);
        std::string pickText[2];
        std::string pickPath[2];
        for (int side = 0; side < 2; ++side) {
            if (ops[side] == Op::Merge) {
                pickText[side] = Taglines(3, static_cast<unsigned>(round * 2 + side), false, "\r\n",
                                          'M', nextNumber);
                nextNumber += 3;
                pickPath[side] =
                    picks + "/r" + std::to_string(round) + "s" + std::to_string(side) + ".tag";
                WriteBytes(pickPath[side], pickText[side]);
            }
        }

        // The programs' start-up takes most of a run: their operations meet when
        // the second starts a little after the first; a merge starts at once.
        const bool bothPrograms = ops[0] != Op::Merge && ops[1] != Op::Merge;
        const bool bothMerges = ops[0] == Op::Merge && ops[1] == Op::Merge;
        const long long spread = bothMerges     ? 2000
                                 : bothPrograms ? runTime.count() / 4
                                                : runTime.count();
        const auto gap = std::chrono::microseconds(
            std::uniform_int_distribution<long long>(0, std::max(spread, 1LL))(rng));
        // Programs first, merges after them.
        int order[2] = {0, 1};
        if (ops[0] == Op::Merge && ops[1] != Op::Merge) {
            std::swap(order[0], order[1]);
        }
        pid_t pids[2] = {-1, -1};
        std::string errs[2];
        for (int i = 0; i < 2; ++i) {
            const int side = order[i];
            if (i == 1) {
                std::this_thread::sleep_for(gap);
            }
            if (ops[side] == Op::Merge) {
                drivers[side]->start({pickPath[side]});
            } else {
                errs[side] = root.file("stderr" + std::to_string(side) + ".txt");
                pids[side] =
                    StartProgram(prog, ops[side] == Op::Sort ? "/S" : "/D", errs[side], runtime);
            }
        }
        Result results[2];
        std::string said[2];
        for (int side = 0; side < 2; ++side) {
            if (ops[side] == Op::Merge) {
                const std::vector<std::string> boxes = drivers[side]->finish();
                results[side] = classify(Op::Merge, 0, boxes);
                for (const std::string& b : boxes) {
                    said[side] += b + "\n";
                }
            } else {
                const Outcome o = FinishProgram(pids[side], errs[side]);
                results[side] = classify(ops[side], o.status, o.boxes);
                said[side] = "status " + std::to_string(o.status) + "\n" + o.stderrText;
            }
            ++tally[static_cast<int>(results[side])];
            EXPECT_TRUE(results[side] != Result::Unexpected)
                << "round " << round << ", side " << side << ":\n"
                << said[side];
        }

        // After both: every line there exactly as often as it should be.
        std::vector<LineCounts> backups = {before};
        for (int side = 0; side < 2; ++side) {
            if (ops[side] == Op::Merge && results[side] == Result::Done) {
                const LineCounts added = Counts(pickText[side]);
                backups.push_back(Plus(before, added));
                expected = Plus(expected, added);
            }
        }
        ASSERT_TRUE(PathExists(tag)) << "round " << round << ": no tagline file";
        const std::string now = ReadBytes(tag);
        ASSERT_TRUE(Counts(now) == expected) << "round " << round << ": lines lost, gained or cut";
        ASSERT_TRUE(now.size() >= 2 && now.compare(now.size() - 2, 2, "\r\n") == 0);
        if (results[0] == Result::Done || results[1] == Result::Done) {
            const LineCounts backup = Counts(ReadBytes(bak));
            EXPECT_TRUE(std::find(backups.begin(), backups.end(), backup) != backups.end())
                << "round " << round << ": the backup is not the file as it stood before";
        } else {
            EXPECT_TRUE(ReadBytes(bak) == backupBefore)
                << "round " << round << ": a failure changed the backup";
        }
        EXPECT_TRUE(Leftovers(prog).empty() && Leftovers(data).empty()) << "round " << round;
        watch.drain();
        EXPECT_TRUE(watch.allClosed()) << "round " << round;
    }
    EXPECT_LE(watch.mostAtOnce, 1) << "a temporary file was open in two places at once";
    std::printf(
        "%s: %d rounds, %d operations done, %d met the other's hold, %d found the file away "
        "(%ld start-ups found a file away and went on); temporary files open at most %d at "
        "once%s\n",
        pairing.name, kRounds, tally[0], tally[1], tally[2], startupFoundAway, watch.mostAtOnce,
        watch.overflowed ? " (watch overflowed)" : "");
}

INSTANTIATE_TEST_SUITE_P(Pairings, TwoPrograms,
                         ::testing::Values(Pairing{"SortSort", Op::Sort, Op::Sort},
                                           Pairing{"SortDedupe", Op::Sort, Op::DeDupe},
                                           Pairing{"DedupeDedupe", Op::DeDupe, Op::DeDupe},
                                           Pairing{"MergeSort", Op::Merge, Op::Sort},
                                           Pairing{"MergeDedupe", Op::Merge, Op::DeDupe},
                                           Pairing{"MergeMerge", Op::Merge, Op::Merge}),
                         [](const ::testing::TestParamInfo<Pairing>& info) {
                             return info.param.name;
                         });

}  // namespace
