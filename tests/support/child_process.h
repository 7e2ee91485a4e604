// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Waiting for a program a test started.

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

// For a child: the stop signals as a terminal would give them, whatever the
// test runner ignores or blocks.
inline void DefaultSignals() {
    for (int s : {SIGTERM, SIGINT, SIGHUP}) {
        ::signal(s, SIG_DFL);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Waits for the child; one that does not end within the limit is killed.
// Gives its exit status (128 + the signal for one that a signal ended), or -1
// when it had to be stopped.
inline int WaitForChild(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int wstatus = 0;
    while (::waitpid(pid, &wstatus, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &wstatus, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}
