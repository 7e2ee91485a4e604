// SPDX-License-Identifier: GPL-3.0-or-later
// Numbered export names over arbitrary names: the folder part is never
// touched, the result ends in the number, and the file-name part follows the
// rule (four characters after its first "." make way for the number).

#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "ops/export.h"

namespace {

std::string Reference(const std::string& name, const std::string& number) {
    const std::size_t slash = name.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
    if (file.empty()) {
        return folder + number;
    }
    const std::size_t dot = file.find('.');
    if (dot == std::string::npos) {
        return folder + file + "." + number;
    }
    file.erase(dot + 1, 4);
    return folder + file + number;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string name(reinterpret_cast<const char*>(data), size);
    const std::string number = std::to_string(size % 1000 + 1);
    const std::string result = quip::NumberedFileName(name, number);
    FUZZ_CHECK(result == Reference(name, number));
    const std::size_t slash = name.rfind('/');
    if (slash != std::string::npos) {
        FUZZ_CHECK(result.compare(0, slash + 1, name, 0, slash + 1) == 0);
    }
    FUZZ_CHECK(result.size() >= number.size() &&
               result.compare(result.size() - number.size(), number.size(), number) == 0);
    return 0;
}
