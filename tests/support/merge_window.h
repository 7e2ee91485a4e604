// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The real main window as a second program (merge_driver, whose path the test
// has as MERGE_DRIVER), in a program folder of its own: each start() clicks
// Merge with the files given picked, finish() gives the boxes the merge
// showed, and stop() ends the program and gives its status. A program that
// says nothing within the limit is stopped, so a hang fails a test instead of
// blocking it.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "child_process.h"

class MergeWindow {
public:
    // stderrPath: where the program's standard error goes; inChild runs in the
    // child before the program starts.
    MergeWindow(const std::string& programDir, const std::string& runtimeDir,
                const std::string& stderrPath = "/dev/null",
                const std::function<void()>& inChild = {},
                std::chrono::milliseconds limit = std::chrono::seconds(120))
        : m_limit(limit) {
        int in[2];
        int out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            FILE* err = std::freopen(stderrPath.c_str(), "w", stderr);
            (void)err;
            if (inChild) {
                inChild();
            }
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            ::setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
            std::string program = MERGE_DRIVER;
            std::string folder = programDir;
            char* argv[] = {program.data(), folder.data(), nullptr};
            ::execv(program.c_str(), argv);
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        m_to = ::fdopen(in[1], "w");
        m_from = out[0];
        startBoxes = readUntil("ready");
    }
    ~MergeWindow() {
        if (m_pid > 0) {
            stop(0);
        }
        if (m_from >= 0) {
            ::close(m_from);
        }
    }
    MergeWindow(const MergeWindow&) = delete;
    MergeWindow& operator=(const MergeWindow&) = delete;

    // Clicks Merge with these files picked.
    void start(const std::vector<std::string>& picks) {
        std::string line;
        for (const std::string& pick : picks) {
            line += (line.empty() ? "" : "\t") + pick;
        }
        std::fprintf(m_to, "%s\n", line.c_str());
        std::fflush(m_to);
    }
    // The boxes the merge showed.
    std::vector<std::string> finish() { return readUntil("end"); }
    // Sends the signal (none for 0), ends the program's input and waits for it
    // to end: its exit status, 128 + the signal that ended it, or -1.
    int stop(int signal) {
        if (signal != 0) {
            ::kill(m_pid, signal);
        }
        if (m_to) {
            std::fclose(m_to);
            m_to = nullptr;
        }
        const int status = WaitForChild(m_pid, m_limit);
        m_pid = -1;
        return status;
    }

    std::vector<std::string> startBoxes;

private:
    // The lines up to the mark; at the program's end or past the limit, those
    // that came (a program past the limit is stopped).
    std::vector<std::string> readUntil(const std::string& mark) {
        std::vector<std::string> lines;
        const auto deadline = std::chrono::steady_clock::now() + m_limit;
        for (;;) {
            const std::size_t end = m_pending.find('\n');
            if (end != std::string::npos) {
                std::string line = m_pending.substr(0, end);
                m_pending.erase(0, end + 1);
                if (line == mark) {
                    return lines;
                }
                lines.push_back(std::move(line));
                continue;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd ready{m_from, POLLIN, 0};
            const int polled = m_from < 0 || left.count() <= 0
                                   ? 0
                                   : ::poll(&ready, 1, static_cast<int>(left.count()));
            if (polled < 0 && errno == EINTR) {
                continue;
            }
            if (polled <= 0) {
                if (m_pid > 0) {
                    ::kill(m_pid, SIGKILL);
                }
                return lines;
            }
            char buffer[4096];
            const ssize_t got = ::read(m_from, buffer, sizeof buffer);
            if (got <= 0) {
                return lines;
            }
            m_pending.append(buffer, static_cast<std::size_t>(got));
        }
    }

    std::chrono::milliseconds m_limit;
    pid_t m_pid = -1;
    FILE* m_to = nullptr;
    int m_from = -1;
    std::string m_pending;
};
