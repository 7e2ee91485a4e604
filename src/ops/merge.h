#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ops/host.h"

namespace quip {

// The attribute bits of a file or folder that HasAttribute knows: read-only
// (no one may write the file), hidden (a name that begins with a dot) and
// folder. The merge asks for the folder bit.
enum FileAttribute : std::uint16_t {
    kAttributeReadOnly = 0x01,
    kAttributeHidden = 0x02,
    kAttributeFolder = 0x10,
};

// True when the named file or folder exists and has every one of the bits.
bool HasAttribute(const std::string& name, std::uint16_t attributes);

// Copies the bytes of source into destination: inside the system where it
// can, else (another file system) in chunks of 8192 bytes. A
// destination that is an existing folder gets the source's file name in it.
// The destination is emptied only once it is held for the copy alone, so a
// destination that is the source itself (or is open elsewhere) fails before a
// byte changes. Throws QuipError "Cannot open file <source>", "Cannot create
// file <destination's full path>", "Stream read error" or "Stream write error".
void CopyFileChunked(const std::string& source, const std::string& destination);

// The merge, once the files are picked: copies the current tagline file over
// the backup file, then appends every line of each picked file to it, in the
// order given, and reports how many files were merged. A picked file that
// fails part-way (a full disk) leaves none of its lines behind; the files
// before it stay appended.
void MergeFiles(const FileContext& context, Feedback& feedback,
                const std::vector<std::string>& picked);

// Clears what a killed run left beside the tagline file before an operation
// works on it: new files never put in place are removed, and lines half
// appended by a merge that was stopped are cut away, so the file is as it was
// before that picked file.
void TidyAfterKilledRun(const std::string& tagFile);

}  // namespace quip
