// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Waiting for a program a test started.

#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <string>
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

// Waits until the child stops itself (a shim holds it at a moment of its
// run, support/other_writer_preload.cpp): true. False when it ends first
// (its status in *ended, as WaitForChild gives it) or neither comes within
// the limit (killed, -1).
inline bool WaitUntilHeld(pid_t pid, std::chrono::milliseconds limit, int* ended) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int wstatus = 0;
    pid_t got = 0;
    while ((got = ::waitpid(pid, &wstatus, WNOHANG | WUNTRACED)) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &wstatus, 0);
            *ended = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (got == pid && WIFSTOPPED(wstatus)) {
        return true;
    }
    *ended = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    return false;
}

// The child's main thread asleep in poll(), where an idle Qt event loop
// waits: the program has started and waits for its user. (Reading a child's
// system call needs no more rights than a parent has.)
inline bool WaitsInItsEventLoop(pid_t pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    std::ifstream statFile(proc + "/stat");
    std::string stat;
    std::getline(statFile, stat);
    const std::size_t paren = stat.rfind(')');
    if (paren == std::string::npos || paren + 2 >= stat.size() || stat[paren + 2] != 'S') {
        return false;
    }
    std::ifstream callFile(proc + "/syscall");
    long call = -1;
    if (!(callFile >> call)) {
        return false;  // "running"
    }
#ifdef SYS_poll
    if (call == SYS_poll) {
        return true;
    }
#endif
    return call == SYS_ppoll;
}

// Waits until the child waits in its event loop: true, the child still
// running. False when it ended first, or did not come to it within the limit
// (then it is killed); either way it has been waited for.
inline bool WaitUntilIdle(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int wstatus = 0;
    while (::waitpid(pid, &wstatus, WNOHANG) == 0) {
        if (WaitsInItsEventLoop(pid)) {
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &wstatus, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return false;
}
