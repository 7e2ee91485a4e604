// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "core/file.h"
#include "core/lineends.h"

namespace quip {

// A whole tagline file held in memory for the sort: every byte of the file in
// one buffer, and the lines as views into it (up to the first NUL). Moving a
// LineList keeps the views valid; copying one does not, so it cannot be copied.
struct LineList {
    LineList() = default;
    LineList(LineList&&) = default;
    LineList& operator=(LineList&&) = default;
    LineList(const LineList&) = delete;
    LineList& operator=(const LineList&) = delete;

    std::string text;
    std::vector<std::string_view> lines;
    // The version of the file the lines came from, and its permission bits.
    FileStamp stamp;
    unsigned mode = 0644;
    // The convention the lines were split by: CrLf or Lf.
    LineEnds lineEnds = LineEnds::CrLf;
};

// Loads a whole file, opened for this program alone and closed again before the
// text is split. A line runs up to the next CR, LF or NUL; after it one CR and
// then one LF are skipped where they stand, so CR LF, a lone CR and a lone LF
// each end one line, while LF CR and CR CR are two line ends. The text ends at
// the first NUL. A line end at the very end starts no further line.
// Those are the rules of LineEnds::CrLf. With Lf, only an LF ends a line, a CR
// right before it belongs to the line end and a lone CR stays in its line; Auto
// takes Lf for a text (up to its first NUL) with an LF and no CR, else CrLf.
// Throws QuipError "Cannot open file <path>" when the file cannot be opened,
// IoError when it cannot be read, and ChangedMeanwhileError when another
// program wrote the file while it was read (so the bytes may be a mix).
LineList LoadWholeFile(const std::string& path, LineEnds ends = LineEnds::CrLf);

// Creates the file anew for this program alone (replacing one of that name) and
// writes every line followed by CR LF, nothing else. Throws QuipError "Cannot
// create file <path>" when it cannot be created and "Stream write error" when
// it cannot be written or closed in full. After a write failure the incomplete
// file stays where it is: whether to remove it is the caller's decision.
// shownName, when given, is the name the failure speaks of (the file the user
// knows, when the lines are written under a temporary name first).
void SaveWholeFile(const std::string& path, const std::vector<std::string_view>& lines,
                   const std::string& shownName = {});
// Writes every line followed by CR LF (LF for LineEnds::Lf, as LineEndAfter
// says) into an open file.
// Throws QuipError "Stream write error" when it cannot be written in full.
void WriteWholeLines(File& file, const std::vector<std::string_view>& lines,
                     LineEnds ends = LineEnds::CrLf);

// The failure of an operation whose tagline file another program changed
// while the operation worked on it: nothing was replaced.
class ChangedMeanwhileError : public QuipError {
public:
    explicit ChangedMeanwhileError(const std::string& tagFile);
};

}  // namespace quip
