// SPDX-License-Identifier: GPL-3.0-or-later
// The program ended from outside at moments spread over an operation: /S, /D
// and a merge through the main window, each stopped by SIGKILL, SIGTERM,
// SIGINT and SIGHUP. Whatever the moment, the tagline file's name stands for a
// whole file (the old one, or the one the operation made), every line of the
// old file is still on disk, and the next run succeeds and clears away what
// the stopped one left.

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>

#include "../faults/faults.h"
#include "merge_window.h"
#include "program_run.h"
#include "shim_environment.h"

namespace {

using faults::Taglines;

bool Sanitized() {
    const char* value = std::getenv("QUIPMILL_SANITIZED");
    return value != nullptr && *value != '\0' && std::string(value) != "0";
}

// The moments of one case; fewer under the sanitizers, whose runs are slow.
int Moments() {
    return Sanitized() ? 10 : 50;
}

struct KillCase {
    const char* name;
    int signal;
};

void PrintTo(const KillCase& c, std::ostream* os) {
    *os << c.name;
}

const KillCase kSignals[] = {
    {"SIGKILL", SIGKILL}, {"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};

// A run ended by SIGKILL, or one that was done before the signal came. The
// other signals also let the operation finish, the run ending with status 1.
bool StatusFits(int status, int signal) {
    return status == 0 || status == 128 + signal || (signal != SIGKILL && status == 1);
}

// Names a stopped run may leave beside the tagline file or in the program
// folder: the sort's and the merge's new files, the de-dupe's file.
std::vector<std::string> Leftovers(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".quipmill-") != std::string::npos || name == "Quipmill.$$$") {
            found.push_back(name);
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

// The merge's new file beside tags.tag (not the backup copy's beside tags.bak).
bool MergedFileBeside(const std::string& folder) {
    for (const std::string& name : Leftovers(folder)) {
        if (name.starts_with(".tags.tag.quipmill-") && name.ends_with(".tmp")) {
            return true;
        }
    }
    return false;
}

// The lines of a text in byte order: two texts with the same lines, each as
// often, in any order give the same list.
std::vector<std::string> SortedLines(const std::string& text) {
    std::vector<std::string> lines = faults::Lines(text);
    std::sort(lines.begin(), lines.end());
    return lines;
}

bool TwoNamesOfOneFile(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// The files of a round, made anew, leftovers of the round before removed.
void FreshFiles(const std::string& folder, const std::string& tag, const std::string& bak,
                const std::string& text) {
    for (const std::string& name : Leftovers(folder)) {
        std::filesystem::remove(folder + "/" + name);
    }
    std::filesystem::remove(tag);
    std::filesystem::remove(bak);
    WriteBytes(tag, text);
    WriteBytes(bak, "");
}

// Round r of n: a moment somewhere in the r-th of n equal slices of a run.
std::chrono::microseconds Moment(int round, int rounds, std::chrono::microseconds full,
                                 std::mt19937& rng) {
    const double at = (round + std::uniform_real_distribution<double>(0, 1)(rng)) / rounds;
    return std::chrono::microseconds(static_cast<long long>(at * full.count()));
}

std::chrono::microseconds Since(std::chrono::steady_clock::time_point begun) {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 begun);
}

// ---- /S and /D ------------------------------------------------------------

struct ProgramCase {
    const char* name;
    const char* parameter;
    int signal;
};

void PrintTo(const ProgramCase& c, std::ostream* os) {
    *os << c.name;
}

class KilledProgram : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(KilledProgram, NameStandsForAWholeFileAndNoLineIsLost) {
    const ProgramCase c = GetParam();
    const bool dedupe = std::string(c.parameter) == "/D";
    // Every tenth line comes again further on: the de-dupe drops those.
    const std::string original = Taglines(200000, 7, true);
    ProgramFolder p;
    p.inChild = DefaultSignals;
    const std::string folder = p.dir.path();
    const std::string tag = p.file("tags.tag");
    const std::string bak = p.file("tags.bak");
    p.ini(tag, bak);

    // One run to its end gives the finished file and the time a run takes.
    FreshFiles(folder, tag, bak, original);
    const auto begun = std::chrono::steady_clock::now();
    ASSERT_EQ(p.run({c.parameter}).status, 0);
    const auto full = Since(begun);
    const std::string finished = ReadBytes(tag);
    ASSERT_NE(finished, original);
    // A de-dupe sorts first: the sorted file is a whole file on the way.
    FreshFiles(folder, tag, bak, original);
    ASSERT_EQ(p.run({"/S"}).status, 0);
    const std::string sorted = ReadBytes(tag);
    ASSERT_EQ(sorted == finished, !dedupe);

    std::mt19937 rng(static_cast<unsigned>(c.signal) * 31 + (dedupe ? 1 : 0));
    const int rounds = Moments();
    int left[3] = {};  // the old file, the sorted file of a de-dupe, the finished file
    int lost = 0;
    std::map<int, int> statuses;
    for (int round = 0; round < rounds; ++round) {
        FreshFiles(folder, tag, bak, original);
        const pid_t pid = p.start({c.parameter});
        std::this_thread::sleep_for(Moment(round, rounds, full, rng));
        ::kill(pid, c.signal);
        const int status = WaitForChild(pid, std::chrono::seconds(120));
        ++statuses[status];
        EXPECT_TRUE(StatusFits(status, c.signal)) << "round " << round << ": status " << status;

        ASSERT_TRUE(PathExists(tag)) << "round " << round << ": no tagline file";
        const std::string now = ReadBytes(tag);
        const int state = now == original ? 0 : now == finished ? 2 : now == sorted ? 1 : -1;
        ASSERT_NE(state, -1) << "round " << round << ": the tagline file is half a file";
        ++left[state];
        // The backup is a file of its own, never a second name of the tagline file.
        EXPECT_FALSE(TwoNamesOfOneFile(tag, bak)) << "round " << round;
        const bool backupThere = PathExists(bak);
        const std::string backup = backupThere ? ReadBytes(bak) : std::string();
        // The old file whole in the tagline file or the backup: no line of it is lost.
        if (now != original && backup != original) {
            ++lost;
        }
        if (state == 0) {
            // Stopped before its file took the name: the backup is the old
            // (empty) one, which stands until the new one is whole, or made.
            EXPECT_TRUE(backupThere) << "round " << round << ": no backup";
            EXPECT_TRUE(backup.empty() || backup == original)
                << "round " << round << ": the backup is half a file";
        } else {
            EXPECT_EQ(backup == original, true) << "round " << round << ": the backup is not the "
                                                << "file as the run found it";
        }

        // The next run finishes the work and leaves nothing of the stopped one.
        const RunResult next = p.run({c.parameter});
        EXPECT_EQ(next.status, 0) << "round " << round << ", the next run:\n" << next.stderrText;
        EXPECT_TRUE(ReadBytes(tag) == finished) << "round " << round << ": the next run";
        EXPECT_TRUE(ReadBytes(bak) == now)
            << "round " << round << ": the next run's backup is not the file it found";
        EXPECT_EQ(Leftovers(folder), std::vector<std::string>()) << "round " << round;
    }
    EXPECT_EQ(lost, 0);
    std::string statusText;
    for (const auto& [status, n] : statuses) {
        // Appended, not " " + a temporary: GCC 12 warns of that falsely at -O3 (-Wrestrict).
        statusText.append(" ").append(std::to_string(n)).append("x").append(std::to_string(status));
    }
    std::printf(
        "%s: %d runs stopped by %s over %lld us: %d left the old file, %d the sorted file, %d "
        "the finished file; statuses%s; rounds with lines lost: %d\n",
        c.parameter, rounds, c.name + 2, static_cast<long long>(full.count()), left[0], left[1],
        left[2], statusText.c_str(), lost);
}

INSTANTIATE_TEST_SUITE_P(
    SortAndDeDupe, KilledProgram,
    ::testing::Values(ProgramCase{"S_SIGKILL", "/S", SIGKILL},
                      ProgramCase{"S_SIGTERM", "/S", SIGTERM},
                      ProgramCase{"S_SIGINT", "/S", SIGINT}, ProgramCase{"S_SIGHUP", "/S", SIGHUP},
                      ProgramCase{"D_SIGKILL", "/D", SIGKILL},
                      ProgramCase{"D_SIGTERM", "/D", SIGTERM},
                      ProgramCase{"D_SIGINT", "/D", SIGINT}, ProgramCase{"D_SIGHUP", "/D", SIGHUP}),
    [](const ::testing::TestParamInfo<ProgramCase>& info) { return info.param.name; });

// ---- a sort stopped between its backup and its file -----------------------

// A sort stopped after making the backup leaves the backup, a file of its own,
// beside the old tagline file. What the user does next with the tagline file
// (saved anew, or a line added in place) leaves that backup alone, and the
// sort after it gives what it gives after a sort that was never stopped: the
// backup is the file as that next sort found it, the tagline file its lines
// sorted.
struct ChainCase {
    const char* name;
    bool inPlace;
};

void PrintTo(const ChainCase& c, std::ostream* os) {
    *os << c.name;
}

class SortStoppedAfterItsBackup : public ::testing::TestWithParam<ChainCase> {};

TEST_P(SortStoppedAfterItsBackup, TheNextSortBacksUpTheFileTheUserLeft) {
    const ChainCase c = GetParam();
    const std::string original = Taglines(200000, 5, false);
    const std::string line = "A new tagline, just saved.\r\n";
    ProgramFolder p;
    p.inChild = DefaultSignals;
    const std::string folder = p.dir.path();
    const std::string tag = p.file("tags.tag");
    const std::string bak = p.file("tags.bak");
    p.ini(tag, bak);

    // Stopped with the backup made beside the old tagline file: the shim
    // holds the sort as it flushes its sorted file, before that file takes
    // the name.
    FreshFiles(folder, tag, bak, original);
    const pid_t pid = StartHeld(tag, "check", 0, [&p] { return p.start({"/S"}); });
    int ended = 0;
    ASSERT_TRUE(WaitUntilHeld(pid, std::chrono::seconds(120), &ended))
        << "the sort ended (status " << ended << ") before its sorted file was flushed";
    ::kill(pid, SIGKILL);
    WaitForChild(pid, std::chrono::seconds(60));
    ASSERT_TRUE(ReadBytes(bak) == original && ReadBytes(tag) == original)
        << "the sort was not stopped between its backup and its file";

    std::string saved;
    if (c.inPlace) {
        saved = original + line;
        std::FILE* f = std::fopen(tag.c_str(), "ab");
        ASSERT_NE(f, nullptr);
        std::fwrite(line.data(), 1, line.size(), f);
        std::fclose(f);
    } else {
        // Another file saved anew, with more than half as many lines (fewer
        // would have the sort refuse to replace the backup).
        saved = Taglines(150000, 7, false) + line;
        std::filesystem::remove(tag);
        WriteBytes(tag, saved);
    }
    // The backup is a file of its own: what the user does to the tagline file
    // leaves it as the stopped sort made it.
    ASSERT_TRUE(ReadBytes(bak) == original);
    ASSERT_FALSE(TwoNamesOfOneFile(tag, bak));

    const RunResult next = p.run({"/S"});
    EXPECT_EQ(next.status, 0) << next.stderrText;
    EXPECT_TRUE(ReadBytes(bak) == saved) << "the backup is not the file the sort found";
    EXPECT_FALSE(TwoNamesOfOneFile(tag, bak));
    const std::string now = ReadBytes(tag);
    EXPECT_TRUE(SortedLines(now) == SortedLines(saved)) << "lines lost or gained";
    EXPECT_EQ(Leftovers(folder), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(ThenTheUserSaves, SortStoppedAfterItsBackup,
                         ::testing::Values(ChainCase{"SavedAnew", false},
                                           ChainCase{"LineAddedInPlace", true}),
                         [](const ::testing::TestParamInfo<ChainCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- the merge --------------------------------------------------------------

class KilledMerge : public ::testing::TestWithParam<KillCase> {};

// The merge builds its file beside the tagline file and puts it in place in
// one step: whatever the moment of the stop, the tagline file is the old file
// or the whole merge, and the next operation has nothing to cut.
TEST_P(KilledMerge, TaglineFileIsTheOldOneOrTheWholeMerge) {
    const KillCase c = GetParam();
    const std::string original = Taglines(200000, 3, false);
    ProgramFolder p;
    p.inChild = DefaultSignals;
    const std::string folder = p.dir.path();
    const std::string tag = p.file("tags.tag");
    const std::string bak = p.file("tags.bak");
    p.ini(tag, bak);
    std::vector<std::string> picks;
    std::vector<std::string> pickPaths;
    // Picked files big enough that some stops fall inside their appending.
    for (int i = 0; i < 3; ++i) {
        picks.push_back(Taglines(60000, 20 + static_cast<unsigned>(i), false, "\r\n",
                                 static_cast<char>('M' + i)));
        pickPaths.push_back(p.file("pick" + std::to_string(i) + ".tag"));
        WriteBytes(pickPaths.back(), picks.back());
    }
    const std::string more = Taglines(3, 99, false, "\r\n", 'X');
    const std::string morePath = p.file("more.tag");
    WriteBytes(morePath, more);
    const std::string merged = "Information: " + std::to_string(picks.size()) +
                               " File(s) Have Been Merged Into Your Defautlt TagFile";
    std::string all = original;
    for (const std::string& pick : picks) {
        all += pick;
    }

    // One merge to its end: the time from the click to the helper's end.
    FreshFiles(folder, tag, bak, original);
    std::chrono::microseconds full{};
    {
        MergeWindow w(folder, folder, folder + "/merge-stderr.txt", DefaultSignals);
        ASSERT_EQ(w.startBoxes, std::vector<std::string>());
        const auto begun = std::chrono::steady_clock::now();
        w.start(pickPaths);
        const std::vector<std::string> boxes = w.finish();
        ASSERT_EQ(w.stop(0), 0);
        full = Since(begun);
        ASSERT_EQ(boxes, std::vector<std::string>{merged});
        ASSERT_TRUE(ReadBytes(tag) == all);
    }

    std::mt19937 rng(static_cast<unsigned>(c.signal) * 17);
    const int rounds = Moments();
    // SIGKILL also at moments aimed at the building of the merged file: just
    // after it appears beside the tagline file.
    const int aimed = c.signal == SIGKILL ? rounds / 2 : 0;
    int oldFile = 0;
    int wholeMerge = 0;
    int other = 0;
    for (int round = 0; round < rounds + aimed; ++round) {
        FreshFiles(folder, tag, bak, original);
        {
            MergeWindow w(folder, folder, folder + "/merge-stderr.txt", DefaultSignals);
            ASSERT_EQ(w.startBoxes, std::vector<std::string>()) << "round " << round;
            w.start(pickPaths);
            if (round < rounds) {
                std::this_thread::sleep_for(Moment(round, rounds, full, rng));
            } else {
                const auto until = std::chrono::steady_clock::now() + 4 * full;
                while (!MergedFileBeside(folder) && std::chrono::steady_clock::now() < until) {
                }
                std::this_thread::sleep_for(
                    std::chrono::microseconds(std::uniform_int_distribution<int>(0, 1500)(rng)));
            }
            const int status = w.stop(c.signal);
            EXPECT_TRUE(StatusFits(status, c.signal)) << "round " << round << ": status " << status;
        }
        ASSERT_TRUE(PathExists(tag)) << "round " << round << ": no tagline file";
        const std::string now = ReadBytes(tag);
        const bool isOld = now == original;
        const bool isAll = now == all;
        oldFile += isOld ? 1 : 0;
        wholeMerge += isAll ? 1 : 0;
        other += isOld || isAll ? 0 : 1;
        ASSERT_TRUE(isOld || isAll) << "round " << round << ": the tagline file is neither the "
                                    << "old one nor the whole merge (" << now.size() << " bytes)";
        const std::string backup = ReadBytes(bak);
        EXPECT_TRUE(backup.empty() || backup == original) << "round " << round << ": backup";
        if (isAll) {
            EXPECT_TRUE(backup == original) << "round " << round << ": merged without a backup";
        }

        // The next operation finds the tagline file as the stop left it and
        // only clears the stopped run's own files away: a second merge on odd
        // rounds, a sort on even ones.
        const std::string kept = now;
        if (round % 2 == 1) {
            MergeWindow w(folder, folder, folder + "/merge-stderr.txt", DefaultSignals);
            ASSERT_EQ(w.startBoxes, std::vector<std::string>()) << "round " << round;
            w.start({morePath});
            const std::vector<std::string> boxes = w.finish();
            EXPECT_EQ(w.stop(0), 0) << "round " << round;
            EXPECT_EQ(boxes,
                      std::vector<std::string>{
                          "Information: 1 File(s) Have Been Merged Into Your Defautlt TagFile"})
                << "round " << round;
            EXPECT_TRUE(ReadBytes(tag) == kept + more) << "round " << round << ": the next merge";
        } else {
            const RunResult next = p.run({"/S"});
            EXPECT_EQ(next.status, 0) << "round " << round << ", the next sort:\n"
                                      << next.stderrText;
            EXPECT_TRUE(SortedLines(ReadBytes(tag)) == SortedLines(kept))
                << "round " << round << ": the next sort";
        }
        EXPECT_TRUE(ReadBytes(bak) == kept) << "round " << round << ": the next backup";
        std::vector<std::string> left = Leftovers(folder);
        EXPECT_EQ(left, std::vector<std::string>()) << "round " << round;
    }
    EXPECT_EQ(other, 0);
    std::printf(
        "merge: %d runs stopped by %s over %lld us: the old file %d, the whole merge %d, "
        "anything else %d\n",
        rounds + aimed, c.name, static_cast<long long>(full.count()), oldFile, wholeMerge, other);
}

INSTANTIATE_TEST_SUITE_P(Merge, KilledMerge, ::testing::ValuesIn(kSignals),
                         [](const ::testing::TestParamInfo<KillCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
