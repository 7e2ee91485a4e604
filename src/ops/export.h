// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

#include "core/texts.h"
#include "ops/host.h"

namespace quip {

// The first line of every export file.
inline const std::string kExportBanner =
    std::string("Taglines Exported By ") + kAppTitle + " " + VersionText();

// The name of one numbered export file. Only the file-name part of the path
// changes, so a "." in a folder name never moves the export elsewhere: up to
// four characters after its first "." are replaced by the number
// ("OUT.TXT", "1" gives "OUT.1"; "TAGS.OLD.TXT" gives "TAGS.TXT1"). A file
// name without a "." gets "." and the number; an empty one the number alone.
std::string NumberedFileName(std::string_view name, std::string_view number);

// What the export dialog holds when OK is pressed.
struct ExportRequest {
    std::string fileName;  // as typed: bytes of a path, not upper-cased
    bool split = false;
    bool markers = false;
    std::string linesPerPartText;  // read only in split mode
};

// Writes the results window to the export file, or to numbered export files
// of linesPerPart lines each, and takes the exported lines out of it. Status
// panel 1 reads "Exporting..." and the cursor is busy meanwhile; at the end,
// and on every way out, "Idle" and the normal cursor come back. An existing
// file of the typed name is overwritten only after a Yes. Before the first
// file is opened every name the export will write is checked: one that is no
// regular file (a FIFO, a device), or that is the tagline file, its backup,
// the settings file or the program itself, is refused and nothing is
// written. A raised failure leaves the files completed before it as written;
// in split mode their lines have left the results window and the rest stay.
void ExportResults(const FileContext& context, Feedback& feedback, ResultLines& results,
                   const ExportRequest& request);

}  // namespace quip
