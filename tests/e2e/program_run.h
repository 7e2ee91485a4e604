// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The real program, copied into a program folder of its own with its own
// QUIPMILL.INI, run on the offscreen platform.

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "tempdir.h"

struct RunResult {
    int status = -1;  // exit status; -1 when it had to be stopped
    std::string stderrText;
};

class ProgramFolder {
public:
    ProgramFolder() {
        std::filesystem::copy_file(QUIPMILL_BINARY, dir.file("quipmill"));
        ::chmod(dir.file("quipmill").c_str(), 0755);
    }

    void ini(const std::string& tagFile, const std::string& backupFile) {
        WriteBytes(dir.file("QUIPMILL.INI"), "[Defaults]\r\nTagFile=" + tagFile +
                                                 "\r\n[Backup]\r\nBackupFile=" + backupFile +
                                                 "\r\n");
    }

    // Starts the program without waiting for it.
    pid_t start(std::vector<std::string> args) {
        const std::string errPath = dir.file("stderr.txt");
        pid_t pid = ::fork();
        if (pid == 0) {
            FILE* err = std::freopen(errPath.c_str(), "w", stderr);
            (void)err;
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
            if (inChild) {
                inChild();
            }
            std::vector<char*> argv;
            std::string program = dir.file("quipmill");
            argv.push_back(program.data());
            for (auto& a : args) {
                argv.push_back(a.data());
            }
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        return pid;
    }

    // Runs the program; one that does not end by itself within the time is stopped.
    RunResult run(std::vector<std::string> args,
                  std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        const std::string errPath = dir.file("stderr.txt");
        pid_t pid = start(std::move(args));
        RunResult run;
        run.status = WaitForChild(pid, limit);
        run.stderrText = ReadBytes(errPath);
        return run;
    }

    std::string file(const std::string& name) const { return dir.file(name); }

    // Run in the child just before the program starts (limits, signal
    // dispositions); only calls that are safe after a fork.
    std::function<void()> inChild;

    TempDir dir;
};
