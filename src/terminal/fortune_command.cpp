// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/fortune_command.h"

#include <signal.h>

#include "core/errors.h"
#include "core/profile.h"
#include "core/settings_file.h"
#include "ops/fortune.h"
#include "terminal/terminal_settings.h"

namespace quip {

int RunFortuneCommand(const std::vector<std::string>& args, const std::string& settingsFile,
                      std::FILE* err) {
    if (args.size() < 2 || args[1].empty()) {
        return FailLine(err,
                        "--fortune needs the name of the fortune file to write (--fortune OUT "
                        "[FILE])");
    }
    if (args.size() > 3) {
        return FailLine(err, "--fortune takes one tagline file at most");
    }
    const ProfileFile ini(settingsFile);
    // As --pick: the code page, and each file by the line ends it holds
    // unless the settings ask for LF.
    const TerminalSettings settings = ReadTerminalSettings(ini);
    std::string tagFile;
    if (args.size() == 3) {
        tagFile = args[2];
    } else {
        std::string failure;
        tagFile = DefaultTagFile(ini, settingsFile, "--fortune OUT FILE", failure);
        if (!failure.empty()) {
            return FailLine(err, failure);
        }
    }
    if (tagFile.empty()) {
        return FailLine(err, "no tagline file: the name given is empty");
    }
    // A write past a file size limit (ulimit -f) fails as a full disk does,
    // with its line, instead of ending the program with no word.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
    const FortuneKeptFiles kept{settingsFile, ReadTextSetting(ini, "Backup", "BackupFile")};
    try {
        WriteFortuneFile(tagFile, args[1], settings.codePage, settings.lineEnds, kept);
    } catch (const IoError& failure) {
        // Reading the tagline file: the failure names no file of its own.
        return FailLine(err, tagFile + ": " + failure.what());
    } catch (const QuipError& failure) {
        return FailLine(err, failure.what());
    }
    return 0;
}

}  // namespace quip
