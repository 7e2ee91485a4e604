// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/codepage.h"
#include "core/lineends.h"
#include "ops/convert.h"

namespace quip {

// Fortune cookie files, as fortune(6) and strfile(8) know them: cookies
// separated by lines that hold only "%", with an index NAME.dat beside the
// file NAME.

// True when a strfile index stands beside the file: NAME.dat, a regular file
// that begins with an index's header.
bool HasStrfileIndex(const std::string& path);

// The taglines of a fortune file's text: every cookie's lines (ended by LF,
// CR LF or a lone CR) with their blanks at both ends trimmed, joined by one
// blank, each cookie that is not empty then followed by lineEnd. A Ctrl-Z
// ends the data, as in every file the program reads; a byte order mark at
// the start is no part of the first cookie.
struct FortuneTaglines {
    std::string lines;
    std::int64_t count = 0;
};
FortuneTaglines TaglinesOfFortuneText(std::string_view text, std::string_view lineEnd);

// The taglines of the fortune file at path for a tagline file in the code
// page target, each followed by lineEnd: its text converted first (see
// ConvertForTagFile; source: the page of a text that is neither UTF-8 nor
// held by target). Throws QuipError: the file cannot be read, or its text
// cannot go into target (the message names the file, the line and the
// character).
FortuneTaglines ReadFortuneFile(const std::string& path, const CodePage& target,
                                const CodePage& source, std::string_view lineEnd);
// The line ends of the fortune file at path: Lf when it holds LFs and no CR.
LineEnds FortuneFileLineEnds(const std::string& path);

// The most bytes a fortune file may hold: strfile's index gives every
// cookie's offset, and the end of the text, in 32 bits.
constexpr std::uint64_t kMostFortuneBytes = 0xFFFFFFFFu;

// A fortune file made from taglines (bytes in page, each followed by LF):
// UTF-8 text with LF ends, one cookie a tagline, and its index as strfile
// makes it with no options. Lines that are empty or blank, or that are only
// "%" (fortune would read a separator), make no cookie; a CR or LF inside a
// tagline becomes a blank.
struct FortuneFile {
    std::string text;
    std::string index;
    std::int64_t cookies = 0;
};
class FortuneWriter {
public:
    explicit FortuneWriter(const CodePage& page, std::uint64_t mostBytes = kMostFortuneBytes)
        : m_page(page), m_utf8(page), m_mostBytes(mostBytes) {}
    // Adds a tagline's cookie; false, with nothing added, when it would take
    // the text past mostBytes.
    [[nodiscard]] bool add(std::string_view tagline);
    // Ends the file and gives it; the writer is empty afterwards.
    FortuneFile finish();

private:
    CodePage m_page;
    Utf8Appender m_utf8;
    std::uint64_t m_mostBytes;
    FortuneFile m_file;
    std::string m_offsets;
    std::uint32_t m_longest = 0;
    std::uint32_t m_shortest = 0xFFFFFFFFu;
    bool m_first = true;
};

// The files besides the tagline file and the program itself that a fortune
// file and its index are never written over ("" for none).
struct FortuneKeptFiles {
    std::string settingsFile;  // Quipmill's settings file
    std::string backupFile;    // the tagline file's backup
};

// Writes the tagline file at tagFile (read by lineEnds) as the fortune file
// out and its index out + ".dat".
//
// Refused with nothing changed: a name that is a folder, no regular file,
// the tagline file, a kept file or the program itself (also by another name,
// or, for a file that does not exist yet, by its resolved path), and a text
// that would pass mostBytes (strfile's 32-bit offsets).
//
// What a killed run left beside the two names (the program's own new files,
// never held, the user's) is removed first. Both new files are then written
// beside their names and flushed before either is put in place, so a write
// failure (a full disk, a file size limit) leaves the old ones. They are put
// in place in three renames, each leaving a pair that fortune reads whole
// cookies from: where an index stands, first an index of the cookies that
// begin at the same offsets in the old text and the new one, then the new
// text, then its index. No hard link is made (vfat and exFAT refuse them).
// Gives the number of cookies written; throws QuipError.
std::int64_t WriteFortuneFile(const std::string& tagFile, const std::string& out,
                              const CodePage& page, LineEnds lineEnds,
                              const FortuneKeptFiles& kept = {},
                              std::uint64_t mostBytes = kMostFortuneBytes);

}  // namespace quip
