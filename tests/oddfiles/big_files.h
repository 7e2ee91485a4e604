// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The two big files, made in pieces so that a test can write one, or compare
// one with a file on disk, without holding all of it.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>

namespace big {

// Whether the slow builds (sanitizers) leave the big files out.
inline bool Skipped() {
    const char* sanitized = std::getenv("QUIPMILL_SANITIZED");
    return sanitized != nullptr && *sanitized != '\0';
}

constexpr std::size_t kPiece = std::size_t{4} << 20;

// A file's bytes go to take piece by piece.
using Take = std::function<void(std::string_view)>;
using Pieces = void (*)(const Take& take);

// One line of 100 MiB without a line end: a phrase over and over, with a
// needle near its end.
constexpr std::size_t kLongLineSize = std::size_t{100} << 20;
constexpr std::string_view kPhrase = "All work and no play makes Jack a dull boy. ";
constexpr std::string_view kNeedle = "A Needle In The Haystack";
constexpr std::size_t kNeedleAt = kLongLineSize - 4096;

inline void LongLinePieces(const Take& take) {
    std::string piece(kPiece, '\0');
    for (std::size_t at = 0; at < kLongLineSize; at += kPiece) {
        const std::size_t n = std::min(kPiece, kLongLineSize - at);
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t offset = at + i;
            piece[i] = offset >= kNeedleAt && offset < kNeedleAt + kNeedle.size()
                           ? kNeedle[offset - kNeedleAt]
                           : kPhrase[offset % kPhrase.size()];
        }
        take(std::string_view(piece.data(), n));
    }
}

// Five million lines: 4,950,000 sayings numbered 0 to 4,949,999, and every
// 99th of them a second time in capitals, all in a scrambled order. Every
// line is 37 bytes and its CR LF.
constexpr std::uint32_t kLines = 5'000'000;
constexpr std::uint32_t kSayings = 4'950'000;
constexpr std::uint32_t kTwiceEvery = 99;
constexpr std::size_t kLineSize = 37;

inline std::string Saying(std::uint32_t number, bool capitals) {
    std::string line = capitals ? "QUIP 0000000: A SAYING FROM THE FILE."
                                : "Quip 0000000: a saying from the file.";
    for (int digit = 11; digit >= 5; --digit, number /= 10) {
        line[static_cast<std::size_t>(digit)] = static_cast<char>('0' + number % 10);
    }
    return line;
}

// The line at a place of the file: the places are scrambled by a step that
// shares no factor with the count, so each saying comes exactly once.
inline std::string ManyLine(std::uint32_t place) {
    const auto at = static_cast<std::uint32_t>((std::uint64_t{place} * 7919 + 12345) % kLines);
    return at < kSayings ? Saying(at, false) : Saying((at - kSayings) * kTwiceEvery, true);
}

inline void ManyLinePieces(const Take& take) {
    std::string piece;
    piece.reserve(kPiece + kLineSize + 2);
    for (std::uint32_t place = 0; place < kLines; ++place) {
        piece += ManyLine(place);
        piece += "\r\n";
        if (piece.size() >= kPiece) {
            take(std::string_view(piece));
            piece.clear();
        }
    }
    take(std::string_view(piece));
}

inline void WriteFile(const std::string& path, Pieces pieces) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    pieces([&out](std::string_view piece) {
        out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    });
}

// Whether the file holds exactly the bytes of the pieces, and then the tail.
inline bool FileHolds(const std::string& path, Pieces pieces, std::string_view tail = {}) {
    std::ifstream in(path, std::ios::binary);
    std::string got;
    bool same = true;
    auto compare = [&](std::string_view piece) {
        got.resize(piece.size());
        in.read(got.data(), static_cast<std::streamsize>(piece.size()));
        same = same && in.gcount() == static_cast<std::streamsize>(piece.size()) &&
               std::string_view(got) == piece;
    };
    pieces(compare);
    compare(tail);
    return same && in.peek() == std::ifstream::traits_type::eof();
}

// Whether the file holds the sayings in the order of their numbers, each as
// one line and its CR LF: both lines of a saying that comes twice, in either
// order (lines equal but for case have no order among them), or with
// oneOfEach the one line of each saying that a de-dupe keeps. Gives what is
// wrong, or "".
inline std::string SortedSayingsIn(const std::string& path, bool oneOfEach) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    auto next = [&] {
        if (!std::getline(in, line) || line.empty() || line.back() != '\r') {
            return false;
        }
        line.pop_back();
        return true;
    };
    for (std::uint32_t number = 0; number < kSayings; ++number) {
        const std::string lower = Saying(number, false);
        const std::string upper = Saying(number, true);
        const bool twice = number % kTwiceEvery == 0;
        if (!next() || (line != lower && !(twice && line == upper))) {
            return "saying " + std::to_string(number) + " reads \"" + line + "\"";
        }
        if (twice && !oneOfEach) {
            const std::string first = line;
            if (!next() || line == first || (line != lower && line != upper)) {
                return "the second line of saying " + std::to_string(number) + " reads \"" + line +
                       "\"";
            }
        }
    }
    if (in.peek() != std::ifstream::traits_type::eof()) {
        return "more after the last saying";
    }
    return {};
}

}  // namespace big
