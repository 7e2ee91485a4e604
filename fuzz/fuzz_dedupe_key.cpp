// The de-dupe's key and match over arbitrary lines: a key holds none of the
// removed characters and no letter a to z, keeps every other character in
// order, and the match is "inside the kept key", an empty key matching only
// an empty key.

#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "ops/dupe.h"

namespace {

bool Removed(char c) { return std::string_view(" .,!?\"-_@'/#()^<>[]{}").find(c) != std::string_view::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find('\n');
    const std::string kept = input.substr(0, cut);
    const std::string candidate = cut == std::string::npos ? std::string() : input.substr(cut + 1);

    const std::string key = quip::DedupeKey(kept);
    std::string expected;
    for (char c : kept) {
        if (!Removed(c)) {
            expected += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
        }
    }
    FUZZ_CHECK(key == expected);
    FUZZ_CHECK(quip::StripPunctuation(kept).size() == key.size());

    const std::string other = quip::DedupeKey(candidate);
    const bool match = other.empty() ? key.empty() : key.find(other) != std::string::npos;
    FUZZ_CHECK(quip::IsDuplicateKey(key, other) == match);
    FUZZ_CHECK(quip::IsDuplicateKey(key, key));
    return 0;
}
