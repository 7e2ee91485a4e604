#pragma once

#include <cstdint>
#include <string>

#include "platform/codepage.h"
#include "platform/lineends.h"

namespace quip {

// The settings held in memory, loaded from QUIPMILL.INI each time the main
// window is shown.
struct Settings {
    std::string tagFileName;
    std::string dumpFileName;
    std::string backupFileName;
    std::string editorName;
    bool splitOn = true;
    bool markersOn = true;
    std::int32_t splitLineCount = 100;
    // How the tagline files' bytes are shown, typed, matched and collated, and
    // how their lines end.
    CodePage codePage;
    LineEnds lineEnds = LineEnds::CrLf;
    // A CodePage value that names no code page the program can use (Windows-1252
    // is used instead), for the warning at start; else empty.
    std::string unknownCodePage;
};

}  // namespace quip
