// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/wholefile.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/errors.h"
#include "core/file.h"
#include "core/texts.h"
#include "core/workers.h"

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

namespace {

void CheckWrite(int rc) {
    if (rc != kOk) {
        throw QuipError(kStreamWriteError);
    }
}

// Below this many lines the lines are gathered on the calling thread alone.
constexpr std::size_t kGatherOnThreadsFrom = 20000;
// The most the threads gather before it is written.
constexpr std::size_t kGatheredBlock = std::size_t{64} << 20;

// After a sort the lines lie all over the text, and gathering them is most
// of the writing: the threads gather the lines of a block in ranges of their
// own, each at its place in the block, which is then written in one piece.
// The bytes are those of the gathering on one thread. A line too long for a
// block is written on its own.
void WriteGathered(File& file, const std::vector<std::string_view>& lines, std::string_view lineEnd,
                   unsigned threads) {
    auto endSize = [lineEnd](std::string_view line) { return LineEndAfter(line, lineEnd).size(); };
    std::size_t total = 0;
    for (std::string_view line : lines) {
        total += line.size() + endSize(line);
    }
    const std::size_t blockSize = std::min(total, kGatheredBlock);
    const auto block = std::make_unique_for_overwrite<char[]>(blockSize);
    std::vector<std::size_t> rangeFirst;  // line numbers, then the end
    std::vector<std::size_t> rangeAt;     // where each range goes in the block
    for (std::size_t first = 0; first < lines.size();) {
        if (lines[first].size() + endSize(lines[first]) > blockSize) {
            const std::string_view end = LineEndAfter(lines[first], lineEnd);
            CheckWrite(file.write(lines[first].data(), lines[first].size()));
            CheckWrite(file.write(end.data(), end.size()));
            ++first;
            continue;
        }
        // The lines of this block, in ranges of about equal bytes.
        const std::size_t rangeBytes = blockSize / (4 * std::size_t{threads}) + 1;
        rangeFirst.assign(1, first);
        rangeAt.assign(1, 0);
        std::size_t end = first;
        std::size_t bytes = 0;
        std::size_t inRange = 0;
        while (end < lines.size() && bytes + lines[end].size() + endSize(lines[end]) <= blockSize) {
            bytes += lines[end].size() + endSize(lines[end]);
            inRange += lines[end].size() + endSize(lines[end]);
            ++end;
            if (inRange >= rangeBytes) {
                rangeFirst.push_back(end);
                rangeAt.push_back(bytes);
                inRange = 0;
            }
        }
        if (rangeFirst.back() != end) {
            rangeFirst.push_back(end);
            rangeAt.push_back(bytes);
        }
        RunOnWorkers(rangeFirst.size() - 1, threads, [&](unsigned, std::size_t r) {
            char* at = block.get() + rangeAt[r];
            constexpr std::size_t kAhead = 16;
            const std::size_t stop = rangeFirst[r + 1];
            for (std::size_t i = rangeFirst[r]; i < stop; ++i) {
                if (i + kAhead < stop) {
                    __builtin_prefetch(lines[i + kAhead].data());
                }
                std::memcpy(at, lines[i].data(), lines[i].size());
                at += lines[i].size();
                const std::string_view ending = LineEndAfter(lines[i], lineEnd);
                std::memcpy(at, ending.data(), ending.size());
                at += ending.size();
            }
        });
        CheckWrite(file.write(block.get(), bytes));
        first = end;
    }
}

}  // namespace

void WriteWholeLines(File& file, const std::vector<std::string_view>& lines, LineEnds ends) {
    const std::string_view lineEnd = LineEndBytes(ends);
    const unsigned threads = lines.size() < kGatherOnThreadsFrom ? 1 : WorkerThreads();
    if (threads > 1) {
        WriteGathered(file, lines, lineEnd, threads);
        return;
    }
    std::string buffer;
    buffer.reserve(kChunk);
    // After a sort the lines lie all over the text: ask for each one early.
    constexpr std::size_t kAhead = 16;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i + kAhead < lines.size()) {
            __builtin_prefetch(lines[i + kAhead].data());
        }
        std::string_view line = lines[i];
        const std::string_view end = LineEndAfter(line, lineEnd);
        if (buffer.size() + line.size() + end.size() > kChunk) {
            CheckWrite(file.write(buffer.data(), buffer.size()));
            buffer.clear();
            if (line.size() + end.size() > kChunk) {
                CheckWrite(file.write(line.data(), line.size()));
                line = {};
            }
        }
        buffer.append(line);
        buffer.append(end);
    }
    CheckWrite(file.write(buffer.data(), buffer.size()));
}

}  // namespace quip
