// SPDX-License-Identifier: GPL-3.0-or-later
#include "ops/dedupe_rules.h"

#include <array>

#include "core/paths.h"
#include "core/textrules.h"

namespace quip {
namespace {

// Indexed by byte value, so a character is tested with one lookup. A tab is not in the set and
// stays in the key.
constexpr std::array<bool, 256> MakeStripTable() {
    std::array<bool, 256> table{};
    for (unsigned char c : std::string_view(" .,!?\"-_@'/#()^<>[]{}")) {
        table[c] = true;
    }
    return table;
}
constexpr std::array<bool, 256> kStripped = MakeStripTable();

constexpr char kTempName[] = "Quipmill.$$$";

}  // namespace

std::string StripPunctuation(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    for (char c : line) {
        // Where char is signed, a byte from 0x80 up would be a negative index without the cast.
        if (!kStripped[static_cast<unsigned char>(c)]) {
            out += c;
        }
    }
    return out;
}

void DedupeKeyInto(std::string_view line, std::string& key, bool unicodeFolding) {
    if (unicodeFolding) {
        // The stripped characters are ASCII, never part of a longer UTF-8 character.
        thread_local std::string stripped;
        stripped.clear();
        for (char c : line) {
            if (!kStripped[static_cast<unsigned char>(c)]) {
                stripped += c;
            }
        }
        FoldCaseUtf8Into(stripped, key);
        return;
    }
    // The key is never longer than the line, so it is written by index and cut to n at the end:
    // "It's 5!" has 7 bytes and gives "ITS5", n = 4.
    key.resize(line.size());
    std::size_t n = 0;
    for (char c : line) {
        if (!kStripped[static_cast<unsigned char>(c)]) {
            key[n++] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        }
    }
    key.resize(n);
}

std::string DedupeKey(std::string_view line) {
    std::string key;
    DedupeKeyInto(line, key);
    return key;
}

bool IsDuplicateKey(std::string_view keptKey, std::string_view candidateKey) {
    // An empty text is found in every text, so without this test a line of punctuation alone would
    // match any kept line. The test below is one-way: "HELLO" is a duplicate of a kept
    // "HELLOWORLD", not the reverse.
    if (candidateKey.empty()) {
        return keptKey.empty();
    }
    return keptKey.find(candidateKey) != std::string_view::npos;
}

std::string DedupeTemporaryFile(const FileContext& context) {
    // Resolved because DeDupeTagFile compares this path as text with resolved file names.
    return JoinPath(ResolvePath(context.programDir()), kTempName);
}

void ReportDuplicates(const FileContext& context, Feedback& feedback, std::int32_t duplicates,
                      std::int32_t total) {
    if (!context.unattended()) {
        feedback.message(MessageKind::Information, std::to_string(duplicates) +
                                                       " Duplicates Found Out Of " +
                                                       std::to_string(total) + " Taglines.");
    }
}

}  // namespace quip
