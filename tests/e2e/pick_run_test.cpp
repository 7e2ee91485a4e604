// SPDX-License-Identifier: GPL-3.0-or-later
// The real program's --pick: in real locales (a Latin-1 one made for the
// test), under a memory limit, and many at once with --cycle; --cycle under a
// file size limit.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <map>

#include "program_run.h"

namespace {

// stdout of the child to path, and the environment given (unset for "").
std::function<void()> InChild(const std::string& path,
                              std::map<std::string, std::string> environment) {
    return [path, environment] {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 1);
        for (const auto& [name, value] : environment) {
            if (value.empty()) {
                ::unsetenv(name.c_str());
            } else {
                ::setenv(name.c_str(), value.c_str(), 1);
            }
        }
    };
}

TEST(PickRun, TheTaglineInTheLocalesCharacterSet) {
    ProgramFolder p;
    WriteBytes(p.file("tags.tag"), "Caf\xe9 \x80uro\r\n");
    // A Latin-1 locale of the test's own, in a folder of its own (LOCPATH).
    std::filesystem::create_directories(p.file("locales"));
    const bool latin1 = std::system(("localedef -i en_US -f ISO-8859-1 " +
                                     p.file("locales/en_US.ISO-8859-1") + " >/dev/null 2>&1")
                                        .c_str()) == 0;
    const struct {
        const char* lcAll;
        std::string out;
    } cases[] = {
        {"C.UTF-8", "Caf\xc3\xa9 \xe2\x82\xacuro\n"},
        {"C", "Caf? ?uro\n"},
        {"en_US.ISO-8859-1", "Caf\xe9 ?uro\n"},
    };
    for (const auto& c : cases) {
        if (!latin1 && std::string(c.lcAll) == "en_US.ISO-8859-1") {
            ADD_FAILURE() << "localedef could not make en_US.ISO-8859-1 (package locales)";
            continue;
        }
        std::map<std::string, std::string> environment = {{"LC_ALL", c.lcAll}, {"DISPLAY", ""}};
        if (std::string(c.lcAll) == "en_US.ISO-8859-1") {
            environment["LOCPATH"] = p.file("locales");
            // The C library's newlocale keeps a piece of LOCPATH for good: no
            // leak of the program's.
            const char* asan = std::getenv("ASAN_OPTIONS");
            environment["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":detect_leaks=0";
        }
        p.inChild = InChild(p.file("out.txt"), environment);
        const RunResult r = p.run({"--pick", p.file("tags.tag")});
        EXPECT_EQ(r.status, 0) << c.lcAll;
        EXPECT_EQ(r.stderrText, "") << c.lcAll;
        EXPECT_EQ(ReadBytes(p.file("out.txt")), c.out) << c.lcAll;
    }
}

TEST(PickRun, ALineTooLongForTheMemoryIsNotEnoughMemory) {
    const char* sanitized = std::getenv("QUIPMILL_SANITIZED");
#if defined(__SANITIZE_ADDRESS__)
    sanitized = "1";
#endif
    if (sanitized != nullptr && *sanitized != '\0') {
        GTEST_SKIP() << "the sanitizers reserve more address space than any limit leaves";
    }
    // 300 MB without a line end: one line longer than the room the limit leaves.
    ProgramFolder p;
    {
        std::ofstream out(p.file("one.tag"), std::ios::binary);
        const std::string piece(1 << 20, 'x');
        for (int i = 0; i < 300; ++i) {
            out << piece;
        }
    }
    p.inChild = [inner = InChild(p.file("out.txt"), {{"DISPLAY", ""}})] {
        inner();
        const rlimit limit{rlim_t{200} << 20, rlim_t{200} << 20};
        ::setrlimit(RLIMIT_AS, &limit);
    };
    const RunResult r = p.run({"--pick", p.file("one.tag")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.stderrText, "quipmill: Not enough memory\n");
    EXPECT_EQ(ReadBytes(p.file("out.txt")), "");
}

TEST(PickRun, ManyCyclingAtOnceNeverRepeatWithinACycle) {
    // 6 programs at once, 20 picks each, over 40 taglines: 120 picks are three
    // whole cycles, so each tagline comes exactly three times.
    ProgramFolder p;
    std::string bytes;
    for (int i = 0; i < 40; ++i) {
        bytes += "Saying " + std::to_string(i) + "\r\n";
    }
    WriteBytes(p.file("tags.tag"), bytes);
    std::map<std::string, int> counts;
    for (int round = 0; round < 20; ++round) {
        std::vector<pid_t> pids;
        for (int k = 0; k < 6; ++k) {
            p.inChild = InChild(p.file("out" + std::to_string(k) + ".txt"), {{"DISPLAY", ""}});
            pids.push_back(p.start({"--pick", "--cycle", p.file("tags.tag")}));
        }
        for (int k = 0; k < 6; ++k) {
            EXPECT_EQ(WaitForChild(pids[static_cast<std::size_t>(k)], std::chrono::seconds(60)), 0);
            ++counts[ReadBytes(p.file("out" + std::to_string(k) + ".txt"))];
        }
    }
    EXPECT_EQ(counts.size(), 40u);
    for (const auto& [line, count] : counts) {
        EXPECT_EQ(count, 3) << line;
    }
    // A portable copy keeps the state beside its settings file.
    EXPECT_TRUE(std::filesystem::exists(p.file("cycle.lock")));
}

// Everything the pipe holds once its writers are gone.
std::string Drain(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno != EINTR) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    }
    ::close(fd);
    return text;
}

TEST(PickRun, AFileSizeLimitIsAFailureLineNotSIGXFSZ) {
    // ulimit -f 0: the cycle's state cannot be written. The output and the
    // errors go to pipes, which the limit does not hold, and SIGXFSZ is as a
    // shell leaves it.
    ProgramFolder p;
    WriteBytes(p.file("tags.tag"), "One\r\nTwo\r\n");
    int out[2], err[2];
    ASSERT_EQ(::pipe(out), 0);
    ASSERT_EQ(::pipe(err), 0);
    p.inChild = [&out, &err] {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        for (const int fd : {out[0], out[1], err[0], err[1]}) {
            ::close(fd);
        }
        ::unsetenv("DISPLAY");
        ::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{0, 0};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    };
    const pid_t pid = p.start({"--pick", "--cycle", p.file("tags.tag")});
    ::close(out[1]);
    ::close(err[1]);
    const int status = WaitForChild(pid, std::chrono::seconds(60));
    const std::string printed = Drain(out[0]);
    const std::string errors = Drain(err[0]);
    EXPECT_EQ(status, 1) << "128 + " << SIGXFSZ << " is SIGXFSZ";
    // The state that cannot be kept: one line and no tagline.
    EXPECT_EQ(printed, "");
    EXPECT_TRUE(errors.starts_with("quipmill: cannot write the cycle's state " + p.dir.path()))
        << errors;
    EXPECT_TRUE(errors.ends_with(": File too large\n")) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    std::size_t leftovers = 0;
    for (const auto& entry : std::filesystem::directory_iterator(p.dir.path())) {
        leftovers += entry.path().filename().string().starts_with(".cycle-") ? 1 : 0;
    }
    EXPECT_EQ(leftovers, 0u);
}

}  // namespace
