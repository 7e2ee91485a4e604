// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

namespace quip {

// How lines of a tagline file end.
//   CrLf: the line-file layer's own rules (a CR ends a line; the whole-file
//         load also takes a lone LF), and CR LF is written.
//   Lf:   an LF ends a line, a CR just before it belongs to the line end, a
//         lone CR stays in its line; LF is written.
//   Auto: each file by the convention it holds: Lf for a file with an LF and
//         no CR, CrLf for every other.
enum class LineEnds { CrLf, Lf, Auto };

// The convention of bytes: Lf when they hold an LF and no CR, else CrLf.
inline LineEnds LineEndsOfText(std::string_view bytes) {
    return bytes.find('\r') == std::string_view::npos && bytes.find('\n') != std::string_view::npos
               ? LineEnds::Lf
               : LineEnds::CrLf;
}

// The bytes written after each line.
inline std::string_view LineEndBytes(LineEnds ends) {
    return ends == LineEnds::Lf ? std::string_view("\n") : std::string_view("\r\n");
}

// The bytes written after line, given the line end of the file's convention:
// that line end, except that an LF after a line whose last byte is a CR
// becomes CR LF. Read by the LF rules, the added CR is the line end's and the
// line's own CR stays in its line, so no byte of a line is lost on the next
// reading.
inline std::string_view LineEndAfter(std::string_view line, std::string_view lineEnd) {
    return lineEnd == "\n" && line.ends_with('\r') ? std::string_view("\r\n") : lineEnd;
}

}  // namespace quip
