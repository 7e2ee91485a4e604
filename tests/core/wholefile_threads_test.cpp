// SPDX-License-Identifier: GPL-3.0-or-later
// A big file's lines gathered on many threads for the save: the bytes are
// exactly those of the lines one after the other, each followed by its line
// end (CR LF, or LF: CR LF after a line's own last CR), whatever the number of
// threads.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/wholefile.h"
#include "core/workers.h"
#include "tempdir.h"

namespace {

std::string Joined(const std::vector<std::string>& lines, std::string_view lineEnd) {
    std::string bytes;
    for (const std::string& line : lines) {
        bytes += line;
        // Else the line's own last CR would read as part of the line end.
        bytes += lineEnd == "\n" && line.ends_with('\r') ? std::string_view("\r\n") : lineEnd;
    }
    return bytes;
}

std::vector<std::string> ManyLines(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t length = random() % 5 == 0 ? 0 : random() % 90;
        std::string line(length, 'a');
        for (char& c : line) {
            c = static_cast<char>(1 + random() % 255);  // any byte but NUL, CR and LF alike
        }
        lines.push_back(line);
    }
    return lines;
}

struct SaveCase {
    const char* name;
    std::size_t lines;
    std::size_t longLineAt;  // where a line longer than a gathered block stands, or npos
};

class ThreadedSave : public testing::TestWithParam<SaveCase> {};

TEST_P(ThreadedSave, WritesEveryLineInOrder) {
    const SaveCase& c = GetParam();
    std::vector<std::string> lines = ManyLines(c.lines, 3);
    if (c.longLineAt != std::string::npos) {
        lines[c.longLineAt] = std::string((std::size_t{64} << 20) + 5, 'L');
    }
    for (quip::LineEnds ends : {quip::LineEnds::CrLf, quip::LineEnds::Lf}) {
        const std::string expected = Joined(lines, quip::LineEndBytes(ends));
        for (unsigned threads : {1u, 3u, 16u}) {
            TempDir dir;
            quip::SetWorkerThreads(threads);
            {
                quip::File file;
                ASSERT_EQ(file.open(dir.file("sorted.tag"), quip::OpenMode::CreateExclusive),
                          quip::kOk);
                quip::WriteWholeLines(file, {lines.begin(), lines.end()}, ends);
                ASSERT_EQ(file.close(), quip::kOk);
            }
            quip::SetWorkerThreads(0);
            EXPECT_TRUE(ReadBytes(dir.file("sorted.tag")) == expected)
                << threads << " threads, line end of " << quip::LineEndBytes(ends).size();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Save, ThreadedSave,
                         testing::Values(SaveCase{"ManyShortLines", 60000, std::string::npos},
                                         // Blocks before and after it, the long line between.
                                         SaveCase{"LineLongerThanABlockInTheMiddle", 30000, 12345}),
                         [](const testing::TestParamInfo<SaveCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
