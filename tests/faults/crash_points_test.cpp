// SPDX-License-Identifier: GPL-3.0-or-later
// A power cut at every moment of the real /S, /D (sorted and in file order)
// and merge, on a real ext4: the disk under them logs every write and flush
// (crash_disk.h), and is rebuilt from the log as a cut could have left it,
// ext4 recovering its journal on mounting. At every point the tagline file
// must be the old file or a new one the operation commits, byte for byte, and
// the backup the old backup or the new one; once the program has ended, a cut
// leaves the new ones.
//
// The points: what a flush makes durable stays, and of the writes after the
// last flush before a cut the disk may have done any blocks, in any order.
// So for each stretch of writes between two flushes, cut into the disk's
// 4 KiB blocks: every subset of its blocks, taken with everything before the
// stretch, when it has kEveryOrderUpTo blocks or fewer; else the stretch up
// to the end of each of its writes in the log's order and kRandomSubsets
// random subsets of its blocks.

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <ostream>
#include <random>

#include "crash_disk.h"
#include "faults.h"
#include "merge_window.h"

using namespace faults;

namespace {

constexpr std::size_t kEveryOrderUpTo = 4;
constexpr int kRandomSubsets = 12;

enum class Op { Sort, Dedupe, DedupeFileOrder, Merge };

struct Case {
    const char* name;
    Op op;
    // The program's fsync() and fdatasync() made to do nothing
    // (no_flush_preload): then the replay must find a cut that loses the file.
    bool flushesDropped = false;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

// The disk after a cut: the writes of the log's records [0, upto), then the
// writes of extra.
struct Cut {
    std::size_t upto = 0;
    std::vector<std::size_t> extra;
    bool inOrder = true;  // extra are the first writes after upto, in the log's order
};

// Every disk a cut between the log's records from and to may leave.
std::vector<Cut> Cuts(const crashdisk::DiskLog& log, std::size_t from, std::size_t to,
                      unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<Cut> cuts;
    std::size_t start = from;
    std::vector<std::size_t> writes;
    for (std::size_t i = from; i <= to; ++i) {
        if (i < to && !log.records[i].flush) {
            writes.push_back(i);
            continue;
        }
        // A stretch ends. Its whole set of writes is the next stretch's
        // empty one, so it is taken only at the end of the log.
        const std::size_t n = writes.size();
        const bool last = i == to;
        std::vector<std::vector<bool>> picks;
        if (n <= kEveryOrderUpTo) {
            for (std::uint32_t mask = 0; mask < (1u << n); ++mask) {
                std::vector<bool> pick(n);
                for (std::size_t b = 0; b < n; ++b) {
                    pick[b] = (mask >> b & 1u) != 0;
                }
                picks.push_back(pick);
            }
        } else {
            // In the log's order, at the end of each write the file system
            // asked for (each of its blocks comes in the random ones).
            for (std::size_t k = 0; k <= n; ++k) {
                if (k > 0 && k < n && !log.records[writes[k - 1]].lastBlock) {
                    continue;
                }
                std::vector<bool> pick(n);
                std::fill(pick.begin(), pick.begin() + static_cast<std::ptrdiff_t>(k), true);
                picks.push_back(pick);
            }
            for (int r = 0; r < kRandomSubsets; ++r) {
                std::vector<bool> pick(n);
                for (std::size_t b = 0; b < n; ++b) {
                    pick[b] = rng() % 2 == 0;
                }
                picks.push_back(pick);
            }
        }
        for (const std::vector<bool>& pick : picks) {
            const bool all = std::find(pick.begin(), pick.end(), false) == pick.end();
            if (all && n > 0 && !last) {
                continue;
            }
            Cut cut{start, {}, true};
            bool gap = false;
            for (std::size_t b = 0; b < n; ++b) {
                if (pick[b]) {
                    cut.extra.push_back(writes[b]);
                    cut.inOrder = cut.inOrder && !gap;
                } else {
                    gap = true;
                }
            }
            cuts.push_back(cut);
        }
        start = i + 1;
        writes.clear();
    }
    return cuts;
}

// What a cut may show: the files whole, each in one of its versions.
struct Versions {
    std::vector<std::string> tags;
    std::vector<std::string> backups;

    // "" when the files in folder are right, else what is wrong.
    std::string judge(const std::string& folder) const {
        const std::string tag = folder + "/tags/TAGLINES.TXT";
        const std::string bak = folder + "/tags/TAGLINES.BAK";
        if (!PathExists(tag)) {
            return "no tagline file";
        }
        const std::string t = ReadBytes(tag);
        if (std::find(tags.begin(), tags.end(), t) == tags.end()) {
            return "the tagline file is none of those it may be (" + std::to_string(t.size()) +
                   " bytes, " + std::to_string(Lines(t).size()) + " lines)";
        }
        if (backups.empty()) {
            return {};
        }
        if (!PathExists(bak)) {
            return "no backup";
        }
        const std::string b = ReadBytes(bak);
        if (std::find(backups.begin(), backups.end(), b) == backups.end()) {
            return "the backup is none of those it may be (" + std::to_string(b.size()) + " bytes)";
        }
        return {};
    }
};

struct Replayed {
    int cuts = 0;
    int inOrder = 0;
    std::vector<std::string> wrong;  // the first few cuts that were wrong, and why
    int wrongCount = 0;
};

// Replays the disk at every cut of the log's records [from, to).
Replayed ReplayCuts(const crashdisk::LoggingDisk& disk, const crashdisk::DiskLog& log,
                    std::size_t from, std::size_t to, const Versions& versions) {
    Replayed out;
    crashdisk::Replay replay(disk.base(), log, disk.replayFolder());
    for (const Cut& cut : Cuts(log, from, to, 28)) {
        const std::string verdict = replay.at(
            cut.upto, cut.extra, [&](const std::string& folder) { return versions.judge(folder); });
        ++out.cuts;
        out.inOrder += cut.inOrder ? 1 : 0;
        if (!verdict.empty() && ++out.wrongCount <= 5) {
            out.wrong.push_back(
                "cut after record " + std::to_string(cut.upto) + " of " + std::to_string(to) +
                (cut.extra.empty()
                     ? std::string()
                     : " with " + std::to_string(cut.extra.size()) +
                           (cut.inOrder ? " later writes" : " later writes out of order")) +
                ": " + verdict);
        }
    }
    return out;
}

// The disk at the last flush before record end: what a cut right then leaves.
std::string DurableAt(const crashdisk::LoggingDisk& disk, const crashdisk::DiskLog& log,
                      std::size_t from, std::size_t end, const Versions& versions) {
    std::size_t durable = from;
    for (std::size_t i = from; i < end; ++i) {
        if (log.records[i].flush) {
            durable = i;
        }
    }
    crashdisk::Replay replay(disk.base(), log, disk.replayFolder());
    return replay.at(durable, {},
                     [&](const std::string& folder) { return versions.judge(folder); });
}

void InstallStrippedProgram(const std::string& folder) {
    const std::string to = folder + "/quipmill";
    std::filesystem::copy_file(QUIPMILL_STRIPPED, to,
                               std::filesystem::copy_options::overwrite_existing);
    ::chmod(to.c_str(), 0755);
}

// Runs a program folder's program with one parameter: its exit status.
int RunProgram(const std::string& prog, const std::string& parameter, const TempDir& root) {
    return FinishProgram(StartProgram(prog, parameter, root.file("err.txt"), root.file("runtime")),
                         root.file("err.txt"))
        .status;
}

// The tagline file rewritten in place, as a careless program would: cut to
// nothing, then written and flushed half by half. (Cut, written and flushed
// once, it would be one transaction of ext4's and come through whole.)
void RewriteInPlace(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::size_t half = text.size() / 2;
    ASSERT_EQ(::write(fd, text.data(), half), static_cast<ssize_t>(half));
    ::fsync(fd);
    ASSERT_EQ(::write(fd, text.data() + half, text.size() - half),
              static_cast<ssize_t>(text.size() - half));
    ::fsync(fd);
    ::close(fd);
}

// While it lives, the programs started get no_flush_preload (when on):
// their fsync() and fdatasync() do nothing.
class NoFlushes {
public:
    explicit NoFlushes(bool on) {
        if (!on) {
            return;
        }
        set("LD_PRELOAD", NO_FLUSH_PRELOAD);
        // A sanitized build: the shim comes before the sanitizer's runtime.
        const char* asan = std::getenv("ASAN_OPTIONS");
        set("ASAN_OPTIONS",
            std::string(asan != nullptr && *asan != '\0' ? asan + std::string(":") : "") +
                "verify_asan_link_order=0");
    }
    ~NoFlushes() {
        for (const auto& [name, old] : m_saved) {
            if (old.has_value()) {
                ::setenv(name.c_str(), old->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }
    NoFlushes(const NoFlushes&) = delete;
    NoFlushes& operator=(const NoFlushes&) = delete;

private:
    void set(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        m_saved.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

}  // namespace

class CrashPoints : public ::testing::TestWithParam<Case> {};

TEST_P(CrashPoints, EveryCutLeavesAWholeVersion) {
    const Case& c = GetParam();
    TempDir root;
    ::mkdir(root.file("runtime").c_str(), 0700);
    crashdisk::LoggingDisk disk(root.file("logging"), LOGGING_DISK);
    if (!disk.why().empty()) {
        GTEST_SKIP() << "no logging disk: " << disk.why();
    }
    // The program folder and both files on the logging disk; the picked
    // files beside it.
    const std::string prog = disk.folder() + "/prog";
    const std::string tags = disk.folder() + "/tags/TAGLINES.TXT";
    const std::string backup = disk.folder() + "/tags/TAGLINES.BAK";
    ::mkdir(prog.c_str(), 0755);
    ::mkdir((disk.folder() + "/tags").c_str(), 0755);
    InstallStrippedProgram(prog);
    const std::string original = Taglines(3000, 28, true);
    const std::string oldBackup = Taglines(500, 5, false, "\r\n", 'B');
    WriteBytes(tags, original);
    WriteBytes(backup, oldBackup);
    WriteIni(prog, tags, backup,
             c.op == Op::DedupeFileOrder ? "[Preferences]\r\nDeDupeOrder=File\r\n" : "");
    const std::string pickA = root.file("a.txt");
    const std::string pickB = root.file("b.txt");
    WriteBytes(pickA, Taglines(200, 1, false, "\r\n", 'A'));
    WriteBytes(pickB, Taglines(200, 2, false, "\r\n", 'Z'));

    Versions versions{{original}, {oldBackup}};
    // The sorted de-dupe commits the sorted file before the de-duped one:
    // what the sort makes of the same file, in a program folder off the disk.
    if (c.op == Op::Dedupe) {
        const std::string sortProg = root.file("sortprog");
        ::mkdir(sortProg.c_str(), 0755);
        InstallStrippedProgram(sortProg);
        WriteBytes(root.file("sorted.txt"), original);
        WriteIni(sortProg, root.file("sorted.txt"), root.file("sorted.bak"));
        ASSERT_EQ(RunProgram(sortProg, "/S", root), 0);
        versions.tags.push_back(ReadBytes(root.file("sorted.txt")));
    }

    std::size_t from = 0;
    std::size_t done = 0;
    if (c.op == Op::Merge) {
        MergeWindow window(prog, root.file("runtime"), root.file("err.txt"));
        from = disk.mark();
        window.start({pickA, pickB});
        const std::vector<std::string> boxes = window.finish();
        done = disk.logSize();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].find("2 File(s) Have Been Merged"), std::string::npos) << boxes[0];
        EXPECT_EQ(window.stop(0), 0);
    } else {
        from = disk.mark();
        NoFlushes noFlushes(c.flushesDropped);
        EXPECT_EQ(RunProgram(prog, c.op == Op::Sort ? "/S" : "/D", root), 0);
        done = disk.logSize();
    }
    const std::string newTags = ReadBytes(tags);
    const std::string newBackup = ReadBytes(backup);
    disk.stop();
    // The operation did its work: a new file, and the old one as the backup.
    ASSERT_NE(newTags, original);
    ASSERT_EQ(newBackup, original);
    versions.tags.push_back(newTags);
    versions.backups.push_back(newBackup);

    crashdisk::DiskLog log;
    ASSERT_TRUE(log.read(disk.logPath())) << "the log is cut short";
    const std::size_t first = log.recordAt(from);
    const std::size_t end = log.recordAt(done);
    const Replayed replayed = ReplayCuts(disk, log, first, log.records.size(), versions);
    const std::string atEnd = DurableAt(disk, log, first, end, Versions{{newTags}, {newBackup}});
    if (c.flushesDropped) {
        EXPECT_TRUE(replayed.wrongCount > 0 || !atEnd.empty())
            << "no cut of " << replayed.cuts << " lost anything";
        for (const std::string& wrong : replayed.wrong) {
            std::printf("as expected, %s\n", wrong.c_str());
        }
        std::printf("as expected, once the program is done: %s\n", atEnd.c_str());
    } else {
        for (const std::string& wrong : replayed.wrong) {
            ADD_FAILURE() << wrong;
        }
        EXPECT_EQ(replayed.wrongCount, 0);
        EXPECT_EQ(atEnd, "") << "a cut once the program is done";
    }

    int flushes = 0;
    int writes = 0;
    for (std::size_t i = first; i < end; ++i) {
        (log.records[i].flush ? flushes : writes) += 1;
    }
    std::printf(
        "%s: %d blocks written and %d flushes; %d cuts replayed (%d in the log's order, %d with "
        "unflushed writes out of order)\n",
        c.name, writes, flushes, replayed.cuts, replayed.inOrder, replayed.cuts - replayed.inOrder);
}

const Case kCases[] = {
    {"Sort", Op::Sort},
    {"Dedupe", Op::Dedupe},
    {"DedupeFileOrder", Op::DedupeFileOrder},
    {"Merge", Op::Merge},
    {"SortWithoutFlushes", Op::Sort, true},
};

INSTANTIATE_TEST_SUITE_P(Operations, CrashPoints, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The replay sees what is lost: a file rewritten in place stands cut short
// at some cut.
TEST(CrashPointsReplay, SeesAFileRewrittenInPlace) {
    TempDir root;
    crashdisk::LoggingDisk disk(root.file("logging"), LOGGING_DISK);
    if (!disk.why().empty()) {
        GTEST_SKIP() << "no logging disk: " << disk.why();
    }
    ::mkdir((disk.folder() + "/tags").c_str(), 0755);
    const std::string tags = disk.folder() + "/tags/TAGLINES.TXT";
    const std::string original = Taglines(3000, 28, true);
    const std::string rewritten = Taglines(3000, 29, true);
    WriteBytes(tags, original);
    const std::size_t from = disk.mark();
    RewriteInPlace(tags, rewritten);
    disk.stop();

    crashdisk::DiskLog log;
    ASSERT_TRUE(log.read(disk.logPath()));
    const Replayed replayed = ReplayCuts(disk, log, log.recordAt(from), log.records.size(),
                                         Versions{{original, rewritten}, {}});
    EXPECT_GT(replayed.wrongCount, 0) << "no cut of " << replayed.cuts << " found it torn";
    for (const std::string& wrong : replayed.wrong) {
        std::printf("as expected, %s\n", wrong.c_str());
    }
}
