// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "core/file.h"
#include "core/lineends.h"
#include "core/other_openers.h"

namespace quip {

// A text file read and written one line at a time: the layer under the
// de-dupe, the search, the merge and the export.
//
// Reading: a line is the bytes up to the next CR or Ctrl-Z (1Ah); LF, NUL and
// every other byte belong to the line, and a line may be of any length. A CR is
// consumed together with at most one LF right after it. A Ctrl-Z ends the data
// (unless SetCtrlZEndsData(false)) and is never consumed: from there on
// AtEndOfData() stays true and ReadLine() gives "" every time. The end of the
// bytes behaves like a Ctrl-Z. Bytes are taken as they are, never converted.
//
// Writing: each line is its bytes as they are, then CR LF.
//
// Those are the rules of LineEnds::CrLf, the default. With SetLineEnds(Lf) an
// LF ends a line instead, a CR right before it belongs to the line end, a lone
// CR stays in its line, and LF is written (CR LF after a line that ends in a
// lone CR, so that the CR stays in its line when the file is read again: see
// LineEndAfter). With Auto each opening takes the
// convention of the file it opens (LineEndsOfText over the data that reading
// takes, or over the whole file for appending; a file opened to be written
// anew gets CrLf). A Ctrl-Z means the same in every convention.
//
// Errors: every operation that fails records the program's error code and
// raises it as IoError before it returns, through check(); so a caller writes
// "operation; next operation" and a failure ends its handler at the call that
// failed. The handle is left in a safe state first: a failed opening leaves it
// closed; a read error ends the data as a Ctrl-Z would; a failed Close still
// closes the file; a failed write drops what the buffer held. Reading or
// writing a handle that is not open for it gives the codes of a file used in the
// wrong mode:
// 103 (not open), 104 (not open for reading), 105 (not open for writing).
//
// The destructor closes a file that is still open (writing out the buffer
// first, as Close does), so a raised failure never leaves a file open; it
// reports nothing.
class TextLineFile;

// The convention a file written from the file at path ends its lines with:
// the setting itself, or for Auto the convention path holds (CrLf when it
// cannot be read).
LineEnds LineEndsFor(LineEnds setting, const std::string& path);

// Appending's Ctrl-Z rule on an open file: when a Ctrl-Z is among its last 128
// bytes (all of them when it is shorter), the file is cut at the first such
// Ctrl-Z. Leaves the position at the end; gives kOk or the error code.
int CutAtCtrlZNearEnd(File& file);
// The convention of an open file's bytes from its start: CrLf at the first CR,
// Lf when an LF came and no CR (up to the first Ctrl-Z when stopAtCtrlZ), else
// CrLf. Reads through buffer; leaves the position anywhere. Gives kOk or the
// error code.
int LineEndsOfFile(File& file, std::vector<char>& buffer, bool stopAtCtrlZ, LineEnds& found);

class TextLineFile {
public:
    TextLineFile() = default;
    ~TextLineFile();
    TextLineFile(const TextLineFile&) = delete;
    TextLineFile& operator=(const TextLineFile&) = delete;

    // The size of the buffer that reading and writing go through (64 KiB unless
    // set), from the next opening on, also after Close and a new opening. The
    // size changes the speed only, never what is read or written.
    void SetReadBuffer(std::size_t size);

    // With false, a Ctrl-Z is an ordinary byte of its line when reading, so no
    // line after one is lost (the de-dupe rewrites the whole tagline file). It
    // holds from the next OpenForReading (and CountLines) on. True by default.
    void SetCtrlZEndsData(bool endsData);

    // The line-end convention, from the next opening (and CountLines) on.
    void SetLineEnds(LineEnds ends) { m_lineEnds = ends; }
    // The convention of the file opened last: CrLf or Lf, never Auto.
    LineEnds LineEndsInForce() const { return m_inForce; }

    // Names the file of a closed handle, for CountLines.
    void Assign(const std::string& path) { m_name = path; }

    // Each opening closes the handle first if it is still open, and the handle
    // bears the path as its name from then on, also when the opening fails. The
    // whole path is kept, whatever its length. Others may read the file while
    // it is open, never write it.

    // An existing file, read from its start.
    void OpenForReading(const std::string& path);
    // Creates the file or empties an existing one, and writes from its start.
    void OpenForWriting(const std::string& path);
    // Creates a new file, never over an existing one and never through a
    // link, that lets in its owner alone (0600) from its first moment.
    void OpenNewForWriting(const std::string& path);
    // An existing file, written at its end. If a Ctrl-Z is among its last 128
    // bytes (all of them when the file is shorter), the file is first cut at the
    // first such Ctrl-Z. No line end is added: if the last line has none, the
    // first line written continues it.
    void OpenForAppending(const std::string& path);

    // True when the next byte is a Ctrl-Z or no bytes are left. Consumes nothing.
    bool AtEndOfData();
    // The next line, its line end consumed; "" once the data has ended.
    std::string ReadLine();
    // As ReadLine, into line (reusing its storage: the fast path for long
    // files); gives false, with line empty, when the data had already ended.
    bool ReadLine(std::string& line);
    // As ReadLine(line), with line a view of the handle's own storage that
    // holds until the next call on the handle: a line that lies within the
    // buffer is not copied at all.
    bool ReadLineView(std::string_view& line);
    // Appends every line left to out, each followed by lineEnd: the same bytes
    // as reading each line and appending it and LineEndAfter(line, lineEnd).
    // Runs of lines whose bytes in the file already are those go over in one
    // piece each. With enough, it stops at a line's start once out holds that
    // many bytes or more, so a long file can be taken in pieces; gives true
    // while lines are left.
    bool ReadLinesInto(std::string& out, std::string_view lineEnd,
                       std::size_t enough = static_cast<std::size_t>(-1));

    // Writes the bytes of text as they are (a CR or LF inside stays), then CR LF.
    void WriteLine(std::string_view text);

    // Writes bytes as they are, with no line end of their own.
    void WriteBytes(std::string_view bytes);
    // Writes out what the buffer holds and flushes the file to the disk.
    void Sync();
    // Drops what the buffer holds and cuts the file being written at size, so
    // that writing goes on from there.
    void CutAt(std::int64_t size);
    // The version of the open file, as it stands on disk now.
    FileStamp Stamp() const { return m_file.stamp(); }
    // The hash (HashOfBytes) of the open file's whole content, read apart
    // from the lines; none when it cannot be read.
    std::optional<std::uint64_t> HashOfContent() const { return HashOfFile(m_file.fd()); }

    // Writes out what the buffer holds (when writing), then closes the file. The
    // handle keeps its name and buffer size. Closing a closed handle does nothing.
    void Close();

    // The number of lines that ReadLine gives before AtEndOfData becomes true,
    // counted in a pass of its own over the file of the handle's name (opened for
    // reading and closed again). Counts above the 32-bit range give INT32_MAX.
    std::int32_t CountLines();

    // Raises the recorded error code as IoError, clearing it. Every operation
    // already ends with it, so it raises only what an operation left behind.
    void check();

    const std::string& Name() const { return m_name; }
    bool IsOpen() const { return m_mode != Mode::Closed; }

private:
    enum class Mode { Closed, Reading, Writing };

    void record(int code);
    void require(Mode mode);
    void open(const std::string& path, OpenMode openMode, Mode mode);
    int detectLineEnds(bool stopAtCtrlZ);
    void closeQuietly();
    bool refill();
    bool nextByteReady();
    void put(const char* data, std::size_t size);
    void flush();

    std::string m_name;
    File m_file;
    Mode m_mode = Mode::Closed;
    int m_error = kOk;

    std::size_t m_bufferSize = 64 * 1024;
    std::vector<char> m_buffer;
    std::string m_spill;     // a line read as a view that did not lie within the buffer
    std::size_t m_pos = 0;   // reading: next byte; writing: bytes held
    std::size_t m_fill = 0;  // reading: bytes of data in the buffer

    bool m_ctrlZEndsData = true;
    bool m_readCtrlZEnds = true;  // the setting in force for the open file
    bool m_lastBuffer = false;    // the buffer holds the data's last bytes
    bool m_atEnd = false;         // the data has ended
    bool m_skipLf = false;        // a CR was consumed; an LF right after it goes too

    LineEnds m_lineEnds = LineEnds::CrLf;
    LineEnds m_inForce = LineEnds::CrLf;  // for the open file
};

}  // namespace quip
