// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's reading and writing rules, written out plainly, byte by byte,
// so a test can work out what an operation must give for any bytes at all.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "quipmill_version.h"

namespace rules {

using Lines = std::vector<std::string>;

// The sort's whole-file load: the text ends at the first NUL; a line runs up
// to the next CR or LF; after it one CR, then one LF, are skipped where they
// stand; a line end at the very end starts no further line.
inline Lines LoadWhole(std::string_view bytes) {
    bytes = bytes.substr(0, bytes.find('\0'));
    Lines lines;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t end = at;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n') {
            ++end;
        }
        lines.emplace_back(bytes.substr(at, end - at));
        if (end < bytes.size() && bytes[end] == '\r') {
            ++end;
        }
        if (end < bytes.size() && bytes[end] == '\n') {
            ++end;
        }
        at = end;
    }
    return lines;
}

// Line reading: the data ends at the first Ctrl-Z (when it ends the data);
// only CR ends a line, and one LF right after it goes with it.
inline Lines ReadLines(std::string_view bytes, bool ctrlZEndsData = true) {
    if (ctrlZEndsData) {
        bytes = bytes.substr(0, bytes.find('\x1A'));
    }
    Lines lines;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t end = at;
        while (end < bytes.size() && bytes[end] != '\r') {
            ++end;
        }
        lines.emplace_back(bytes.substr(at, end - at));
        at = end + 1;
        if (at < bytes.size() && bytes[at] == '\n') {
            ++at;
        }
    }
    return lines;
}

// Every line written, followed by CR LF.
inline std::string Written(const Lines& lines) {
    std::string out;
    for (const std::string& line : lines) {
        out += line;
        out += "\r\n";
    }
    return out;
}

inline std::string UpperAZ(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

// The search: the text, upper-cased, occurs in the upper-cased line; an empty
// text occurs nowhere.
inline bool Occurs(std::string_view text, std::string_view line) {
    return !text.empty() && UpperAZ(line).find(UpperAZ(text)) != std::string::npos;
}

inline Lines Found(std::string_view text, const Lines& lines) {
    Lines out;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(out),
                 [text](const std::string& line) { return Occurs(text, line); });
    return out;
}

// The de-dupe key: the line without blanks and the twenty punctuation marks,
// a to z upper-cased.
inline std::string Key(std::string_view line) {
    std::string key;
    for (char c : line) {
        if (std::string_view(" .,!?\"-_@'/#()^<>[]{}").find(c) == std::string_view::npos) {
            key += c;
        }
    }
    return UpperAZ(key);
}

struct Dedupe {
    Lines kept;
    Lines dropped;
};

// The de-dupe's pass over lines in their order: a line whose key lies inside
// the last kept line's key (or whose key and the kept key are both empty) is
// dropped.
inline Dedupe DedupePass(const Lines& lines) {
    Dedupe out;
    std::string keptKey;
    for (const std::string& line : lines) {
        const std::string key = Key(line);
        const bool duplicate =
            !out.kept.empty() &&
            (key.empty() ? keptKey.empty() : keptKey.find(key) != std::string::npos);
        if (duplicate) {
            out.dropped.push_back(line);
        } else {
            out.kept.push_back(line);
            keptKey = key;
        }
    }
    return out;
}

// What appending leaves of a file before the first appended byte: the file cut
// at the first Ctrl-Z among its last 128 bytes.
inline std::string AppendedTo(std::string bytes) {
    const std::size_t tail = bytes.size() - std::min<std::size_t>(bytes.size(), 128);
    const std::size_t z = bytes.find('\x1A', tail);
    if (z != std::string::npos) {
        bytes.resize(z);
    }
    return bytes;
}

inline const std::string kExportHead =
    std::string("Taglines Exported By Quipmill for Windows v") + quip::kVersion + "\r\n\r\n";

// An export file without markers.
inline std::string Exported(const Lines& lines) {
    return kExportHead + Written(lines);
}

}  // namespace rules
