// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

#include "core/codepage.h"
#include "core/lineends.h"

namespace quip {

// Which line of a run of duplicates the de-dupe keeps, and in what order the
// file comes out: sorted (the first in the sorted file), or the file's own
// order (the first in the file, where it stands).
enum class DedupeOrder { Sorted, File };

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
    // The single-byte code page a picked file is read in when its bytes are
    // neither UTF-8 nor held by the tagline files' own code page.
    CodePage mergeCodePage;
    DedupeOrder dedupeOrder = DedupeOrder::Sorted;
    // A CodePage value that names no code page the program can use (Windows-1252
    // is used instead), for the warning at start; else empty.
    std::string unknownCodePage;
};

}  // namespace quip
