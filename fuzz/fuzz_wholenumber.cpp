// SPDX-License-Identifier: GPL-3.0-or-later
// The whole-number rule over arbitrary text, against a plain reading of it,
// and every 32-bit number written in decimal reads back as itself.

#include <cstdint>
#include <optional>
#include <string>

#include "core/textrules.h"
#include "fuzz_support.h"

namespace {

// Skips leading spaces only, then reads either '$' with hex digits or an optional sign with
// decimal digits. A space after the number, or a tab anywhere, gives nullopt.
std::optional<std::int32_t> Reference(const std::string& t) {
    std::size_t i = t.find_first_not_of(' ');
    if (i == std::string::npos) {
        return std::nullopt;
    }
    if (t[i] == '$') {
        std::string digits = t.substr(i + 1);
        // Leading zeros count towards the eight, so "$000000001" is refused. The limit also keeps
        // the value within 32 bits.
        if (digits.empty() || digits.size() > 8 ||
            digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            return std::nullopt;
        }
        // The bits are taken as they stand: "$FFFFFFFF" gives -1 and "$80000000" gives INT32_MIN.
        return static_cast<std::int32_t>(
            static_cast<std::uint32_t>(std::stoul(digits, nullptr, 16)));
    }
    std::string body = t.substr(i);
    std::size_t start = (body[0] == '+' || body[0] == '-') ? 1 : 0;
    std::string digits = body.substr(start);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const std::size_t first = digits.find_first_not_of('0');
    // Leading zeros are not counted here. Ten significant digits at most keep std::stoll from
    // throwing; "2147483648" passes this test and is refused by the range check below.
    if (first != std::string::npos && digits.size() - first > 10) {
        return std::nullopt;
    }
    long long v = std::stoll(digits);
    // Negated while still 64 bits wide, so "-2147483648" is reached without overflow.
    if (body[0] == '-') {
        v = -v;
    }
    if (v < INT32_MIN || v > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    FUZZ_CHECK(quip::ParseWholeNumber(text) == Reference(text));
    if (size >= 4) {
        std::int32_t v;
        __builtin_memcpy(&v, data, 4);
        FUZZ_CHECK(quip::ParseWholeNumber(std::to_string(v)) == v);
    }
    return 0;
}
