// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "core/file.h"
#include "core/new_file.h"

namespace quip {

// A byte copy in two steps: the constructor checks both files and makes the
// copy beside the destination (or, in a folder that takes no new files, over
// it), and finish() puts it in place, flushed to disk. The merge has the
// bytes copied and the backup put in place on a thread of its own while it
// builds the merged file. A destination that is an existing folder gets the
// source's file name in it.
class ByteCopy {
public:
    // With later, the bytes come from copyFrom.
    ByteCopy(const std::string& source, const std::string& destination, bool later = false);

    // The bytes of source from its start, read at offsets of their own so
    // that its position stays where another reader has it; then finish().
    // A source that another program wrote meanwhile is no version to keep:
    // the old destination stays, and ChangedMeanwhileError tells of it.
    void copyFrom(const File& source, const FileStamp& version, const std::string& sourceName);

    void finish();

private:
    std::string m_cannotCreate;
    File m_held;
    NewFileBeside m_to;
    bool m_later = false;
    bool m_pending = false;
};

// Copies the bytes of source into destination: inside the system where it
// can, else (another file system) in chunks of 8192 bytes. A
// destination that is an existing folder gets the source's file name in it.
// The destination is emptied only once it is held for the copy alone, so a
// destination that is the source itself (or is open elsewhere) fails before a
// byte changes. Throws QuipError "Cannot open file <source>", "Cannot create
// file <destination's full path>", "Stream read error" or "Stream write error".
void CopyFileChunked(const std::string& source, const std::string& destination);

}  // namespace quip
