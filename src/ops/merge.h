// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/lineends.h"
#include "ops/host.h"

namespace quip {

// How one picked file's lines arrive in the merged file.
struct PickedFileRules {
    LineEnds lineEndSetting = LineEnds::CrLf;  // the setting the picked file is read by
    std::optional<LineEnds> target;            // the merged file's line ends; none while empty
    bool dropByteOrderMark = false;            // a UTF-8 byte order mark at its start goes
};

// The bytes one picked file adds to the merged file, handed to put in pieces
// of about a megabyte, each of whole lines: its lines as the line reader
// reads them (up to a Ctrl-Z), each followed by the target's line end (the
// picked file's own when there is no target yet); nothing for a file that
// holds a UTF-8 byte order mark alone (and its line end). Gives the convention used.
// Raises the I/O failure of opening or reading it, and "<name> is not a
// regular file".
LineEnds AppendPickedFile(const std::string& name, const PickedFileRules& rules,
                          const std::function<void(std::string_view)>& put);

// The merge, once the files are picked: copies the current tagline file over
// the backup file, then builds the merged file beside the tagline file (its
// bytes, then every line of each picked file in the order given) and puts it
// in the tagline file's place, and reports how many files were merged. When a
// picked file fails, the files before it are merged and none of its lines is;
// when another program changed the tagline file meanwhile, its version stays
// and the failure says so. A tagline file in a folder that takes no new files
// is refused with a box that names the folder, before anything changes.
//
// Each picked file arrives in the tagline file's code page (ConvertForTagFile);
// one whose text the code page cannot hold fails with a box that names it, its
// line and the character. A fortune file (pickedAsFortune, or one with a
// strfile index beside it) gives one tagline a cookie, and the box then also
// counts the taglines merged.
void MergeFiles(const FileContext& context, Feedback& feedback,
                const std::vector<std::string>& picked, bool pickedAsFortune = false);

}  // namespace quip
