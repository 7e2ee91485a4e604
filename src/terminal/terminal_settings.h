// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdio>
#include <string>

#include "core/codepage.h"
#include "core/lineends.h"
#include "core/profile.h"

namespace quip {

// What the terminal commands (--pick, --fortune) take from the settings file.
struct TerminalSettings {
    // Windows-1252 when the setting is missing or names no code page.
    CodePage codePage;
    // The CodePage setting as written when it names a code page, else "".
    std::string codePageName;
    // The CodePage setting when it names no code page, else "".
    std::string unknownCodePage;
    // Each file is read by the convention it holds (a file with CRs by the
    // program's own rules), unless the settings ask for LF.
    LineEnds lineEnds = LineEnds::Auto;
};
// The settings of an unreadable settings file are the defaults.
TerminalSettings ReadTerminalSettings(const ProfileFile& ini);

// The default tagline file (TagFile) for a command given no file. "" when
// there is none, with the line that says why in failure (command: how the
// command names a file, such as "--pick FILE").
std::string DefaultTagFile(const ProfileFile& ini, const std::string& settingsFile,
                           const std::string& command, std::string& failure);

// Writes "quipmill: <message>" as one line on standard error; gives status 1.
int FailLine(std::FILE* err, const std::string& message);

}  // namespace quip
