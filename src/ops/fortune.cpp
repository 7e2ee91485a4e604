// SPDX-License-Identifier: GPL-3.0-or-later
#include "ops/fortune.h"

#include <unistd.h>

#include <algorithm>
#include <vector>

#include "core/errors.h"
#include "core/file.h"
#include "core/file_queries.h"
#include "core/folders.h"
#include "core/new_file.h"
#include "core/paths.h"
#include "core/textlinefile.h"
#include "core/texts.h"
#include "ops/convert.h"

namespace quip {
namespace {

constexpr char kDelimiter = '%';
// strfile's header: version, count, longest, shortest, flags, delimiter and
// three bytes of padding; then one offset a cookie and the end of the text,
// every number 32 bits, most significant byte first.
constexpr std::uint32_t kIndexVersion = 2;
constexpr std::size_t kHeaderSize = 24;

void PutNumber(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value >> 24);
    out += static_cast<char>(value >> 16);
    out += static_cast<char>(value >> 8);
    out += static_cast<char>(value);
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

bool HasStrfileIndex(const std::string& path) {
    const std::string index = path + ".dat";
    if (!FileExists(index) || RegularFileCheck(index) != kOk) {
        return false;
    }
    File file;
    unsigned char header[kHeaderSize];
    if (file.open(index, OpenMode::Read) != kOk ||
        file.read(header, sizeof header) != static_cast<std::int64_t>(sizeof header)) {
        return false;
    }
    // Versions 1 and 2 of the index; strfile writes 2.
    return header[0] == 0 && header[1] == 0 && header[2] == 0 && (header[3] == 1 || header[3] == 2);
}

FortuneTaglines TaglinesOfFortuneText(std::string_view text, std::string_view lineEnd) {
    if (const std::size_t stop = text.find('\x1A'); stop != std::string_view::npos) {
        text = text.substr(0, stop);
    }
    if (text.starts_with(kUtf8ByteOrderMark)) {
        text.remove_prefix(kUtf8ByteOrderMark.size());
    }
    FortuneTaglines result;
    result.lines.reserve(text.size() + text.size() / 16);
    std::string cookie;
    auto endCookie = [&] {
        if (!cookie.empty()) {
            result.lines += cookie;
            result.lines += lineEnd;
            ++result.count;
            cookie.clear();
        }
    };
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", at);
        const std::string_view line =
            text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        if (end == std::string_view::npos) {
            at = text.size();
        } else {
            at =
                end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
        }
        if (line.size() == 1 && line.front() == kDelimiter) {
            endCookie();
            continue;
        }
        const std::string_view part = Trimmed(line);
        if (!part.empty()) {
            if (!cookie.empty()) {
                cookie += ' ';
            }
            cookie += part;
        }
    }
    endCookie();
    return result;
}

namespace {

// The bytes of a picked file, up to a Ctrl-Z.
std::string FileBytes(const std::string& path) {
    RequireRegularFile(path);
    File file;
    CheckIo(file.open(path, OpenMode::Read));
    std::string bytes;
    std::vector<char> chunk(std::size_t{1} << 20);
    for (;;) {
        const std::int64_t got = file.read(chunk.data(), chunk.size());
        CheckIo(got < 0 ? static_cast<int>(-got) : kOk);
        if (got == 0) {
            break;
        }
        bytes.append(chunk.data(), static_cast<std::size_t>(got));
    }
    if (const std::size_t stop = bytes.find('\x1A'); stop != std::string::npos) {
        bytes.resize(stop);
    }
    return bytes;
}

}  // namespace

FortuneTaglines ReadFortuneFile(const std::string& path, const CodePage& target,
                                const CodePage& source, std::string_view lineEnd) {
    const std::string bytes = FileBytes(path);
    // Lines are counted as the cookies' lines end: by LF, else by CR.
    const char lineByte = bytes.find('\n') != std::string::npos ? '\n' : '\r';
    const Conversion conversion = ConvertForTagFile(bytes, lineByte, target, source);
    if (conversion.refusal) {
        throw QuipError(ConversionRefusalMessage(path, *conversion.refusal));
    }
    return TaglinesOfFortuneText(conversion.converted ? *conversion.converted : bytes, lineEnd);
}

LineEnds FortuneFileLineEnds(const std::string& path) {
    return LineEndsOfText(FileBytes(path));
}

void FortuneWriter::add(std::string_view tagline) {
    // A CR or LF inside a tagline counts as a blank here and becomes one below.
    auto blank = [](char c) { return IsBlank(c) || c == '\r' || c == '\n'; };
    std::string_view shown = tagline;
    while (!shown.empty() && blank(shown.front())) {
        shown.remove_prefix(1);
    }
    while (!shown.empty() && blank(shown.back())) {
        shown.remove_suffix(1);
    }
    if (shown.empty() || (shown.size() == 1 && shown.front() == kDelimiter)) {
        return;
    }
    std::string& text = m_file.text;
    if (!m_first) {
        text += kDelimiter;
        text += '\n';
    }
    m_first = false;
    const std::size_t start = text.size();
    PutNumber(m_offsets, static_cast<std::uint32_t>(start));
    m_utf8.append(text, tagline);
    if (tagline.find_first_of("\r\n") != std::string_view::npos) {
        std::replace_if(
            text.begin() + static_cast<std::ptrdiff_t>(start), text.end(),
            [](char c) { return c == '\r' || c == '\n'; }, ' ');
    }
    text += '\n';
    const auto length = static_cast<std::uint32_t>(text.size() - start);
    m_longest = std::max(m_longest, length);
    m_shortest = std::min(m_shortest, length);
    ++m_file.cookies;
}

FortuneFile FortuneWriter::finish() {
    std::string& index = m_file.index;
    index.clear();
    index.reserve(kHeaderSize + m_offsets.size() + 4);
    PutNumber(index, kIndexVersion);
    PutNumber(index, static_cast<std::uint32_t>(m_file.cookies));
    PutNumber(index, m_longest);
    PutNumber(index, m_shortest);
    PutNumber(index, 0);  // flags: neither random nor ordered
    index += kDelimiter;
    index.append(3, '\0');
    index += m_offsets;
    PutNumber(index, static_cast<std::uint32_t>(m_file.text.size()));
    FortuneFile done = std::move(m_file);
    m_file = FortuneFile();
    m_offsets.clear();
    m_longest = 0;
    m_shortest = 0xFFFFFFFFu;
    m_first = true;
    return done;
}

namespace {

void Commit(NewFileBeside& file, const std::string& target) {
    const int rc = file.commit();
    if (rc != kOk) {
        throw QuipError(Format(kCannotCreateFile, target) + ": " + IoErrorText(rc));
    }
}

void WriteBeside(NewFileBeside& file, const std::string& target, std::string_view bytes) {
    if (file.create(target, ".fortune") != kOk) {
        throw QuipError(Format(kCannotCreateFile, target));
    }
    file.setModeForNew(0644);
    if (file.file().write(bytes.data(), bytes.size()) != kOk) {
        throw QuipError(kStreamWriteError);
    }
}

}  // namespace

std::int64_t WriteFortuneFile(const std::string& tagFile, const std::string& out,
                              const CodePage& page, LineEnds lineEnds) {
    const std::string text = ResolvePath(out);
    const std::string index = ResolvePath(out + ".dat");
    RequireRegularFile(tagFile);
    for (const std::string& target : {text, index}) {
        RequireRegularFile(target);
        if (IsFolder(target) || SameFile(target, tagFile)) {
            throw QuipError(Format(kCannotCreateFile, target));
        }
    }
    FortuneWriter writer(page);
    {
        TextLineFile in;
        in.SetLineEnds(lineEnds);
        in.SetReadBuffer(std::size_t{1} << 20);
        in.OpenForReading(tagFile);
        std::string_view line;
        bool first = true;
        while (in.ReadLineView(line)) {
            if (first && page.isUtf8() && line.starts_with(kUtf8ByteOrderMark)) {
                line.remove_prefix(kUtf8ByteOrderMark.size());
            }
            first = false;
            writer.add(line);
        }
        in.Close();
    }
    const FortuneFile made = writer.finish();

    NewFileBeside newText;
    NewFileBeside newIndex;
    WriteBeside(newText, text, made.text);
    WriteBeside(newIndex, index, made.index);
    // The old text is kept under a name of its own until the index is in
    // place too, so a failure puts it back.
    std::string oldText;
    if (FileExists(text)) {
        oldText = newText.path() + ".old";
        if (::link(text.c_str(), oldText.c_str()) != 0) {
            throw QuipError(Format(kCannotCreateFile, text));
        }
    }
    try {
        Commit(newText, text);
        try {
            Commit(newIndex, index);
        } catch (...) {
            if (!oldText.empty()) {
                ::rename(oldText.c_str(), text.c_str());
                oldText.clear();
            } else {
                ::unlink(text.c_str());
            }
            SyncFolder(FolderOf(text));
            throw;
        }
    } catch (...) {
        if (!oldText.empty()) {
            ::unlink(oldText.c_str());
        }
        throw;
    }
    if (!oldText.empty()) {
        ::unlink(oldText.c_str());
    }
    return made.cookies;
}

}  // namespace quip
