// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace quip {
namespace {

volatile sig_atomic_t g_stopSignal = 0;
int g_pipe[2] = {-1, -1};

// Only what is safe inside a signal handler: a flag and a write to the pipe.
extern "C" void RecordStopSignal(int signal) {
    const int savedErrno = errno;
    if (g_stopSignal == 0) {
        g_stopSignal = signal;
    }
    if (g_pipe[1] >= 0) {
        const char byte = 1;
        // A full pipe already holds the news.
        [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    }
    errno = savedErrno;
}

// A handler that does nothing, so the write that raised the signal fails with
// its error code. Unlike an ignored signal, a handled one is back to its
// default in a program started from here.
extern "C" void IgnoreSignal(int) {}

void Install(int signal, void (*handler)(int), bool keepIgnored) {
    struct sigaction old {};
    if (keepIgnored && ::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, nullptr);
}

}  // namespace

int InstallStopSignals() {
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
    }
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        Install(signal, RecordStopSignal, true);
    }
    for (int signal : {SIGPIPE, SIGXFSZ}) {
        Install(signal, IgnoreSignal, false);
    }
    return g_pipe[0];
}

int StopSignalReceived() {
    return g_stopSignal;
}

void DrainStopSignalPipe() {
    if (g_pipe[0] < 0) {
        return;
    }
    char buffer[64];
    while (::read(g_pipe[0], buffer, sizeof buffer) > 0) {
    }
}

std::string StopSignalName(int signal) {
    switch (signal) {
        case SIGTERM:
            return "SIGTERM";
        case SIGINT:
            return "SIGINT";
        case SIGHUP:
            return "SIGHUP";
        default:
            break;
    }
    return "signal " + std::to_string(signal);
}

}  // namespace quip
