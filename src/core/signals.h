// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace quip {

// The signals that ask the program to end (SIGTERM, SIGINT, SIGHUP) never cut
// an operation short: their handlers only record the signal, and the windows
// learn of it from a pipe they watch. SIGPIPE and SIGXFSZ end nothing either,
// so a write past a file size limit fails as a full disk does.
//
// Installs the handlers; a signal that was ignored when the program started
// (nohup) stays ignored. Gives the end of the pipe to watch for reading, or
// -1 when no pipe could be made (the signals are then still only recorded).
int InstallStopSignals();

// The first stop signal received, or 0 when none came.
int StopSignalReceived();

// Empties the pipe once its news has been taken.
void DrainStopSignalPipe();

// "SIGTERM", "SIGINT", "SIGHUP"; "signal <n>" for any other.
std::string StopSignalName(int signal);

}  // namespace quip
