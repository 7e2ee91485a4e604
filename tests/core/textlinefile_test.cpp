// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/textlinefile.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/file_removal.h"
#include "small_disk.h"
#include "tempdir.h"

namespace quip {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

// Runs TextLineFile against real files in a temporary folder: reading, counting, appending,
// writing, sharing and the codes raised on failure. The reading tests write raw bytes, collect the
// lines through ReadAll, and then ask the other ways of reading, and the count, to agree with it
// at several buffer sizes. The table kLineCases gives the lines expected under the default
// settings, and its bytes also feed the comparison made under both line end conventions. Buffer
// size, line ends and Ctrl-Z handling are set before a file is opened, and they hold when the same
// object opens again.
const std::string kZ = "\x1A";

// The program error code that an operation raises, or kOk when it raises none.
int CodeOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const IoError& e) {
        // Only IoError becomes a code; an exception of another type passes through and fails the
        // calling test.
        return e.code();
    }
    return kOk;
}

// Opens the file itself and leaves it open at its end, so a caller can go on to test reads past
// the end. The end is asked for before each read: an empty file gives no lines, while a file of
// just CR LF gives one empty line.
std::vector<std::string> ReadAll(TextLineFile& file, const std::string& path) {
    std::vector<std::string> lines;
    file.OpenForReading(path);
    while (!file.AtEndOfData()) {
        lines.push_back(file.ReadLine());
    }
    return lines;
}

struct LineCase {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
};

// A CR ends a line and takes at most one LF with it, so "a\r\n\nb" gives "a" and then "\nb".
// Ctrl-Z is joined on as kZ because "\x1Ab" in one literal would read the b as a hex digit. Texts
// with a NUL need the s suffix, or the string would stop at the NUL.
const std::vector<LineCase> kLineCases = {
    {"CR LF after each line", "a\r\nb\r\n", {"a", "b"}},
    {"no line end at the end", "a\r\nb", {"a", "b"}},
    {"lone CRs", "a\rb\r", {"a", "b"}},
    {"a lone LF stays in its line", "a\nb\r\n", {"a\nb"}},
    {"CR then CR LF", "a\r\r\nb", {"a", "", "b"}},
    {"only one LF goes with a CR", "a\r\n\nb", {"a", "\nb"}},
    {"one empty line", "\r\n", {""}},
    {"an empty file", "", {}},
    {"Ctrl-Z inside a line", "a" + kZ + "b\r\n", {"a"}},
    {"Ctrl-Z first", kZ + "a\r\n", {}},
    {"Ctrl-Z after the last line", "a\r\n" + kZ, {"a"}},
    {"NUL is ordinary", "a\0b\r\n"s, {"a\0b"s}},
    {"LF after the last CR LF", "\r\n\n", {"", "\n"}},
    {"CR owes its LF across a Ctrl-Z", "a\r" + kZ + "\nb", {"a"}},
};

TEST(TextLineFileTest, ReadsAndCountsLinesWithEveryBufferSize) {
    TempDir dir;
    const std::string path = dir.file("lines.tag");
    // Sizes 1 to 3 put every byte at a buffer's edge, a CR at the end of one
    // buffer and its LF at the start of the next included.
    for (std::size_t bufferSize : {1, 2, 3, 20480}) {
        for (const LineCase& c : kLineCases) {
            SCOPED_TRACE(std::string(c.what) + ", buffer " + std::to_string(bufferSize));
            WriteBytes(path, c.bytes);
            TextLineFile file;
            file.SetReadBuffer(bufferSize);

            EXPECT_EQ(ReadAll(file, path), c.lines);
            // Reading past the end gives an empty string each time and raises nothing. An empty
            // result therefore cannot tell the end from an empty line; AtEndOfData can.
            EXPECT_EQ(file.ReadLine(), "");
            EXPECT_EQ(file.ReadLine(), "");
            EXPECT_TRUE(file.AtEndOfData());
            file.Close();

            // CountLines takes no path: after Close it still counts the file that was last opened.
            EXPECT_EQ(file.CountLines(), static_cast<std::int32_t>(c.lines.size()));

            std::vector<std::string> viaBuffer;
            // Starts non-empty to show that the call that returns false also clears the string,
            // even when the file has no lines at all.
            std::string line = "left over";
            file.OpenForReading(path);
            while (file.ReadLine(line)) {
                viaBuffer.push_back(line);
            }
            EXPECT_EQ(line, "");
            EXPECT_EQ(viaBuffer, c.lines);
        }
    }
}

// The lines as views and all lines at once into one string give what ReadLine
// gives, in both conventions, for every line end and every buffer edge; the
// joined form with the file's own line end and with the other one.
TEST(TextLineFileTest, ViewsAndJoinedLinesAreThoseOfReadLine) {
    TempDir dir;
    const std::string path = dir.file("lines.tag");
    std::vector<std::string> contents;
    for (const LineCase& c : kLineCases) {
        // Only the bytes are taken, since the table's expected lines hold for the CR LF convention
        // alone.
        contents.push_back(c.bytes);
    }
    // Line ends the LF convention reads its own way, and runs of whole lines.
    for (const std::string& bytes :
         {"a\nb\n"s, "a\r\nb\n\n"s, "\r\n\r\n"s, "a\r\rb\n"s, "\n"s, "\r"s, "ab\rcd"s,
          "one\r\ntwo\r\nthree\r\nx\ry\r\n\nz"s, "one\ntwo\nthree\r\nfour\n" + kZ + "five\n"}) {
        contents.push_back(bytes);
    }
    for (LineEnds ends : {LineEnds::CrLf, LineEnds::Lf}) {
        for (std::size_t bufferSize : {1, 2, 3, 5, 20480}) {
            for (const std::string& bytes : contents) {
                SCOPED_TRACE(testing::PrintToString(bytes) + ", buffer " +
                             std::to_string(bufferSize) +
                             (ends == LineEnds::Lf ? ", LF" : ", CR LF"));
                WriteBytes(path, bytes);
                TextLineFile file;
                file.SetReadBuffer(bufferSize);
                file.SetLineEnds(ends);
                // The yardstick for the rest of the loop: the other ways of reading are compared
                // with these lines, not with a written-out list.
                const std::vector<std::string> lines = ReadAll(file, path);

                std::vector<std::string> views;
                file.OpenForReading(path);
                std::string_view view;
                while (file.ReadLineView(view)) {
                    // Copies the bytes at once, so the comparison does not depend on how long a
                    // view stays valid.
                    views.emplace_back(view);
                }
                EXPECT_TRUE(view.empty());
                EXPECT_EQ(views, lines);

                for (std::string_view end : {"\r\n"sv, "\n"sv}) {
                    // An LF after a line's own last CR would take the CR into the line end.
                    auto endAfter = [end](std::string_view line) {
                        // The line "x\r" with a bare LF would be stored as "x\r\n" and read back
                        // as "x". With CR LF it is "x\r\r\n", where only the second CR belongs to
                        // the line end.
                        return end == "\n" && line.ends_with('\r') ? "\r\n"sv : end;
                    };
                    std::string joined;
                    for (const std::string& line : lines) {
                        joined += line;
                        joined += endAfter(line);
                    }
                    // The text already there must survive: ReadLinesInto appends to the string and
                    // does not replace it.
                    std::string out = "kept";
                    file.OpenForReading(path);
                    file.ReadLinesInto(out, end);
                    EXPECT_EQ(out, "kept" + joined);
                    EXPECT_TRUE(file.AtEndOfData());
                    // After the first line too, as the merge reads a file.
                    if (!lines.empty()) {
                        file.OpenForReading(path);
                        ASSERT_TRUE(file.ReadLineView(view));
                        EXPECT_EQ(view, lines[0]);
                        out.clear();
                        file.ReadLinesInto(out, end);
                        // What is left is the joined text without the first line and its end: for
                        // "a" and "b" with CR LF, "a\r\nb\r\n" loses 3 bytes and "b\r\n" remains.
                        // With a single line nothing remains, and substr at the full size gives an
                        // empty string.
                        EXPECT_EQ(out, joined.substr(lines[0].size() + endAfter(lines[0]).size()));
                    }
                }
            }
        }
    }
}

// Many lines of every length, in big buffers: the count is the lines read,
// with line ends in a buffer's every byte position and lanes counted full.
TEST(TextLineFileTest, CountsManyLinesAsTheyAreRead) {
    TempDir dir;
    const std::string path = dir.file("many.tag");
    std::string bytes;
    const char* const ends[] = {"\r\n", "\r", "\n", "\r\r\n"};
    // Lengths repeat every 37 lines and line ends every 28, which share no factor, so each length
    // meets each line end within 1036 lines.
    for (int i = 0; i < 30000; ++i) {
        bytes += std::string(static_cast<std::size_t>(i % 37), static_cast<char>('a' + i % 26));
        bytes += ends[(i / 7) % 4];
    }
    // The tail has no line end, so the count must include a last line that is left open.
    WriteBytes(path, bytes + "tail");
    for (LineEnds lineEnds : {LineEnds::CrLf, LineEnds::Lf}) {
        // The file is about 590,000 bytes: the largest buffer holds it whole, the other two need
        // several fills.
        for (std::size_t bufferSize : {4095, 65536, 1 << 20}) {
            SCOPED_TRACE(std::to_string(bufferSize));
            TextLineFile file;
            file.SetReadBuffer(bufferSize);
            file.SetLineEnds(lineEnds);
            const std::vector<std::string> lines = ReadAll(file, path);
            file.Close();
            // Compared with the lines read, not with a fixed number: a lone LF ends a line in one
            // convention only, and an empty line ended by LF straight after a CR merges into one
            // CR LF.
            EXPECT_EQ(file.CountLines(), static_cast<std::int32_t>(lines.size()));
        }
    }
}

TEST(TextLineFileTest, LongLineComesBackWhole) {
    TempDir dir;
    const std::string path = dir.file("long.tag");
    std::string longLine;
    for (int i = 0; i < 100000; ++i) {
        longLine += static_cast<char>('a' + i % 26);
    }
    WriteBytes(path, longLine + "\r\nend\r\n");
    // The long line spans over 780 buffers of 128 bytes, or five of 20480, and must be pieced
    // together from all of them.
    for (std::size_t bufferSize : {128, 20480}) {
        TextLineFile file;
        file.SetReadBuffer(bufferSize);
        EXPECT_EQ(ReadAll(file, path), (std::vector<std::string>{longLine, "end"}));
        file.Close();
        EXPECT_EQ(file.CountLines(), 2);
    }
}

TEST(TextLineFileTest, CtrlZCanBeAnOrdinaryByte) {
    TempDir dir;
    const std::string path = dir.file("z.tag");
    WriteBytes(path, "a" + kZ + "b\r\n" + kZ + "\r\nc" + kZ);
    TextLineFile file;
    file.SetReadBuffer(2);
    // With the default setting the data would end after the first "a". Switched off, each Ctrl-Z
    // stays in its line, including one that is a whole line and one that is the file's last byte,
    // and CountLines follows the same setting.
    file.SetCtrlZEndsData(false);
    const std::vector<std::string> lines = {"a" + kZ + "b", kZ, "c" + kZ};
    EXPECT_EQ(ReadAll(file, path), lines);
    file.Close();
    EXPECT_EQ(file.CountLines(), 3);
}

struct AppendCase {
    const char* what;
    std::string before;
    std::string after;  // once "new" has been appended
};

TEST(TextLineFileTest, AppendingCutsAtACtrlZAmongTheLast128Bytes) {
    const std::string filler(200, '.');
    const std::string window127(127, '.');
    const std::string window128(128, '.');
    // The window is counted from the end of the file. A Ctrl-Z followed by 127 bytes is the 128th
    // from the end, so the file is cut from 328 bytes to 200 before "new" is added. Followed by
    // 128 bytes it lies just outside and stays. When the window holds several, the first decides.
    // A last line without a line end is continued: "x" becomes "xnew".
    const std::vector<AppendCase> cases = {
        {"Ctrl-Z after the last line", "x\r\n" + kZ, "x\r\nnew\r\n"},
        {"no line end", "x", "xnew\r\n"},
        {"an empty file", "", "new\r\n"},
        {"cut at the first Ctrl-Z of the last 128", filler + "y" + kZ + "z" + kZ + "w",
         filler + "ynew\r\n"},
        {"Ctrl-Z 128 bytes before the end", filler + kZ + window127, filler + "new\r\n"},
        {"Ctrl-Z 129 bytes before the end", filler + kZ + window128,
         filler + kZ + window128 + "new\r\n"},
    };
    TempDir dir;
    const std::string path = dir.file("append.tag");
    for (const AppendCase& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(path, c.before);
        TextLineFile file;
        file.OpenForAppending(path);
        file.WriteLine("new");
        file.Close();
        EXPECT_EQ(ReadBytes(path), c.after);
    }
}

TEST(TextLineFileTest, WritesBytesAsTheyAreThenCrLf) {
    TempDir dir;
    const std::string path = dir.file("out.tag");
    std::string everyByte;
    // The counter is an int because a char could not reach 256, and the loop would not end.
    for (int b = 0; b < 256; ++b) {
        everyByte += static_cast<char>(b);
    }
    const std::string longLine(1000, 'q');
    {
        TextLineFile file;
        file.SetReadBuffer(7);
        file.OpenForWriting(path);
        file.WriteLine("a\nb");
        // This line holds CR, LF, Ctrl-Z and NUL among the rest; writing neither changes nor
        // doubles them.
        file.WriteLine(everyByte);
        file.WriteLine(longLine);
        file.Close();
        EXPECT_EQ(ReadBytes(path), "a\nb\r\n" + everyByte + "\r\n" + longLine + "\r\n");

        file.OpenForReading(path);
        // Only the first line can be compared: the next one has a CR and a Ctrl-Z inside it, so it
        // would not read back as one line.
        EXPECT_EQ(file.ReadLine(), "a\nb");
    }
}

// Written by LF and read again by LF, every line comes back as it was: an LF
// after a line's own last CR would make that CR part of the line end.
TEST(TextLineFileTest, LfLinesComeBackAsWritten) {
    TempDir dir;
    const std::string path = dir.file("out.tag");
    // Only a CR at the very end of a line changes its line end: "\r" is stored as "\r\r\n", but
    // the empty line after it gets a plain LF. The CR inside "a\rb" neither ends the line nor
    // alters what follows it.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"a", "b"}, "a\nb\n"},
        {{"x\r", "y"}, "x\r\r\ny\n"},
        {{"\r", ""}, "\r\r\n\n"},
        {{"a\rb", "x\r\r"}, "a\rb\nx\r\r\r\n"},
    };
    for (const auto& [lines, bytes] : cases) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        TextLineFile file;
        file.SetLineEnds(LineEnds::Lf);
        file.OpenForWriting(path);
        for (const std::string& line : lines) {
            file.WriteLine(line);
        }
        file.Close();
        EXPECT_EQ(ReadBytes(path), bytes);
        EXPECT_EQ(ReadAll(file, path), lines);
    }
}

TEST(TextLineFileTest, OpenForWritingEmptiesAnExistingFile) {
    TempDir dir;
    const std::string path = dir.file("old.tag");
    WriteBytes(path, "old\r\n");
    TextLineFile file;
    // Opening alone empties the file; nothing is written before Close.
    file.OpenForWriting(path);
    file.Close();
    EXPECT_EQ(ReadBytes(path), "");
}

TEST(TextLineFileTest, DestructorWritesOutAndReleasesTheFile) {
    TempDir dir;
    const std::string path = dir.file("left.tag");
    {
        TextLineFile file;
        file.OpenForWriting(path);
        file.WriteLine("kept");
    }
    // Checked before the second open, because opening for writing would empty the file.
    EXPECT_EQ(ReadBytes(path), "kept\r\n");
    TextLineFile again;
    // Would give a sharing violation if the destroyed object still held the file.
    EXPECT_EQ(CodeOf([&] { again.OpenForWriting(path); }), kOk);
}

TEST(TextLineFileTest, SharingLetsOnlyReadersMeet) {
    TempDir dir;
    const std::string path = dir.file("shared.tag");
    WriteBytes(path, "x\r\n");
    TextLineFile first;
    TextLineFile second;

    // An appender shares with nobody: readers, writers and deletion are all turned away while it
    // has the file open.
    first.OpenForAppending(path);
    EXPECT_EQ(CodeOf([&] { second.OpenForReading(path); }), kSharingViolation);
    EXPECT_EQ(CodeOf([&] { second.OpenForWriting(path); }), kSharingViolation);
    EXPECT_EQ(DeleteFile(path), kSharingViolation);
    first.Close();
    // The refused OpenForWriting must not have emptied the file, so the sharing check has to come
    // before the truncation.
    EXPECT_EQ(ReadBytes(path), "x\r\n");

    first.OpenForReading(path);
    EXPECT_EQ(CodeOf([&] { second.OpenForWriting(path); }), kSharingViolation);
    EXPECT_EQ(CodeOf([&] { second.OpenForAppending(path); }), kSharingViolation);
    EXPECT_EQ(ReadBytes(path), "x\r\n");
    second.OpenForReading(path);
    EXPECT_EQ(second.ReadLine(), "x");
    // Each reader keeps its own position, so the second one's read does not use up the first one's
    // line.
    EXPECT_EQ(first.ReadLine(), "x");
}

TEST(TextLineFileTest, OpeningFailuresGiveTheirCodes) {
    TempDir dir;
    const std::string missing = dir.file("missing.tag");
    const std::string inMissingFolder = dir.file("nowhere/missing.tag");
    TextLineFile file;
    // Caught here and not through CodeOf, because the message is checked as well as the code.
    try {
        file.OpenForReading(missing);
        ADD_FAILURE() << "opened a missing file";
    } catch (const IoError& e) {
        EXPECT_EQ(e.code(), kFileNotFound);
        EXPECT_STREQ(e.what(), "File not found");
    }
    // The name is kept even though the open failed.
    EXPECT_EQ(file.Name(), missing);
    EXPECT_EQ(CodeOf([&] { file.OpenForAppending(missing); }), kFileNotFound);
    EXPECT_EQ(CodeOf([&] { file.OpenForReading(inMissingFolder); }), kPathNotFound);
    EXPECT_EQ(CodeOf([&] { file.OpenForWriting(inMissingFolder); }), kPathNotFound);
    // A failed append must not create the file it was looking for.
    EXPECT_FALSE(PathExists(missing));
}

TEST(TextLineFileTest, DeleteRefusesAReadOnlyFile) {
    TempDir dir;
    const std::string path = dir.file("locked.tag");
    WriteBytes(path, "x\r\n");
    ::chmod(path.c_str(), 0444);
    // On POSIX systems removing a file depends on the folder's permissions, not the file's, so the
    // refusal has to come from a look at the file's own mode. The code is returned here, not
    // raised.
    EXPECT_EQ(DeleteFile(path), kAccessDenied);
    EXPECT_EQ(IoErrorText(kAccessDenied), "File access denied");
    EXPECT_EQ(ReadBytes(path), "x\r\n");
}

TEST(TextLineFileTest, FullDiskIsRaisedWhenTheBufferGoesOut) {
    TempDir dir;
    // Locals are destroyed in reverse order: the file first, then the disk it lies on, then the
    // folder that holds the mount point.
    SmallDisk disk(dir.file("disk"));
    if (!disk.mounted()) {
        GTEST_SKIP() << "cannot mount a small tmpfs here";
    }
    const std::string path = dir.file("disk/full.tag");
    TextLineFile file;
    try {
        file.OpenForWriting(path);
        // Up to 10000 lines of 50 bytes with CR LF, 500,000 bytes in all, which must be more than
        // the disk holds. Lines may wait in a buffer, so the error can come from a WriteLine or
        // from Close, and both stand inside the try.
        for (int i = 0; i < 10000; ++i) {
            file.WriteLine("a tagline that fills the little disk soon enough");
        }
        file.Close();
        ADD_FAILURE() << "wrote more than the disk holds";
    } catch (const IoError& e) {
        EXPECT_EQ(e.code(), kDiskFull);
        EXPECT_STREQ(e.what(), "Disk full");
    }
    // Closing again after the failure must not raise: this call is outside the try, so an
    // exception would fail the test.
    file.Close();
}

}  // namespace
}  // namespace quip
