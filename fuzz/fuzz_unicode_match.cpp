// SPDX-License-Identifier: GPL-3.0-or-later
// The search's match with Unicode folding over arbitrary bytes: the fast way
// for ASCII lines gives what folding both texts and finding one in the other
// gives, and a text never matches part of a character or of an invalid byte's
// stand-in.

#include <cstdint>
#include <string>

#include "core/textrules.h"
#include "fuzz_support.h"
#include "ops/dedupe_rules.h"
#include "ops/search.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t split = data[0] % size;
    const std::string all(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string text = all.substr(0, std::min(split, all.size()));
    const std::string line = all.substr(std::min(split, all.size()));

    std::string foldedText, foldedLine;
    quip::FoldCaseUtf8Into(text, foldedText);
    quip::FoldCaseUtf8Into(line, foldedLine);
    const bool found = !foldedText.empty() && foldedLine.find(foldedText) != std::string::npos;
    FUZZ_CHECK(quip::TaglineMatcher(text, true).matches(line) == found);

    // The de-dupe key folds the same way, after the 21 characters are gone.
    std::string key;
    quip::DedupeKeyInto(line, key, true);
    std::string stripped;
    quip::FoldCaseUtf8Into(quip::StripPunctuation(line), stripped);
    FUZZ_CHECK(key == stripped);
    return 0;
}
