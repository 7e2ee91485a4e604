// SPDX-License-Identifier: GPL-3.0-or-later
// Line reading by the LF and Auto conventions, and the whole-file load by
// them, over arbitrary bytes with buffers of every size: the lines equal those
// of a byte-at-a-time reading of the rules, CountLines equals the number of
// lines read, Auto takes the convention the data holds, and the lines written
// by LF read back as they were.

#include <cstdint>
#include <string>
#include <vector>

#include "core/textlinefile.h"
#include "core/wholefile.h"
#include "fuzz_support.h"

namespace {

// LF ends a line and takes a CR right before it; the data ends at the end
// of the bytes or at a Ctrl-Z that ends it.
std::vector<std::string> LfReference(const std::string& bytes, bool ctrlZEnds) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    auto atEnd = [&] { return at >= bytes.size() || (ctrlZEnds && bytes[at] == '\x1a'); };
    while (!atEnd()) {
        std::string line;
        while (at < bytes.size() && bytes[at] != '\n' && !(ctrlZEnds && bytes[at] == '\x1a')) {
            line += bytes[at++];
        }
        if (at < bytes.size() && bytes[at] == '\n') {
            ++at;
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
        }
        lines.push_back(line);
    }
    return lines;
}

std::string DataOf(const std::string& bytes, bool ctrlZEnds) {
    const std::size_t z = ctrlZEnds ? bytes.find('\x1a') : std::string::npos;
    return z == std::string::npos ? bytes : bytes.substr(0, z);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t buffer = 1 + data[0] % 32;
    const bool ctrlZEnds = (data[0] & 0x80) == 0;
    const bool automatic = (data[0] & 0x40) != 0;
    const std::string path = FuzzFile("lines", data + 1, size - 1);
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    quip::TextLineFile file;
    file.SetReadBuffer(buffer);
    file.SetCtrlZEndsData(ctrlZEnds);
    file.SetLineEnds(automatic ? quip::LineEnds::Auto : quip::LineEnds::Lf);
    file.Assign(path);
    const std::int32_t counted = file.CountLines();
    file.OpenForReading(path);
    const quip::LineEnds inForce = file.LineEndsInForce();
    std::vector<std::string> lines;
    while (!file.AtEndOfData()) {
        lines.push_back(file.ReadLine());
    }
    FUZZ_CHECK(file.ReadLine().empty());
    file.Close();

    FUZZ_CHECK(static_cast<std::size_t>(counted) == lines.size());
    if (automatic) {
        FUZZ_CHECK(inForce == quip::LineEndsOfText(DataOf(bytes, ctrlZEnds)));
    } else {
        FUZZ_CHECK(inForce == quip::LineEnds::Lf);
    }
    if (inForce == quip::LineEnds::Lf) {
        FUZZ_CHECK(lines == LfReference(bytes, ctrlZEnds));
        const std::string written = FuzzFolder() + "/written";
        quip::TextLineFile out;
        out.SetLineEnds(quip::LineEnds::Lf);
        out.OpenForWriting(written);
        for (const std::string& line : lines) {
            out.WriteLine(line);
        }
        out.Close();
        FUZZ_CHECK(LfReference(FileBytes(written), ctrlZEnds) == lines);
    }

    // The whole-file load by LF: the text up to its first NUL, the same
    // lines as the reading above with no Ctrl-Z ending the data.
    const quip::LineList list = quip::LoadWholeFile(path, quip::LineEnds::Lf);
    const std::string text = bytes.substr(0, bytes.find('\0'));
    FUZZ_CHECK(std::vector<std::string>(list.lines.begin(), list.lines.end()) ==
               LfReference(text, false));
    const quip::LineList automaticList = quip::LoadWholeFile(path, quip::LineEnds::Auto);
    FUZZ_CHECK(automaticList.lineEnds == quip::LineEndsOfText(text));
    return 0;
}
