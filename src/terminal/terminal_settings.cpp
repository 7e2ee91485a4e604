// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/terminal_settings.h"

#include <optional>

#include "core/errors.h"
#include "core/settings_file.h"

namespace quip {

TerminalSettings ReadTerminalSettings(const ProfileFile& ini) {
    TerminalSettings settings;
    if (ini.readStatus() != kOk) {
        return settings;
    }
    // Only a value read as Lf changes anything; whatever else the setting holds leaves lineEnds at
    // Auto.
    if (LineEndsFromText(ReadTextSetting(ini, "Preferences", "LineEnds")) == LineEnds::Lf) {
        settings.lineEnds = LineEnds::Lf;
    }
    const std::string name = ReadTextSetting(ini, "Preferences", "CodePage");
    // A name that is refused leaves codePage at its default and is kept in unknownCodePage, so a
    // caller can still report it.
    if (const std::optional<CodePage> page = CodePage::Named(name)) {
        settings.codePage = *page;
        settings.codePageName = name;
    } else {
        settings.unknownCodePage = name;
    }
    return settings;
}

std::string DefaultTagFile(const ProfileFile& ini, const std::string& settingsFile,
                           const std::string& command, std::string& failure) {
    // Unlike ReadTerminalSettings, which falls back to defaults in silence, this reports an
    // unreadable file, so that it isn't mistaken for a missing TagFile. On success failure is left
    // untouched.
    if (const int status = ini.readStatus(); status != kOk) {
        failure = "cannot read " + settingsFile + ": " + IoErrorText(status);
        return {};
    }
    std::string tagFile = ReadTextSetting(ini, "Defaults", "TagFile");
    if (tagFile.empty()) {
        failure = "no tagline file: name one (" + command + "), or as TagFile in " + settingsFile;
    }
    return tagFile;
}

// The fixed result lets a caller report and give its exit status in one return statement.
int FailLine(std::FILE* err, const std::string& message) {
    std::fprintf(err, "quipmill: %s\n", message.c_str());
    return 1;
}

}  // namespace quip
