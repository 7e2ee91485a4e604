// SPDX-License-Identifier: GPL-3.0-or-later
// The real program asked to end by a signal: an unattended run finishes (or
// never begins) its operation, ends with status 1 and says it was stopped; an
// idle window ends cleanly. The signal comes at moments of the run itself,
// the program held there, however fast or slow the machine is.

#include <gtest/gtest.h>

#include <random>

#include "program_run.h"
#include "shim_environment.h"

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

// Where the shim (support/other_writer_preload.cpp) holds an unattended
// /S while the signal is sent: the settings file read (the handlers are in
// place and the sort has not begun), then three moments of the sort.
struct HeldAt {
    const char* name;
    const char* file;    // the file the moment is of, in the program folder
    const char* moment;  // the shim's word
    bool sortBegun;      // the sort runs to its end; else it never begins
};

const HeldAt kHeldAt[] = {
    {"reading the settings", "QUIPMILL.INI", "load", false},
    {"reading the tagline file", "tags.tag", "load", true},
    {"before flushing the sorted file", "tags.tag", "check", true},
    {"before the sorted file takes the name", "tags.tag", "rename", true},
};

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
    for (const HeldAt& at : kHeldAt) {
        std::filesystem::remove(tag);
        std::filesystem::remove(bak);
        WriteBytes(tag, original);
        WriteBytes(bak, "");
        const pid_t pid =
            StartHeld(p.file(at.file), at.moment, 0, [&p] { return p.start({"/S"}); });
        int ended = 0;
        ASSERT_TRUE(WaitUntilHeld(pid, std::chrono::seconds(120), &ended))
            << at.name << ": the run ended (status " << ended << ") without coming to it";
        // Sent while the program stands still: it comes in the middle of the run.
        ::kill(pid, c.signal);
        ::kill(pid, SIGCONT);
        const int status = WaitForChild(pid, std::chrono::seconds(120));
        const std::string err = ReadBytes(p.file("stderr.txt"));

        EXPECT_EQ(status, 1) << c.name << " " << at.name;
        EXPECT_EQ(err, stopped) << c.name << " " << at.name;
        if (at.sortBegun) {
            EXPECT_TRUE(ReadBytes(tag) == sorted)
                << c.name << " " << at.name << ": the sort did not run to its end";
            EXPECT_TRUE(ReadBytes(bak) == original) << c.name << " " << at.name;
        } else {
            EXPECT_TRUE(ReadBytes(tag) == original)
                << c.name << " " << at.name << ": the sort began after the signal";
            EXPECT_EQ(ReadBytes(bak), "") << c.name << " " << at.name;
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
        ASSERT_TRUE(WaitUntilIdle(pid, std::chrono::seconds(120)))
            << "signal " << s << ": the program never waited for its user";
        ::kill(pid, s);
        EXPECT_EQ(WaitForChild(pid, std::chrono::seconds(60)), 0) << "signal " << s;
        EXPECT_EQ(ReadBytes(p.file("stderr.txt")), "") << "signal " << s;
        EXPECT_EQ(ReadBytes(p.file("tags.tag")), "b\r\na\r\n");
    }
}

}  // namespace
