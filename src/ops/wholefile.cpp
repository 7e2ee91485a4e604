#include "ops/wholefile.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/texts.h"

namespace quip {
namespace {

constexpr std::size_t kChunk = std::size_t{1} << 20;

int ReadCode(std::int64_t got) {
    return got < 0 ? static_cast<int>(-got) : kOk;
}

std::string ReadAll(File& file) {
    std::int64_t size = file.size();
    CheckIo(ReadCode(size));
    std::string text(static_cast<std::size_t>(size), '\0');
    std::size_t filled = 0;
    while (filled < text.size()) {
        std::int64_t got = file.read(text.data() + filled, text.size() - filled);
        CheckIo(ReadCode(got));
        if (got == 0) {
            text.resize(filled);
            return text;
        }
        filled += static_cast<std::size_t>(got);
    }
    // The file may have grown since its size was taken.
    for (;;) {
        char more[1 << 16];
        std::int64_t got = file.read(more, sizeof more);
        CheckIo(ReadCode(got));
        if (got == 0) {
            return text;
        }
        text.append(more, static_cast<std::size_t>(got));
    }
}

// The first CR or LF in [at, end), or end. Eight bytes at a time: a byte of
// x ^ pattern is zero exactly where the text holds the pattern's byte.
const char* FindLineEnd(const char* at, const char* end) {
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kHighs = 0x8080808080808080;
    if constexpr (std::endian::native == std::endian::little) {
        for (; end - at >= 8; at += 8) {
            std::uint64_t word;
            std::memcpy(&word, at, 8);
            std::uint64_t cr = word ^ (kOnes * '\r');
            std::uint64_t lf = word ^ (kOnes * '\n');
            // The lowest flagged byte is exact; flags above it may be false.
            std::uint64_t found = ((cr - kOnes) & ~cr & kHighs) | ((lf - kOnes) & ~lf & kHighs);
            if (found != 0) {
                return at + std::countr_zero(found) / 8;
            }
        }
    }
    while (at != end && *at != '\r' && *at != '\n') {
        ++at;
    }
    return at;
}

// Calls take(line) for every line of text, which holds no NUL.
template <typename Take>
void ForEachLine(std::string_view text, Take take) {
    const char* const end = text.data() + text.size();
    for (const char* at = text.data(); at != end;) {
        const char* stop = FindLineEnd(at, end);
        take(std::string_view(at, static_cast<std::size_t>(stop - at)));
        at = stop;
        if (at != end && *at == '\r') {
            ++at;
        }
        if (at != end && *at == '\n') {
            ++at;
        }
    }
}

// The lines of text by the LF convention: each LF ends a line and takes a CR
// right before it along.
template <typename Take>
void ForEachLfLine(std::string_view text, Take take) {
    const char* const end = text.data() + text.size();
    for (const char* at = text.data(); at != end;) {
        const auto* lf =
            static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
        const char* stop = lf == nullptr ? end : lf;
        const char* lineEnd = stop != at && lf != nullptr && *(stop - 1) == '\r' ? stop - 1 : stop;
        take(std::string_view(at, static_cast<std::size_t>(lineEnd - at)));
        at = lf == nullptr ? end : lf + 1;
    }
}

}  // namespace

ChangedMeanwhileError::ChangedMeanwhileError(const std::string& tagFile)
    : QuipError("The tagline file " + tagFile +
                " was changed by another program during the operation; it was left as that "
                "program saved it") {}

LineList LoadWholeFile(const std::string& path, LineEnds ends) {
    LineList list;
    {
        File file;
        if (file.open(path, OpenMode::ReadExclusive) != kOk) {
            throw QuipError(Format(kCannotOpenFile, path));
        }
        list.stamp = file.stamp();
        list.mode = file.mode();
        list.text = ReadAll(file);
        // Another program that wrote the file meanwhile may have given a mix
        // of two versions: nothing is done with it.
        if (file.stamp() != list.stamp) {
            throw ChangedMeanwhileError(path);
        }
        CheckIo(file.close());
    }
    std::string_view text = list.text;
    if (auto nul = text.find('\0'); nul != std::string_view::npos) {
        text = text.substr(0, nul);
    }
    // Room for lines of a typical length; shorter lines make the list grow.
    // Pages reserved and never written cost no memory.
    list.lines.reserve(text.size() / 24 + 1);
    list.lineEnds = ends == LineEnds::Auto ? LineEndsOfText(text) : ends;
    auto take = [&list](std::string_view line) { list.lines.push_back(line); };
    if (list.lineEnds == LineEnds::Lf) {
        ForEachLfLine(text, take);
    } else {
        ForEachLine(text, take);
    }
    return list;
}

void SaveWholeFile(const std::string& path, const std::vector<std::string_view>& lines,
                   const std::string& shownName) {
    File file;
    if (file.open(path, OpenMode::CreateExclusive) != kOk) {
        throw QuipError(Format(kCannotCreateFile, shownName.empty() ? path : shownName));
    }
    WriteWholeLines(file, lines);
    if (file.close() != kOk) {
        throw QuipError(kStreamWriteError);
    }
}

void WriteWholeLines(File& file, const std::vector<std::string_view>& lines, LineEnds ends) {
    const std::string_view lineEnd = LineEndBytes(ends);
    auto check = [](int rc) {
        if (rc != kOk) {
            throw QuipError(kStreamWriteError);
        }
    };
    std::string buffer;
    buffer.reserve(kChunk);
    // After a sort the lines lie all over the text: ask for each one early.
    constexpr std::size_t kAhead = 16;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i + kAhead < lines.size()) {
            __builtin_prefetch(lines[i + kAhead].data());
        }
        std::string_view line = lines[i];
        if (buffer.size() + line.size() + lineEnd.size() > kChunk) {
            check(file.write(buffer.data(), buffer.size()));
            buffer.clear();
            if (line.size() + lineEnd.size() > kChunk) {
                check(file.write(line.data(), line.size()));
                line = {};
            }
        }
        buffer.append(line);
        buffer.append(lineEnd);
    }
    check(file.write(buffer.data(), buffer.size()));
}

}  // namespace quip
