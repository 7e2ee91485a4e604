// SPDX-License-Identifier: GPL-3.0-or-later
#include "ops/fortune.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/file.h"
#include "core/file_queries.h"
#include "core/folders.h"
#include "core/leftovers.h"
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

// An index as strfile writes it: the header, the offsets (4 bytes each) and
// the end of the text.
std::string IndexBytes(std::uint32_t count, std::uint32_t longest, std::uint32_t shortest,
                       std::string_view offsets, std::uint32_t end) {
    std::string index;
    index.reserve(kHeaderSize + offsets.size() + 4);
    PutNumber(index, kIndexVersion);
    PutNumber(index, count);
    PutNumber(index, longest);
    PutNumber(index, shortest);
    PutNumber(index, 0);  // flags: neither random nor ordered
    index += kDelimiter;
    index.append(3, '\0');
    index += offsets;
    PutNumber(index, end);
    return index;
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

// The whole file at path (no Ctrl-Z cut); gives kOk or the error code.
int ReadWhole(const std::string& path, std::string& bytes) {
    File file;
    if (const int rc = file.open(path, OpenMode::Read); rc != kOk) {
        return rc;
    }
    std::vector<char> chunk(std::size_t{1} << 20);
    for (;;) {
        const std::int64_t got = file.read(chunk.data(), chunk.size());
        if (got < 0) {
            return static_cast<int>(-got);
        }
        if (got == 0) {
            return kOk;
        }
        bytes.append(chunk.data(), static_cast<std::size_t>(got));
    }
}

// The bytes of a picked file, up to a Ctrl-Z.
std::string FileBytes(const std::string& path) {
    RequireRegularFile(path);
    std::string bytes;
    CheckIo(ReadWhole(path, bytes));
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

bool FortuneWriter::add(std::string_view tagline) {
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
        return true;
    }
    std::string& text = m_file.text;
    const std::size_t before = text.size();
    if (!m_first) {
        text += kDelimiter;
        text += '\n';
    }
    const std::size_t start = text.size();
    m_utf8.append(text, tagline);
    if (tagline.find_first_of("\r\n") != std::string_view::npos) {
        std::replace_if(
            text.begin() + static_cast<std::ptrdiff_t>(start), text.end(),
            [](char c) { return c == '\r' || c == '\n'; }, ' ');
    }
    text += '\n';
    if (text.size() > m_mostBytes) {
        text.resize(before);
        return false;
    }
    m_first = false;
    PutNumber(m_offsets, static_cast<std::uint32_t>(start));
    const auto length = static_cast<std::uint32_t>(text.size() - start);
    m_longest = std::max(m_longest, length);
    m_shortest = std::min(m_shortest, length);
    ++m_file.cookies;
    return true;
}

FortuneFile FortuneWriter::finish() {
    m_file.index = IndexBytes(static_cast<std::uint32_t>(m_file.cookies), m_longest, m_shortest,
                              m_offsets, static_cast<std::uint32_t>(m_file.text.size()));
    FortuneFile done = std::move(m_file);
    m_file = FortuneFile();
    m_offsets.clear();
    m_longest = 0;
    m_shortest = 0xFFFFFFFFu;
    m_first = true;
    return done;
}

namespace {

constexpr char kNewFileSuffix[] = ".fortune";
// What an earlier version kept of the old text while it put the new files in place.
constexpr char kOldTextSuffix[] = ".fortune.old";

std::string Failure(const std::string& target, int rc) {
    return Format(kCannotCreateFile, target) + ": " + IoErrorText(rc);
}

void Commit(NewFileBeside& file, const std::string& target) {
    if (const int rc = file.commit(); rc != kOk) {
        throw QuipError(Failure(target, rc));
    }
}

void WriteBeside(NewFileBeside& file, const std::string& target, std::string_view bytes) {
    if (const int rc = file.create(target, kNewFileSuffix); rc != kOk) {
        throw QuipError(Failure(target, rc));
    }
    file.setModeForNew(0644);
    if (const int rc = file.file().write(bytes.data(), bytes.size()); rc != kOk) {
        throw QuipError(Failure(target, rc));
    }
}

// Refuses a target (resolved; name as the user gave it) that is one of the
// program's own files.
void RefuseKeptFile(const std::string& target, const std::string& name,
                    const FortuneKeptFiles& kept) {
    const struct {
        const char* what;
        std::string path;
    } files[] = {
        {"Quipmill's settings file", kept.settingsFile},
        {"the tagline file's backup", kept.backupFile},
        {"the Quipmill program itself", ExecutablePath()},
    };
    for (const auto& file : files) {
        if (file.path.empty()) {
            continue;
        }
        // One that does not exist yet is known by the name it would have.
        const bool same = StampOf(file.path).exists() ? SameFile(target, file.path)
                                                      : ResolvePath(file.path) == target;
        if (same) {
            throw QuipError(name + " is " + file.what + "; a fortune file never writes over it");
        }
    }
}

// What a killed run left beside the fortune file and its index.
void RemoveLeftoversBeside(const std::string& text, const std::string& index) {
    for (const auto& [target, suffix] :
         {std::pair{&text, kNewFileSuffix}, std::pair{&text, kOldTextSuffix},
          std::pair{&index, kNewFileSuffix}}) {
        for (const std::string& path : LeftoversBeside(*target, suffix)) {
            ::unlink(path.c_str());
        }
    }
}

// The index that stands between the old pair and the new one: the offsets of
// the new text's cookies at which a whole cookie also begins in the text at
// oldPath as it stands (at its start or after a line "%", and no empty one),
// so that fortune reads whole cookies from it with either text. Its end is
// the shorter text's; an old text that cannot be read shares no cookie.
std::string BridgeIndex(const std::string& oldPath, const FortuneFile& made) {
    const auto newOffset = [&made](std::int64_t i) {
        std::uint32_t value = 0;
        for (std::size_t b = 0; b < 4; ++b) {
            value = (value << 8) | static_cast<unsigned char>(made.index[kHeaderSize + 4 * i + b]);
        }
        return value;
    };
    std::vector<std::uint32_t> common;
    std::uint64_t oldSize = 0;
    File file;
    if (file.open(oldPath, OpenMode::Read) == kOk && file.size() >= 0) {
        oldSize = static_cast<std::uint64_t>(file.size());
        std::int64_t next = 0;
        std::uint64_t lineStart = 0;
        std::uint64_t lineLength = 0;
        char first = 0;
        bool afterDelimiter = true;  // the start of the text counts as one
        const auto lineBegins = [&](bool delimiter) {
            if (!afterDelimiter || delimiter) {
                return;
            }
            while (next < made.cookies && newOffset(next) < lineStart) {
                ++next;
            }
            if (next < made.cookies && newOffset(next) == lineStart) {
                common.push_back(static_cast<std::uint32_t>(lineStart));
            }
        };
        std::vector<char> chunk(std::size_t{1} << 20);
        std::int64_t got = 0;
        while (next < made.cookies && (got = file.read(chunk.data(), chunk.size())) > 0) {
            const auto size = static_cast<std::size_t>(got);
            std::size_t at = 0;
            while (at < size) {
                if (lineLength == 0) {
                    first = chunk[at];
                }
                const void* end = std::memchr(chunk.data() + at, '\n', size - at);
                if (end == nullptr) {
                    lineLength += size - at;
                    break;
                }
                const auto stop =
                    static_cast<std::size_t>(static_cast<const char*>(end) - chunk.data());
                lineLength += stop - at + 1;
                const bool delimiter = lineLength == 2 && first == kDelimiter;
                lineBegins(delimiter);
                afterDelimiter = delimiter;
                lineStart += lineLength;
                lineLength = 0;
                at = stop + 1;
            }
        }
        if (got >= 0 && lineLength > 0) {
            lineBegins(false);  // a last line without its LF is text
        }
        if (got < 0) {
            common.clear();
        }
    }
    const auto end = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(oldSize, static_cast<std::uint64_t>(made.text.size())));
    std::string offsets;
    std::uint32_t longest = 0;
    std::uint32_t shortest = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < common.size(); ++i) {
        PutNumber(offsets, common[i]);
        const std::uint32_t length = (i + 1 < common.size() ? common[i + 1] : end) - common[i];
        longest = std::max(longest, length);
        shortest = std::min(shortest, length);
    }
    return IndexBytes(static_cast<std::uint32_t>(common.size()), longest, shortest, offsets, end);
}

}  // namespace

std::int64_t WriteFortuneFile(const std::string& tagFile, const std::string& out,
                              const CodePage& page, LineEnds lineEnds, const FortuneKeptFiles& kept,
                              std::uint64_t mostBytes) {
    const std::string text = ResolvePath(out);
    const std::string index = ResolvePath(out + ".dat");
    RequireRegularFile(tagFile);
    for (const auto& [target, name] : {std::pair{&text, out}, std::pair{&index, out + ".dat"}}) {
        RequireRegularFile(*target);
        if (IsFolder(*target) || SameFile(*target, tagFile)) {
            throw QuipError(Format(kCannotCreateFile, *target));
        }
        RefuseKeptFile(*target, name, kept);
    }
    RemoveLeftoversBeside(text, index);

    FortuneWriter writer(page, mostBytes);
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
            if (!writer.add(line)) {
                throw QuipError(out + " would be larger than " + std::to_string(mostBytes) +
                                " bytes, the most that the offsets of its index (strfile's, 32 "
                                "bits) reach; nothing was written");
            }
        }
        in.Close();
    }
    const FortuneFile made = writer.finish();

    // Everything is written and on the disk before the first name changes.
    NewFileBeside newText;
    NewFileBeside newIndex;
    NewFileBeside bridge;
    WriteBeside(newText, text, made.text);
    WriteBeside(newIndex, index, made.index);
    std::string oldIndex;
    const bool bridged = FileExists(index);
    if (bridged) {
        if (const int rc = ReadWhole(index, oldIndex); rc != kOk) {
            throw QuipError(Failure(index, rc));
        }
        WriteBeside(bridge, index, BridgeIndex(text, made));
    }
    for (auto [file, target] :
         {std::pair{&newText, &text}, std::pair{&newIndex, &index}, std::pair{&bridge, &index}}) {
        if (!file->path().empty()) {
            if (const int rc = file->file().sync(); rc != kOk) {
                throw QuipError(Failure(*target, rc));
            }
        }
    }
    // Old text and old index, old text and bridge, new text and bridge, new
    // text and new index: fortune reads whole cookies from each pair.
    if (bridged) {
        Commit(bridge, index);
    }
    try {
        Commit(newText, text);
    } catch (const QuipError&) {
        if (bridged) {
            // The old index back, where the disk lets it.
            NewFileBeside back;
            if (back.create(index, kNewFileSuffix) == kOk &&
                back.file().write(oldIndex.data(), oldIndex.size()) == kOk) {
                back.commit();
            }
        }
        throw;
    }
    Commit(newIndex, index);
    return made.cookies;
}

}  // namespace quip
