#pragma once

#include <cstdint>
#include <string>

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
};

}  // namespace quip
