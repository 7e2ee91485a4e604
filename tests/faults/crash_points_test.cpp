// SPDX-License-Identifier: GPL-3.0-or-later
// A power cut at every moment of the real /S, /D (sorted and in file order)
// and merge, on a real ext4: the disk under them logs every write and flush
// (crash_disk.h), and the disk is rebuilt from the log as it could stand after
// a cut at each point, ext4 recovering its journal on mounting. At every
// point the tagline file must be the old file or a new one the operation
// commits, byte for byte, and the backup the old backup or the new one.
//
// The points: every prefix of the log from the moment the operation starts
// (so the disk after each write and at each flush), and random subsets of the
// writes after each flush taken with all before it, as a disk may write what
// it was not told to flush in any order or not at all.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <set>

#include "crash_disk.h"
#include "faults.h"
#include "merge_window.h"

using namespace faults;

namespace {

enum class Op { Sort, Dedupe, DedupeFileOrder, Merge };

struct Case {
    const char* name;
    Op op;
};

const Case kCases[] = {
    {"Sort", Op::Sort},
    {"Dedupe", Op::Dedupe},
    {"DedupeFileOrder", Op::DedupeFileOrder},
    {"Merge", Op::Merge},
};

// Random subsets taken after each flush, and at most this many in all.
constexpr int kSubsetsPerFlush = 2;
constexpr int kSubsetsAtMost = 40;

// The folders of a case: the program folder and the tagline and backup
// files on the logging disk, the rest beside it.
struct Scene {
    TempDir root;
    std::string work = root.path();
    std::string runtime = root.file("runtime");
    std::unique_ptr<crashdisk::LoggingDisk> disk;
    std::string prog() const { return disk->folder() + "/prog"; }
    std::string tags() const { return disk->folder() + "/tags/TAGLINES.TXT"; }
    std::string backup() const { return disk->folder() + "/tags/TAGLINES.BAK"; }
};

// What a crash point may show: the file whole in one of its versions.
struct Versions {
    std::vector<std::string> tags;
    std::vector<std::string> backups;

    std::string judge(const std::string& folder) const {
        const std::string tag = folder + "/tags/TAGLINES.TXT";
        const std::string bak = folder + "/tags/TAGLINES.BAK";
        if (!PathExists(tag)) {
            return "no tagline file";
        }
        if (!PathExists(bak)) {
            return "no backup";
        }
        const std::string t = ReadBytes(tag);
        if (std::find(tags.begin(), tags.end(), t) == tags.end()) {
            return "the tagline file is no version of its own (" + std::to_string(t.size()) +
                   " bytes, " + std::to_string(Lines(t).size()) + " lines)";
        }
        const std::string b = ReadBytes(bak);
        if (std::find(backups.begin(), backups.end(), b) == backups.end()) {
            return "the backup is no version of its own (" + std::to_string(b.size()) + " bytes)";
        }
        return {};
    }
};

// The disk's first point, every later prefix that differs from the one
// before (each write, each flush after a write), then the random subsets.
struct Points {
    std::vector<std::size_t> prefixes;
    std::vector<std::pair<std::size_t, std::vector<std::size_t>>> subsets;
};

Points ChoosePoints(const crashdisk::DiskLog& log, std::size_t from, std::size_t to,
                    unsigned seed) {
    Points points;
    points.prefixes.push_back(from);
    for (std::size_t i = from; i < to; ++i) {
        if (!log.records[i].flush) {
            points.prefixes.push_back(i + 1);
        }
    }
    // The writes between one flush (or the start) and the next.
    std::vector<std::pair<std::size_t, std::vector<std::size_t>>> spans;
    std::size_t start = from;
    std::vector<std::size_t> writes;
    for (std::size_t i = from; i <= to; ++i) {
        if (i == to || log.records[i].flush) {
            if (writes.size() >= 2) {
                spans.emplace_back(start, writes);
            }
            start = i + 1;
            writes.clear();
        } else {
            writes.push_back(i);
        }
    }
    std::mt19937 rng(seed);
    std::set<std::vector<std::size_t>> seen;
    for (int round = 0; round < kSubsetsPerFlush; ++round) {
        for (const auto& [first, span] : spans) {
            if (static_cast<int>(points.subsets.size()) >= kSubsetsAtMost) {
                return points;
            }
            std::vector<std::size_t> some;
            for (std::size_t w : span) {
                if (rng() % 2 == 0) {
                    some.push_back(w);
                }
            }
            // Not a prefix: those are replayed already.
            const bool prefix =
                some.size() < span.size() && std::equal(some.begin(), some.end(), span.begin());
            if (!prefix && some.size() != span.size() && seen.insert(some).second) {
                points.subsets.emplace_back(first, some);
            }
        }
    }
    return points;
}

// Runs the program with one parameter: its exit status.
int RunProgram(const Scene& s, const std::string& parameter) {
    return FinishProgram(StartProgram(s.prog(), parameter, s.root.file("err.txt"), s.runtime),
                         s.root.file("err.txt"))
        .status;
}

void InstallStrippedProgram(const std::string& folder) {
    const std::string to = folder + "/quipmill";
    std::filesystem::copy_file(QUIPMILL_STRIPPED, to,
                               std::filesystem::copy_options::overwrite_existing);
    ::chmod(to.c_str(), 0755);
}

}  // namespace

class CrashPoints : public ::testing::TestWithParam<Case> {};

TEST_P(CrashPoints, EveryPointHoldsAWholeVersion) {
    const Case& c = GetParam();
    const auto started = std::chrono::steady_clock::now();
    Scene s;
    ::mkdir(s.runtime.c_str(), 0700);
    s.disk = std::make_unique<crashdisk::LoggingDisk>(s.work, LOGGING_DISK);
    if (!s.disk->why().empty()) {
        GTEST_SKIP() << "no logging disk: " << s.disk->why();
    }
    ::mkdir(s.prog().c_str(), 0755);
    ::mkdir((s.disk->folder() + "/tags").c_str(), 0755);
    InstallStrippedProgram(s.prog());
    const std::string original = Taglines(3000, 28, true);
    const std::string oldBackup = Taglines(500, 5, false, "\r\n", 'B');
    WriteBytes(s.tags(), original);
    WriteBytes(s.backup(), oldBackup);
    WriteIni(s.prog(), s.tags(), s.backup(),
             c.op == Op::DedupeFileOrder ? "[Preferences]\r\nDeDupeOrder=File\r\n" : "");
    const std::string pickA = s.root.file("a.txt");
    const std::string pickB = s.root.file("b.txt");
    WriteBytes(pickA, Taglines(200, 1, false, "\r\n", 'A'));
    WriteBytes(pickB, Taglines(200, 2, false, "\r\n", 'Z'));

    Versions versions{{original}, {oldBackup}};
    // The sorted de-dupe commits the sorted file first: what the sort makes
    // of the same file, in a program folder of its own off the logging disk.
    if (c.op == Op::Dedupe) {
        const std::string prog = s.root.file("sortprog");
        ::mkdir(prog.c_str(), 0755);
        InstallStrippedProgram(prog);
        const std::string tag = s.root.file("sorted.txt");
        WriteBytes(tag, original);
        WriteIni(prog, tag, s.root.file("sorted.bak"));
        ASSERT_EQ(FinishProgram(StartProgram(prog, "/S", s.root.file("err.txt"), s.runtime),
                                s.root.file("err.txt"))
                      .status,
                  0);
        versions.tags.push_back(ReadBytes(tag));
    }

    std::size_t from = 0;
    std::size_t done = 0;
    if (c.op == Op::Merge) {
        MergeWindow window(s.prog(), s.runtime, s.root.file("err.txt"));
        from = s.disk->mark();
        window.start({pickA, pickB});
        const std::vector<std::string> boxes = window.finish();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].find("2 File(s) Have Been Merged"), std::string::npos) << boxes[0];
        done = s.disk->logSize();
        EXPECT_EQ(window.stop(0), 0);
    } else {
        from = s.disk->mark();
        EXPECT_EQ(RunProgram(s, c.op == Op::Sort ? "/S" : "/D"), 0);
        done = s.disk->logSize();
    }
    const std::string newTags = ReadBytes(s.tags());
    const std::string newBackup = ReadBytes(s.backup());
    s.disk->stop();
    // The operation did its work: a new file, and the old one as the backup.
    ASSERT_NE(newTags, original);
    ASSERT_EQ(newBackup, original);
    versions.tags.push_back(newTags);
    versions.backups.push_back(newBackup);

    crashdisk::DiskLog log;
    ASSERT_TRUE(log.read(s.disk->logPath())) << "the log is cut";
    const std::size_t first = log.recordAt(from);
    const std::size_t last = log.records.size();
    const Points points = ChoosePoints(log, first, last, 28);
    // Once the program is done, a cut leaves the new files: the disk at the
    // last flush before it ended.
    std::size_t durable = first;
    for (std::size_t i = first; i < log.recordAt(done); ++i) {
        if (log.records[i].flush) {
            durable = i;
        }
    }
    struct Point {
        std::size_t upto;
        std::vector<std::size_t> extra;
        bool end = false;
    };
    std::vector<Point> all;
    for (std::size_t upto : points.prefixes) {
        all.push_back({upto, {}});
    }
    for (const auto& [upto, some] : points.subsets) {
        all.push_back({upto, some});
    }
    all.push_back({durable, {}, true});
    std::stable_sort(all.begin(), all.end(),
                     [](const Point& a, const Point& b) { return a.upto < b.upto; });
    const Versions ended{{newTags}, {newBackup}};
    crashdisk::Replay replay(s.disk->base(), log, s.work);
    int wrong = 0;
    for (const Point& point : all) {
        const Versions& allowed = point.end ? ended : versions;
        const std::string verdict =
            replay.at(point.upto, point.extra,
                      [&allowed](const std::string& folder) { return allowed.judge(folder); });
        if (!verdict.empty() && ++wrong <= 5) {
            ADD_FAILURE() << (point.end ? "once the program is done, " : "") << "cut after record "
                          << point.upto << " of " << last
                          << (point.extra.empty()
                                  ? std::string()
                                  : " with " + std::to_string(point.extra.size()) + " later writes")
                          << ": " << verdict;
        }
    }
    EXPECT_EQ(wrong, 0);

    int flushes = 0;
    for (std::size_t i = first; i < last; ++i) {
        flushes += log.records[i].flush ? 1 : 0;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf(
        "%s: %zu records (%d flushes); %d crash points replayed (%zu in order, %zu "
        "subsets of unflushed writes) in %.1f s\n",
        c.name, last - first, flushes, replay.mounts(), points.prefixes.size(),
        points.subsets.size(), seconds);
}

INSTANTIATE_TEST_SUITE_P(Operations, CrashPoints, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });
