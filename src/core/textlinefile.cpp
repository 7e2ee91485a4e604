// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/textlinefile.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace quip {
namespace {

// The bytes equal to end (CR or LF) among size bytes, sixteen at a time in the
// compiler's portable vectors (SSE2 on x86-64): each equal byte adds one to its
// lane, and the lanes are summed before any of them can overflow.
std::size_t CountLineEnds(const char* bytes, std::size_t size, char end) {
    using Block = unsigned char __attribute__((vector_size(16)));
    constexpr std::size_t kBlock = sizeof(Block);
    constexpr std::size_t kMostPerLane = 255;
    Block want;
    for (std::size_t lane = 0; lane < kBlock; ++lane) {
        want[lane] = static_cast<unsigned char>(end);
    }
    std::size_t count = 0;
    std::size_t i = 0;
    while (i + kBlock <= size) {
        Block lanes = {};
        for (std::size_t n = 0; n < kMostPerLane && i + kBlock <= size; ++n, i += kBlock) {
            Block block;
            std::memcpy(&block, bytes + i, kBlock);
            // An equal byte compares as all ones: subtracting it adds one.
            lanes -= reinterpret_cast<Block>(block == want);
        }
        for (std::size_t lane = 0; lane < kBlock; ++lane) {
            count += lanes[lane];
        }
    }
    for (; i < size; ++i) {
        count += bytes[i] == end ? 1 : 0;
    }
    return count;
}

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kCtrlZ = '\x1A';

// Appending looks for a Ctrl-Z only among the file's last bytes: an older one
// stays where it is, and so do the lines behind it.
constexpr std::int64_t kCtrlZWindow = 128;

// The codes of a file used in the wrong mode.
constexpr int kFileNotOpen = 103;
constexpr int kNotOpenForInput = 104;
constexpr int kNotOpenForOutput = 105;

}  // namespace

LineEnds LineEndsFor(LineEnds setting, const std::string& path) {
    if (setting != LineEnds::Auto) {
        return setting;
    }
    try {
        TextLineFile file;
        file.SetLineEnds(LineEnds::Auto);
        file.OpenForReading(path);
        const LineEnds ends = file.LineEndsInForce();
        file.Close();
        return ends;
    } catch (const IoError&) {
        return LineEnds::CrLf;
    }
}

int CutAtCtrlZNearEnd(File& file) {
    std::int64_t size = file.size();
    if (size < 0) {
        return static_cast<int>(-size);
    }
    const std::int64_t start = std::max<std::int64_t>(0, size - kCtrlZWindow);
    if (int rc = file.seek(start); rc != kOk) {
        return rc;
    }
    char tail[kCtrlZWindow];
    std::size_t got = 0;
    while (got < static_cast<std::size_t>(size - start)) {
        std::int64_t n = file.read(tail + got, sizeof tail - got);
        if (n < 0) {
            return static_cast<int>(-n);
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    if (const void* z = std::memchr(tail, kCtrlZ, got)) {
        size = start + (static_cast<const char*>(z) - tail);
        if (int rc = file.truncate(size); rc != kOk) {
            return rc;
        }
    }
    return file.seek(size);
}

int LineEndsOfFile(File& file, std::vector<char>& buffer, bool stopAtCtrlZ, LineEnds& found) {
    if (int rc = file.seek(0); rc != kOk) {
        return rc;
    }
    bool sawLf = false;
    for (;;) {
        const std::int64_t got = file.read(buffer.data(), buffer.size());
        if (got < 0) {
            return static_cast<int>(-got);
        }
        if (got == 0) {
            break;
        }
        auto size = static_cast<std::size_t>(got);
        bool last = false;
        if (stopAtCtrlZ) {
            if (const void* z = std::memchr(buffer.data(), kCtrlZ, size)) {
                size = static_cast<std::size_t>(static_cast<const char*>(z) - buffer.data());
                last = true;
            }
        }
        if (std::memchr(buffer.data(), kCr, size) != nullptr) {
            found = LineEnds::CrLf;
            return kOk;
        }
        sawLf = sawLf || std::memchr(buffer.data(), kLf, size) != nullptr;
        if (last) {
            break;
        }
    }
    found = sawLf ? LineEnds::Lf : LineEnds::CrLf;
    return kOk;
}

TextLineFile::~TextLineFile() {
    closeQuietly();
}

void TextLineFile::SetReadBuffer(std::size_t size) {
    m_bufferSize = std::max<std::size_t>(size, 1);
}

void TextLineFile::SetCtrlZEndsData(bool endsData) {
    m_ctrlZEndsData = endsData;
}

void TextLineFile::OpenForReading(const std::string& path) {
    open(path, OpenMode::Read, Mode::Reading);
}

void TextLineFile::OpenForWriting(const std::string& path) {
    open(path, OpenMode::Write, Mode::Writing);
}

void TextLineFile::OpenNewForWriting(const std::string& path) {
    open(path, OpenMode::CreateNew, Mode::Writing);
}

void TextLineFile::WriteBytes(std::string_view bytes) {
    require(Mode::Writing);
    put(bytes.data(), bytes.size());
    check();
}

void TextLineFile::Sync() {
    require(Mode::Writing);
    flush();
    if (m_error == kOk) {
        record(m_file.sync());
    }
    check();
}

void TextLineFile::CutAt(std::int64_t size) {
    require(Mode::Writing);
    m_pos = 0;
    record(m_file.truncate(size));
    if (m_error == kOk) {
        record(m_file.seek(size));
    }
    check();
}

void TextLineFile::OpenForAppending(const std::string& path) {
    open(path, OpenMode::Append, Mode::Writing);
}

bool TextLineFile::AtEndOfData() {
    require(Mode::Reading);
    bool ended = !nextByteReady();
    check();
    return ended;
}

std::string TextLineFile::ReadLine() {
    std::string line;
    ReadLine(line);
    return line;
}

bool TextLineFile::ReadLine(std::string& line) {
    line.clear();
    require(Mode::Reading);
    if (!nextByteReady()) {
        check();
        return false;
    }
    // Whole runs up to the next line end; a Ctrl-Z that ends the data already
    // ends the buffer's fill, so it needs no search of its own.
    const bool lf = m_inForce == LineEnds::Lf;
    const char lineEnd = lf ? kLf : kCr;
    for (;;) {
        const char* begin = m_buffer.data() + m_pos;
        const std::size_t available = m_fill - m_pos;
        if (const void* cr = std::memchr(begin, lineEnd, available)) {
            const auto length = static_cast<std::size_t>(static_cast<const char*>(cr) - begin);
            line.append(begin, length);
            m_pos += length + 1;
            if (!lf) {
                m_skipLf = true;
            } else if (!line.empty() && line.back() == kCr) {
                line.pop_back();  // CR LF ends the line as one
            }
            break;
        }
        line.append(begin, available);
        m_pos = m_fill;
        if (!refill()) {
            break;
        }
    }
    check();
    return true;
}

bool TextLineFile::ReadLineView(std::string_view& line) {
    line = {};
    require(Mode::Reading);
    if (!nextByteReady()) {
        check();
        return false;
    }
    const bool lf = m_inForce == LineEnds::Lf;
    const char* const begin = m_buffer.data() + m_pos;
    if (const void* end = std::memchr(begin, lf ? kLf : kCr, m_fill - m_pos)) {
        auto length = static_cast<std::size_t>(static_cast<const char*>(end) - begin);
        m_pos += length + 1;
        if (!lf) {
            m_skipLf = true;
        } else if (length > 0 && begin[length - 1] == kCr) {
            --length;  // CR LF ends the line as one
        }
        line = std::string_view(begin, length);
        return true;
    }
    // The line goes on past the buffer: it is gathered as ReadLine gathers it.
    ReadLine(m_spill);
    line = m_spill;
    return true;
}

bool TextLineFile::ReadLinesInto(std::string& out, std::string_view lineEnd, std::size_t enough) {
    require(Mode::Reading);
    const bool lf = m_inForce == LineEnds::Lf;
    const bool sameEnds = lineEnd == LineEndBytes(m_inForce);
    std::string_view line;
    bool more = false;
    while ((more = nextByteReady())) {
        if (out.size() >= enough) {
            break;
        }
        if (sameEnds) {
            // The whole lines from here on whose bytes end in lineEnd exactly:
            // in CR LF a CR with its LF, in LF an LF with no CR before it.
            const char* const begin = m_buffer.data() + m_pos;
            const char* const end = m_buffer.data() + m_fill;
            const char* run = begin;
            while (const void* found =
                       std::memchr(run, lf ? kLf : kCr, static_cast<std::size_t>(end - run))) {
                const char* at = static_cast<const char*>(found);
                if (lf ? (at > run && at[-1] == kCr) : (at + 1 == end || at[1] != kLf)) {
                    break;
                }
                run = at + (lf ? 1 : 2);
            }
            if (run != begin) {
                out.append(begin, static_cast<std::size_t>(run - begin));
                m_pos += static_cast<std::size_t>(run - begin);
                continue;
            }
        }
        // A line of any other shape, or one that goes on past the buffer.
        ReadLineView(line);
        out.append(line);
        out.append(LineEndAfter(line, lineEnd));
    }
    check();
    return more;
}

void TextLineFile::WriteLine(std::string_view text) {
    require(Mode::Writing);
    put(text.data(), text.size());
    const std::string_view end = LineEndAfter(text, LineEndBytes(m_inForce));
    put(end.data(), end.size());
    check();
}

void TextLineFile::Close() {
    if (m_mode == Mode::Writing) {
        flush();
    }
    if (m_mode != Mode::Closed) {
        record(m_file.close());
        m_mode = Mode::Closed;
    }
    check();
}

std::int32_t TextLineFile::CountLines() {
    OpenForReading(m_name);
    // The same rules as ReadLine, over whole buffers: each CR ends a line, an LF
    // right after a CR belongs to that line end, and the bytes after the last
    // line end make one more line when there are any. In the LF convention
    // each LF ends a line.
    const bool lf = m_inForce == LineEnds::Lf;
    const char lineEnd = lf ? kLf : kCr;
    std::int64_t count = 0;
    bool afterCr = false;
    bool textPending = false;
    while (refill()) {
        const char* const begin = m_buffer.data();
        const char* const end = begin + m_fill;
        const char* lastCr = static_cast<const char*>(::memrchr(begin, lineEnd, m_fill));
        // Whether text stands after the buffer's last line end (or after the
        // last buffer's, when this one holds none).
        const char* tail = begin;
        if (lastCr != nullptr) {
            count += static_cast<std::int64_t>(CountLineEnds(begin, m_fill, lineEnd));
            tail = lastCr + 1;
            afterCr = !lf;
            textPending = false;
        }
        if (tail < end) {
            const char* text = (afterCr && *tail == kLf) ? tail + 1 : tail;
            afterCr = false;
            textPending = textPending || text < end;
        }
    }
    if (textPending) {
        ++count;
    }
    Close();
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(count, std::numeric_limits<std::int32_t>::max()));
}

void TextLineFile::check() {
    if (m_error != kOk) {
        const int code = m_error;
        m_error = kOk;
        throw IoError(code);
    }
}

// The first failure is the one the user reads.
void TextLineFile::record(int code) {
    if (m_error == kOk) {
        m_error = code;
    }
}

void TextLineFile::require(Mode mode) {
    if (m_mode == mode) {
        return;
    }
    record(m_mode == Mode::Closed ? kFileNotOpen
                                  : (mode == Mode::Reading ? kNotOpenForInput : kNotOpenForOutput));
    check();
}

void TextLineFile::open(const std::string& path, OpenMode openMode, Mode mode) {
    Close();
    m_name = path;
    if (m_buffer.size() != m_bufferSize) {
        m_buffer = std::vector<char>(m_bufferSize);
    }
    m_pos = 0;
    m_fill = 0;
    m_lastBuffer = false;
    m_atEnd = false;
    m_skipLf = false;
    m_readCtrlZEnds = m_ctrlZEndsData;

    m_inForce = m_lineEnds == LineEnds::Lf ? LineEnds::Lf : LineEnds::CrLf;
    int rc = m_file.open(path, openMode);
    if (rc == kOk && openMode == OpenMode::Append) {
        rc = CutAtCtrlZNearEnd(m_file);
    }
    if (rc == kOk && m_lineEnds == LineEnds::Auto && mode == Mode::Reading) {
        rc = detectLineEnds(m_readCtrlZEnds);
        if (rc == kOk) {
            rc = m_file.seek(0);
        }
    } else if (rc == kOk && m_lineEnds == LineEnds::Auto && openMode == OpenMode::Append) {
        rc = detectLineEnds(false);
        if (rc == kOk) {
            const std::int64_t size = m_file.size();
            rc = size < 0 ? static_cast<int>(-size) : m_file.seek(size);
        }
    }
    if (rc != kOk) {
        m_file.close();
    }
    if (rc == kOk) {
        m_mode = mode;
    }
    record(rc);
    check();
}

int TextLineFile::detectLineEnds(bool stopAtCtrlZ) {
    return LineEndsOfFile(m_file, m_buffer, stopAtCtrlZ, m_inForce);
}

// For the destructor: a failure is already on its way, or nobody is left to
// hear of one.
void TextLineFile::closeQuietly() {
    if (m_mode == Mode::Writing) {
        flush();
    }
    m_file.close();
    m_mode = Mode::Closed;
    m_error = kOk;
}

// Refills the read buffer; false when the data has ended (the end of the
// bytes, the buffer that held the first Ctrl-Z, or a read error, recorded).
bool TextLineFile::refill() {
    m_pos = 0;
    m_fill = 0;
    if (m_lastBuffer) {
        m_atEnd = true;
        return false;
    }
    std::int64_t got = m_file.read(m_buffer.data(), m_buffer.size());
    if (got <= 0) {
        if (got < 0) {
            record(static_cast<int>(-got));
        }
        m_atEnd = true;
        return false;
    }
    m_fill = static_cast<std::size_t>(got);
    if (m_readCtrlZEnds) {
        if (const void* z = std::memchr(m_buffer.data(), kCtrlZ, m_fill)) {
            m_fill = static_cast<std::size_t>(static_cast<const char*>(z) - m_buffer.data());
            m_lastBuffer = true;
            if (m_fill == 0) {
                m_atEnd = true;
                return false;
            }
        }
    }
    return true;
}

// True when a byte of data is in the buffer at m_pos, past the LF that a
// consumed CR may still owe.
bool TextLineFile::nextByteReady() {
    for (;;) {
        if (m_atEnd) {
            return false;
        }
        if (m_pos == m_fill && !refill()) {
            return false;
        }
        if (m_skipLf) {
            m_skipLf = false;
            if (m_buffer[m_pos] == kLf) {
                ++m_pos;
                continue;
            }
        }
        return true;
    }
}

void TextLineFile::put(const char* data, std::size_t size) {
    while (size > 0 && m_error == kOk) {
        if (m_pos == 0 && size >= m_buffer.size()) {
            record(m_file.write(data, size));
            return;
        }
        const std::size_t take = std::min(size, m_buffer.size() - m_pos);
        std::memcpy(m_buffer.data() + m_pos, data, take);
        m_pos += take;
        data += take;
        size -= take;
        if (m_pos == m_buffer.size()) {
            flush();
        }
    }
}

// A failed write drops what the buffer held, so Close does not try it again.
void TextLineFile::flush() {
    if (m_pos > 0) {
        const std::size_t held = m_pos;
        m_pos = 0;
        record(m_file.write(m_buffer.data(), held));
    }
}

}  // namespace quip
