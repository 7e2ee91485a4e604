// SPDX-License-Identifier: GPL-3.0-or-later
// The de-dupe's key and match over arbitrary lines, read here independently:
// the key drops blank and the marks . , ! ? " - _ @ ' / # ( ) ^ < > [ ] { },
// turns a to z into A to Z and keeps every other byte in order; a candidate
// matches when its key starts at some position of the kept key, an empty key
// matching only an empty key. The input is the kept line, a line feed, then
// the candidate line.

#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "ops/dedupe_rules.h"

namespace {

bool Dropped(char c) {
    switch (c) {
        case ' ':
        case '.':
        case ',':
        case '!':
        case '?':
        case '"':
        case '-':
        case '_':
        case '@':
        case '\'':
        case '/':
        case '#':
        case '(':
        case ')':
        case '^':
        case '<':
        case '>':
        case '[':
        case ']':
        case '{':
        case '}':
            return true;
        default:
            return false;
    }
}

// The capital of a small letter a to z by its place in the alphabet; any
// other byte, accented letters of the code page included, as it is.
char Capital(char c) {
    static const std::string small = "abcdefghijklmnopqrstuvwxyz";
    static const std::string capital = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const std::size_t at = small.find(c);
    return at == std::string::npos ? c : capital[at];
}

struct Reading {
    std::string stripped;
    std::string key;
};

Reading Read(const std::string& line) {
    Reading r;
    for (char c : line) {
        if (!Dropped(c)) {
            r.stripped.push_back(c);
            r.key.push_back(Capital(c));
        }
    }
    return r;
}

// Whether needle occurs in hay, tried at every starting position.
bool OccursIn(const std::string& hay, const std::string& needle) {
    if (needle.empty()) {
        return hay.empty();
    }
    for (std::size_t start = 0; start + needle.size() <= hay.size(); ++start) {
        std::size_t i = 0;
        while (i < needle.size() && hay[start + i] == needle[i]) {
            ++i;
        }
        if (i == needle.size()) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find('\n');
    const std::string kept = input.substr(0, cut);
    const std::string candidate = cut == std::string::npos ? std::string() : input.substr(cut + 1);
    const Reading keptReading = Read(kept);
    const Reading candidateReading = Read(candidate);

    const std::string key = quip::DedupeKey(kept);
    FUZZ_CHECK(key == keptReading.key);
    FUZZ_CHECK(quip::StripPunctuation(kept) == keptReading.stripped);

    // The de-dupe reuses one buffer for the keys of many lines.
    std::string buffer = key;
    quip::DedupeKeyInto(candidate, buffer);
    FUZZ_CHECK(buffer == candidateReading.key);

    FUZZ_CHECK(quip::IsDuplicateKey(key, buffer) ==
               OccursIn(keptReading.key, candidateReading.key));
    FUZZ_CHECK(quip::IsDuplicateKey(key, key));
    return 0;
}
