// SPDX-License-Identifier: GPL-3.0-or-later
// The real program, unattended (/S, /D), on the two big files: it finishes,
// gives what the rules say, and the sort's peak memory stays under four times
// the file's size.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "big_files.h"
#include "program_run.h"

namespace {

struct Measured {
    int status = -1;  // -1 when it had to be stopped
    std::string stderrText;
    long peakBytes = 0;  // the child's own peak resident memory
};

// This process's resident memory now, in bytes.
long ResidentBytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6)) * 1024;
        }
    }
    return 0;
}

// Runs the program and takes its peak memory from its own resource usage.
// A child's peak starts at the memory of the process it was forked from, so
// this process stays small while one runs (checked).
Measured RunMeasured(ProgramFolder& folder, const std::string& option) {
    EXPECT_LT(ResidentBytes(), 64L << 20) << "the test itself is too big to measure a child";
    Measured run;
    const pid_t pid = folder.start({option});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    rusage usage{};
    int wstatus = 0;
    while (::wait4(pid, &wstatus, WNOHANG, &usage) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::wait4(pid, &wstatus, 0, &usage);
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    run.stderrText = ReadBytes(folder.file("stderr.txt"));
    run.peakBytes = usage.ru_maxrss * 1024L;
    return run;
}

class UnattendedBig : public ::testing::Test {
protected:
    void SetUp() override {
        if (big::Skipped()) {
            GTEST_SKIP() << "the big files are left out of the sanitized build";
        }
        folder.ini(tagFile(), backup());
        WriteBytes(backup(), "");
    }

    std::string tagFile() const { return folder.file("tags.tag"); }
    std::string backup() const { return folder.file("tags.bak"); }

    // Runs the program on the tagline file; gives the peak memory over the file's size.
    double run(const std::string& option, std::size_t fileSize) {
        const Measured m = RunMeasured(folder, option);
        EXPECT_EQ(m.status, 0);
        EXPECT_EQ(m.stderrText, "");
        const double ratio = static_cast<double>(m.peakBytes) / static_cast<double>(fileSize);
        RecordProperty("peak_memory_bytes", std::to_string(m.peakBytes));
        RecordProperty("peak_memory_ratio", std::to_string(ratio));
        std::printf("%s: peak memory %.1f MiB, %.2f x the file's size\n", option.c_str(),
                    static_cast<double>(m.peakBytes) / (1 << 20), ratio);
        EXPECT_FALSE(PathExists(folder.file("Quipmill.$$$")));
        return ratio;
    }

    ProgramFolder folder;
};

constexpr std::size_t kManyLinesSize = std::size_t{big::kLines} * (big::kLineSize + 2);

TEST_F(UnattendedBig, SortOfOneLongLine) {
    big::WriteFile(tagFile(), big::LongLinePieces);
    EXPECT_LT(run("/S", big::kLongLineSize), 4.0);
    EXPECT_TRUE(big::FileHolds(tagFile(), big::LongLinePieces, "\r\n"));
    EXPECT_TRUE(big::FileHolds(backup(), big::LongLinePieces));
}

TEST_F(UnattendedBig, DeDupeOfOneLongLine) {
    big::WriteFile(tagFile(), big::LongLinePieces);
    run("/D", big::kLongLineSize);
    EXPECT_TRUE(big::FileHolds(tagFile(), big::LongLinePieces, "\r\n"));
    EXPECT_TRUE(big::FileHolds(backup(), big::LongLinePieces));
}

TEST_F(UnattendedBig, SortOfFiveMillionLines) {
    big::WriteFile(tagFile(), big::ManyLinePieces);
    EXPECT_LT(run("/S", kManyLinesSize), 4.0);
    EXPECT_EQ(big::SortedSayingsIn(tagFile(), false), "");
    EXPECT_TRUE(big::FileHolds(backup(), big::ManyLinePieces));
}

TEST_F(UnattendedBig, DeDupeOfFiveMillionLines) {
    big::WriteFile(tagFile(), big::ManyLinePieces);
    run("/D", kManyLinesSize);
    EXPECT_EQ(big::SortedSayingsIn(tagFile(), true), "");
    EXPECT_TRUE(big::FileHolds(backup(), big::ManyLinePieces));
}

}  // namespace
