// SPDX-License-Identifier: GPL-3.0-or-later
// The real program asked to end by a signal: an unattended run finishes (or
// never begins) its operation, ends with status 1 and says it was stopped; an
// idle window ends cleanly.

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "program_run.h"

namespace {

// Lines that sort into another order than they stand in.
std::string MakeTaglines(int count) {
    std::mt19937 rng(11);
    const char* words[] = {"tagline", "Modem", "coffee", "byte", "caf\xe9",
                           "Don't",   "co-op", "sysop",  "BUG"};
    std::string text;
    for (int i = 0; i < count; ++i) {
        const int n = 3 + static_cast<int>(rng() % 8);
        for (int w = 0; w < n; ++w) {
            text += words[rng() % 9];
            text += w + 1 < n ? " " : ".";
        }
        text += " #" + std::to_string(rng() % 100000) + "\r\n";
    }
    return text;
}

// The program takes the signals for itself once it has started: only then
// does a signal test what the program does with it. False when it did not
// come to that within the limit.
bool WaitForHandlers(pid_t pid) {
    const unsigned long long wanted =
        (1ULL << (SIGTERM - 1)) | (1ULL << (SIGINT - 1)) | (1ULL << (SIGHUP - 1));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("SigCgt:", 0) == 0) {
                const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
                if ((caught & wanted) == wanted) {
                    return true;
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

struct SignalCase {
    int signal;
    const char* name;
};

void PrintTo(const SignalCase& c, std::ostream* out) {
    *out << c.name;
}

class StoppedUnattended : public ::testing::TestWithParam<SignalCase> {};

TEST_P(StoppedUnattended, OperationRunsToItsEndAndTheRunSaysSo) {
    const SignalCase c = GetParam();
    const std::string original = MakeTaglines(300000);
    ProgramFolder p;
    p.inChild = DefaultSignals;
    const std::string tag = p.file("tags.tag");
    const std::string bak = p.file("tags.bak");
    p.ini(tag, bak);

    WriteBytes(tag, original);
    WriteBytes(bak, "");
    ASSERT_EQ(p.run({"/S"}).status, 0);
    const std::string sorted = ReadBytes(tag);
    ASSERT_NE(sorted, original);

    const std::string stopped = std::string("Quipmill for Windows: Stopped by signal ") + c.name +
                                "; no operation was cut short.\n";
    // How long one run lasts once it has its handlers, on this machine now.
    WriteBytes(tag, original);
    const pid_t measured = p.start({"/S"});
    ASSERT_TRUE(WaitForHandlers(measured));
    const auto from = std::chrono::steady_clock::now();
    ASSERT_EQ(WaitForChild(measured, std::chrono::seconds(60)), 0);
    const auto span = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - from)
                          .count();
    // Moments after the program has its handlers: before its sort begins and
    // while it runs (inside the span measured, whatever the machine's speed).
    for (const int delayMs : {0, static_cast<int>(span / 4), static_cast<int>(span / 2)}) {
        std::filesystem::remove(tag);
        std::filesystem::remove(bak);
        WriteBytes(tag, original);
        WriteBytes(bak, "");
        const pid_t pid = p.start({"/S"});
        ASSERT_TRUE(WaitForHandlers(pid));
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        ::kill(pid, c.signal);
        const int status = WaitForChild(pid, std::chrono::seconds(60));
        const std::string err = ReadBytes(p.file("stderr.txt"));

        EXPECT_EQ(status, 1) << c.name << " after " << delayMs << " ms";
        EXPECT_EQ(err, stopped) << c.name << " after " << delayMs << " ms";
        const std::string now = ReadBytes(tag);
        EXPECT_TRUE(now == original || now == sorted)
            << c.name << " after " << delayMs << " ms: the tagline file is neither file";
        if (now == sorted) {
            EXPECT_EQ(ReadBytes(bak), original) << c.name << " after " << delayMs << " ms";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, StoppedUnattended,
                         ::testing::Values(SignalCase{SIGTERM, "SIGTERM"},
                                           SignalCase{SIGINT, "SIGINT"},
                                           SignalCase{SIGHUP, "SIGHUP"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StoppedWindow, IdleProgramEndsCleanly) {
    for (int s : {SIGTERM, SIGINT, SIGHUP}) {
        ProgramFolder p;
        p.inChild = DefaultSignals;
        WriteBytes(p.file("tags.tag"), "b\r\na\r\n");
        WriteBytes(p.file("tags.bak"), "");
        p.ini(p.file("tags.tag"), p.file("tags.bak"));
        const pid_t pid = p.start({});
        ASSERT_TRUE(WaitForHandlers(pid));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::kill(pid, s);
        EXPECT_EQ(WaitForChild(pid, std::chrono::seconds(20)), 0) << "signal " << s;
        EXPECT_EQ(ReadBytes(p.file("stderr.txt")), "") << "signal " << s;
        EXPECT_EQ(ReadBytes(p.file("tags.tag")), "b\r\na\r\n");
    }
}

}  // namespace
