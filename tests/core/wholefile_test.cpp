// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/wholefile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <functional>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/file.h"
#include "tempdir.h"

namespace {

using namespace std::string_literals;

// Checks that LoadWholeFile splits a file's bytes into the right lines and that SaveWholeFile
// writes lines back with CR LF. Tables of cases drive the parameterised tests, each of which works
// in its own temporary folder. Failures go through ExpectError, which compares the whole message,
// path included where there is one. Plain tests add what a table cannot show: a file held open by
// another quip::File, and a write cut short by a lowered file size limit.
std::vector<std::string> Lines(const quip::LineList& list) {
    return {list.lines.begin(), list.lines.end()};
}

// Expects fn to throw QuipError with exactly this message.
void ExpectError(const std::function<void()>& fn, const std::string& message) {
    try {
        fn();
        // Reached only when fn returns normally. Exceptions other than QuipError are not caught
        // here and fail the test by themselves.
        ADD_FAILURE() << "no error; expected \"" << message << "\"";
    } catch (const quip::QuipError& e) {
        EXPECT_EQ(std::string(e.what()), message);
    }
}

struct LoadCase {
    // Becomes part of the test's name, so it must be unique in its table and use only letters,
    // digits and underscores.
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

class WholeFileLoad : public testing::TestWithParam<LoadCase> {};

TEST_P(WholeFileLoad, SplitsTheText) {
    TempDir dir;
    const std::string path = dir.file("tags.tag");
    WriteBytes(path, GetParam().bytes);
    EXPECT_EQ(Lines(quip::LoadWholeFile(path)), GetParam().lines);
}

// CR LF, a lone CR and a lone LF each end a line, so in "a\n\rb" the LF ends "a" and the CR ends
// an empty line before "b". A NUL ends the whole text: "a\r\nb\0c\r\nd" stops after "b". Ctrl-Z is
// an ordinary byte here, unlike TextLineFile's default. A line end at the very end adds no further
// empty line.
INSTANTIATE_TEST_SUITE_P(
    LineEnds, WholeFileLoad,
    testing::Values(
        LoadCase{"Empty", "", {}}, LoadCase{"OnlyCrLf", "\r\n", {""}},
        LoadCase{"OnlyLf", "\n", {""}}, LoadCase{"OnlyCr", "\r", {""}},
        LoadCase{"CrLf", "a\r\nb\r\n", {"a", "b"}},
        LoadCase{"LastLineWithoutEnd", "a\r\nb", {"a", "b"}},
        LoadCase{"LoneLf", "a\nb\n", {"a", "b"}}, LoadCase{"LoneCr", "a\rb\r", {"a", "b"}},
        LoadCase{"LfCrIsTwoEnds", "a\n\rb", {"a", "", "b"}},
        LoadCase{"CrCrIsTwoEnds", "a\r\rb", {"a", "", "b"}},
        LoadCase{"TwoCrLfAtEnd", "a\r\n\r\n", {"a", ""}},
        LoadCase{"EmptyLineInside", "a\r\n\r\nb", {"a", "", "b"}},
        LoadCase{"NulEndsTheText", "a\r\nb\0c\r\nd"s, {"a", "b"}},
        LoadCase{"NulFirst", "\0a\r\n"s, {}}, LoadCase{"NulAfterLineEnd", "a\r\n\0b"s, {"a"}},
        LoadCase{"CtrlZAndTabOrdinary", "a\x1A\tb\r\n\x1A", {"a\x1A\tb", "\x1A"}},
        LoadCase{"HighBytesKept", "\xE9\x80\xFF\x81\r\n", {"\xE9\x80\xFF\x81"}},
        LoadCase{"BytesNearCrAndLfKept",  // 8Dh and 8Ah differ from CR and LF in one bit
                 "\x8D\x8A\x0B\x0C\x8D\x8A\x09\x8D\x8A\x0E\r\x8D",
                 {"\x8D\x8A\x0B\x0C\x8D\x8A\x09\x8D\x8A\x0E", "\x8D"}},
        LoadCase{"LongLinesAcrossWords",
                 "0123456789abcdef\r0123456789\n\r\nx",
                 {"0123456789abcdef", "0123456789", "", "x"}}),
    [](const testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

// A plain TEST gets no parameter. The table's cases run under the name LineEnds/WholeFileLoad, so
// the two kinds do not clash.
TEST(WholeFileLoad, ClosesTheFileAgain) {
    TempDir dir;
    const std::string path = dir.file("tags.tag");
    WriteBytes(path, "a\r\n");
    quip::LoadWholeFile(path);
    quip::File other;
    // An exclusive open succeeds only if the load has let go of the file.
    EXPECT_EQ(other.open(path, quip::OpenMode::ReadExclusive), quip::kOk);
}

TEST(WholeFileLoad, MissingFileCannotBeOpened) {
    TempDir dir;
    const std::string path = dir.file("missing.tag");
    ExpectError([&] { quip::LoadWholeFile(path); }, "Cannot open file " + path);
}

TEST(WholeFileLoad, FileHeldOpenByAnotherCannotBeOpened) {
    TempDir dir;
    const std::string path = dir.file("tags.tag");
    WriteBytes(path, "a\r\n");
    quip::File reader;
    ASSERT_EQ(reader.open(path, quip::OpenMode::Read), quip::kOk);
    // Even a holder that only reads blocks the load, so two loads of one file at the same moment
    // can fail as well.
    ExpectError([&] { quip::LoadWholeFile(path); }, "Cannot open file " + path);
}

struct SaveCase {
    const char* name;
    std::vector<std::string> lines;
};

class WholeFileSave : public testing::TestWithParam<SaveCase> {};

TEST_P(WholeFileSave, WritesEveryLineWithCrLf) {
    TempDir dir;
    const std::string path = dir.file("tags.tag");
    // 3,145,728 bytes, more than any case writes, so old bytes left behind the new end would show
    // up in the comparison.
    WriteBytes(path, std::string(3 << 20, 'x'));  // a longer file of that name is replaced
    const std::vector<std::string>& lines = GetParam().lines;
    quip::SaveWholeFile(path, {lines.begin(), lines.end()});
    std::string expected;
    for (const std::string& line : lines) {
        expected += line + "\r\n";
    }
    EXPECT_EQ(ReadBytes(path), expected);
}

// With CR LF these lines come to 2,488,890 bytes. Each carries its own number, so a lost, doubled
// or swapped line changes the result.
std::vector<std::string> ManyLines() {
    std::vector<std::string> lines;
    for (int i = 0; i < 200000; ++i) {
        lines.push_back("line " + std::to_string(i));
    }
    return lines;
}

// The long line is 1,048,593 bytes, 17 over a mebibyte, and has short lines on both sides to show
// that the order holds around it.
INSTANTIATE_TEST_SUITE_P(
    Bytes, WholeFileSave,
    testing::Values(SaveCase{"NoLines", {}}, SaveCase{"OneEmptyLine", {""}},
                    SaveCase{"BytesAsTheyAre", {"a", "", "\xE9 \x1A\t\x80"}},
                    SaveCase{"MoreThanOneBuffer", ManyLines()},
                    SaveCase{"LineLongerThanTheBuffer",
                             {"before", std::string((1 << 20) + 17, 'L'), "after"}}),
    [](const testing::TestParamInfo<SaveCase>& info) { return std::string(info.param.name); });

struct SaveFailure {
    const char* name;
    // A function and not a fixed path, because the temporary folder does not exist until the test
    // runs. It also puts in place whatever should make the save fail.
    std::function<std::string(const TempDir&)> prepare;  // gives the path to save to
};

class WholeFileSaveFailure : public testing::TestWithParam<SaveFailure> {};

TEST_P(WholeFileSaveFailure, CannotCreateFile) {
    TempDir dir;
    const std::string path = GetParam().prepare(dir);
    ExpectError([&] { quip::SaveWholeFile(path, {"a"}); }, "Cannot create file " + path);
}

// A missing folder, a read-only file and a folder in the file's place all give the same message;
// only the path in it differs.
INSTANTIATE_TEST_SUITE_P(
    Create, WholeFileSaveFailure,
    testing::Values(SaveFailure{"MissingFolder",
                                [](const TempDir& d) { return d.file("none/tags.tag"); }},
                    SaveFailure{"ReadOnlyFile",
                                [](const TempDir& d) {
                                    WriteBytes(d.file("tags.tag"), "old\r\n");
                                    ::chmod(d.file("tags.tag").c_str(), 0444);
                                    return d.file("tags.tag");
                                }},
                    SaveFailure{"AFolderOfThatName",
                                [](const TempDir& d) {
                                    ::mkdir(d.file("tags.tag").c_str(), 0755);
                                    return d.file("tags.tag");
                                }}),
    [](const testing::TestParamInfo<SaveFailure>& info) { return std::string(info.param.name); });

TEST(WholeFileSave, FileHeldOpenByAnotherIsNotTouched) {
    TempDir dir;
    const std::string path = dir.file("tags.tag");
    WriteBytes(path, "old\r\n");
    {
        // The block closes the reader before the bytes are read back.
        quip::File reader;
        ASSERT_EQ(reader.open(path, quip::OpenMode::Read), quip::kOk);
        ExpectError([&] { quip::SaveWholeFile(path, {"new"}); }, "Cannot create file " + path);
    }
    // The old text must still be there, so the refusal has to come before the file is emptied.
    EXPECT_EQ(ReadBytes(path), "old\r\n");
}

// A file size limit makes the write fail part way, as a full disk does.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        // Going over the limit sends SIGXFSZ, which by default ends the process. Once it is
        // ignored, the write fails with an error that the code under test can report. It is set
        // before the limit so that no write meets the limit with the default action in place.
        m_oldHandler = ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        // Lowers only the soft limit. The hard one keeps its old value, so the destructor can
        // raise the soft limit again without special rights.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undone in reverse order: the limit goes back first, while the signal is still ignored.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        ::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int);
};

TEST(WholeFileSave, ShortWriteIsAStreamWriteErrorAndLeavesThePartialFile) {
    TempDir dir;
    const std::string path = dir.file("tags.tag");
    const std::vector<std::string> lines = ManyLines();
    {
        // The limit holds for every file the process writes, so it is kept to this block. At
        // 65,536 bytes it stops the 2,488,890 byte save early on.
        FileSizeLimit limit(64 * 1024);
        ExpectError(
            [&] {
                quip::SaveWholeFile(path, {lines.begin(), lines.end()});
            },
            "Stream write error");
    }
    // Only existence is checked, not how much was written: a save that fails part way does not
    // remove its file.
    EXPECT_TRUE(PathExists(path));
}

}  // namespace
