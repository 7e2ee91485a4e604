// SPDX-License-Identifier: GPL-3.0-or-later
// The sort's whole-file load and save over arbitrary bytes: the lines hold no
// line end and no NUL, the saved file is every line with CR LF, and loading
// it again gives the same lines.

#include <cstdint>
#include <string>

#include "core/wholefile.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = FuzzFile("whole", data, size);
    const quip::LineList first = quip::LoadWholeFile(path);
    std::string expected;
    for (std::string_view line : first.lines) {
        FUZZ_CHECK(line.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos);
        expected.append(line).append("\r\n");
    }
    const std::string saved = FuzzFolder() + "/whole.saved";
    quip::SaveWholeFile(saved, first.lines);
    FUZZ_CHECK(FileBytes(saved) == expected);
    const quip::LineList again = quip::LoadWholeFile(saved);
    FUZZ_CHECK(again.lines == first.lines);
    return 0;
}
