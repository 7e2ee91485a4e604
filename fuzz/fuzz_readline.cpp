// SPDX-License-Identifier: GPL-3.0-or-later
// Line reading over arbitrary bytes, with buffers of every size: the lines
// equal those of a byte-at-a-time reading of the rules, and CountLines
// equals the number of lines read.

#include <cstdint>
#include <string>
#include <vector>

#include "core/textlinefile.h"
#include "fuzz_support.h"

namespace {

// Compares quip::TextLineFile with a plain model, Reference, on a file made from the fuzz input.
// In the model CR ends a line and takes one LF right after it, while a lone LF stays in the line:
// "a\r\nb\nc" gives "a" and "b\nc". A CR at the very end adds no empty line.
std::vector<std::string> Reference(const std::string& bytes, bool ctrlZEnds) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    auto atEnd = [&] { return at >= bytes.size() || (ctrlZEnds && bytes[at] == '\x1a'); };
    while (!atEnd()) {
        std::string line;
        while (at < bytes.size() && bytes[at] != '\r' && !(ctrlZEnds && bytes[at] == '\x1a')) {
            line += bytes[at++];
        }
        if (at < bytes.size() && bytes[at] == '\r') {
            ++at;
            if (at < bytes.size() && bytes[at] == '\n') {
                ++at;
            }
        }
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte sets up the run and is not part of the file: 0x85 gives a buffer of 6 (133 %
    // 64 + 1) and, its top bit being set, leaves Ctrl-Z an ordinary byte.
    const std::size_t buffer = 1 + data[0] % 64;
    const bool ctrlZEnds = (data[0] & 0x80) == 0;
    const std::string path = FuzzFile("lines", data + 1, size - 1);
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    quip::TextLineFile file;
    file.SetReadBuffer(buffer);
    file.SetCtrlZEndsData(ctrlZEnds);
    file.Assign(path);
    const std::int32_t counted = file.CountLines();
    file.OpenForReading(path);
    std::vector<std::string> lines;
    while (!file.AtEndOfData()) {
        lines.push_back(file.ReadLine());
    }
    // Reading past the end must give an empty line.
    FUZZ_CHECK(file.ReadLine().empty());
    file.Close();

    FUZZ_CHECK(static_cast<std::size_t>(counted) == lines.size());
    FUZZ_CHECK(lines == Reference(bytes, ctrlZEnds));
    return 0;
}
