// SPDX-License-Identifier: GPL-3.0-or-later
// The export without windows: the file format byte for byte, the numbered
// parts, the lines-per-part text, the overwrite question, and what a failing
// part leaves in the results window.

#include "ops/export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fake_host.h"
#include "tempdir.h"

namespace {

// Runs quip::ExportResults with a fake host and a temporary folder, then compares the files,
// message boxes and results window with what is expected. The lines to export start in
// host.results and leave it as they are written, so that list shows how far an export got. The
// table covers exports that succeed; the tests after it cover a bad line count, the overwrite
// question and a part that cannot be written. kHead opens each expected file: the banner and an
// empty line.
const std::string kHead = std::string(quip::kExportBanner) + "\r\n\r\n";

// Turns a row's description into a valid test name. Two rows must not end up with the same name,
// or the suite cannot register them.
std::string TestName(const char* what) {
    std::string name = what;
    for (char& ch : name) {
        ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    }
    return name;
}

// Every file of the folder with its bytes.
std::map<std::string, std::string> Files(const std::string& folder) {
    // Keyed by bare file name, so the order in which the folder is listed does not matter.
    // Comparing the whole map also fails on a file too many, such as an OUT.TXT beside the
    // numbered parts.
    std::map<std::string, std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        out[entry.path().filename().string()] = ReadBytes(entry.path().string());
    }
    return out;
}

// One export and its complete outcome. files must name everything in the folder afterwards, not
// just the files of interest.
struct ExportCase {
    const char* what;
    std::vector<std::string> results;
    bool split;
    bool markers;
    // The text as typed, not a number. Rows without split leave it empty, although an empty text
    // is refused in split mode, so it must not be parsed unless split is set.
    std::string linesPerPart;
    std::map<std::string, std::string> files;  // the folder afterwards
    std::string box;
};

void PrintTo(const ExportCase& c, std::ostream* os) {
    *os << c.what;
}

class ExportFiles : public testing::TestWithParam<ExportCase> {};

TEST_P(ExportFiles, WritesTheFilesAndEmptiesTheResultsWindow) {
    const ExportCase& c = GetParam();
    TempDir dir;
    FakeHost host;
    // An export needs no selected tagline file; its lines come from the results window alone.
    host.selected = false;
    host.programFolder = dir.path();
    host.results = c.results;
    quip::ExportRequest request;
    request.fileName = dir.file("OUT.TXT");
    request.split = c.split;
    request.markers = c.markers;
    request.linesPerPartText = c.linesPerPart;
    quip::ExportResults(host, host, host, request);
    EXPECT_EQ(Files(dir.path()), c.files);
    // Stops the test here if the box is missing, since the checks below read boxes[0].
    ASSERT_EQ(host.texts(), std::vector<std::string>{c.box});
    EXPECT_EQ(host.boxes[0].kind, quip::MessageKind::Information);
    // The summary appears once the work is over: the activity is back to "Idle" and the busy state
    // has ended before the user has to answer the box.
    EXPECT_EQ(host.boxes[0].activity, "Idle");
    EXPECT_FALSE(host.boxes[0].busy);
    EXPECT_TRUE(host.results.empty());
    EXPECT_EQ(host.activity, "Idle");
    EXPECT_EQ(host.busyDepth, 0);
}

// Built from kHead, which must stay defined above it: globals in one source file are initialised
// in the order they are written.
const std::string kMarked = kHead + "[Begin Tags]\r\n";
const std::string kEndMark = "[End Tags]\r\n";

// The part number replaces the extension, without padding: OUT.TXT gives OUT.1 up to OUT.10. Five
// lines at 2 per part make 2, 2 and 1; three lines at 3 make one part, with no empty OUT.2 after
// it. Zero or a negative count means no limit. "  $2" is read as hexadecimal 2 after its blanks,
// so three lines make two parts. The summary says "Files" even for one.
INSTANTIATE_TEST_SUITE_P(
    Rows, ExportFiles,
    testing::Values(ExportCase{"one file with markers",
                               {"A", "B"},
                               false,
                               true,
                               "",
                               {{"OUT.TXT", kMarked + "A\r\nB\r\n" + kEndMark}},
                               "2 Taglines Exported!"},
                    ExportCase{"one file without markers",
                               {"A", "", "B"},
                               false,
                               false,
                               "",
                               {{"OUT.TXT", kHead + "A\r\n\r\nB\r\n"}},
                               "3 Taglines Exported!"},
                    ExportCase{"two two one",
                               {"a", "b", "c", "d", "e"},
                               true,
                               true,
                               "2",
                               {{"OUT.1", kMarked + "a\r\nb\r\n" + kEndMark},
                                {"OUT.2", kMarked + "c\r\nd\r\n" + kEndMark},
                                {"OUT.3", kMarked + "e\r\n" + kEndMark}},
                               "5 Taglines Exported Into 3 Files"},
                    ExportCase{"as many per part as there are lines",
                               {"x", "y", "z"},
                               true,
                               false,
                               "3",
                               {{"OUT.1", kHead + "x\r\ny\r\nz\r\n"}},
                               "3 Taglines Exported Into 1 Files"},
                    ExportCase{"more per part than lines",
                               {"x", "y", "z"},
                               true,
                               false,
                               "9",
                               {{"OUT.1", kHead + "x\r\ny\r\nz\r\n"}},
                               "3 Taglines Exported Into 1 Files"},
                    ExportCase{"zero per part puts all in part 1",
                               {"x", "y", "z"},
                               true,
                               false,
                               "0",
                               {{"OUT.1", kHead + "x\r\ny\r\nz\r\n"}},
                               "3 Taglines Exported Into 1 Files"},
                    ExportCase{"a negative count puts all in part 1",
                               {"x", "y", "z"},
                               true,
                               false,
                               "-3",
                               {{"OUT.1", kHead + "x\r\ny\r\nz\r\n"}},
                               "3 Taglines Exported Into 1 Files"},
                    ExportCase{"leading blanks and hexadecimal",
                               {"x", "y", "z"},
                               true,
                               false,
                               "  $2",
                               {{"OUT.1", kHead + "x\r\ny\r\n"}, {"OUT.2", kHead + "z\r\n"}},
                               "3 Taglines Exported Into 2 Files"},
                    ExportCase{"ten parts are numbered 1 to 10",
                               {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"},
                               true,
                               false,
                               "1",
                               {{"OUT.1", kHead + "1\r\n"},
                                {"OUT.2", kHead + "2\r\n"},
                                {"OUT.3", kHead + "3\r\n"},
                                {"OUT.4", kHead + "4\r\n"},
                                {"OUT.5", kHead + "5\r\n"},
                                {"OUT.6", kHead + "6\r\n"},
                                {"OUT.7", kHead + "7\r\n"},
                                {"OUT.8", kHead + "8\r\n"},
                                {"OUT.9", kHead + "9\r\n"},
                                {"OUT.10", kHead + "10\r\n"}},
                               "10 Taglines Exported Into 10 Files"}),
    [](const testing::TestParamInfo<ExportCase>& info) { return TestName(info.param.what); });

// A lines-per-part text that is no whole number: nothing is written and the
// results window keeps every line.
TEST(ExportResults, BadLineCountWritesNothing) {
    // The near misses of the accepted forms: a trailing blank is refused though leading ones are
    // not, and 0x19 is refused though $ marks hexadecimal. 2147483648 is one more than a signed
    // 32-bit integer holds.
    for (const std::string text : {"abc", "25 ", "0x19", "", "2147483648"}) {
        TempDir dir;
        FakeHost host;
        host.programFolder = dir.path();
        host.results = {"a", "b"};
        quip::ExportRequest request{dir.file("OUT.TXT"), true, true, text};
        // The message quotes the text unchanged, so "25 " keeps its blank inside the quotes.
        EXPECT_EQ(Raised([&] { quip::ExportResults(host, host, host, request); }),
                  "'" + text + "' is not a valid integer value");
        // Not even OUT.1 exists, so the count must be parsed before the first file is created.
        EXPECT_TRUE(Files(dir.path()).empty()) << text;
        EXPECT_EQ(host.results, (std::vector<std::string>{"a", "b"}));
        // The error leaves by exception, and the activity and busy depth must be restored on that
        // way out too.
        EXPECT_EQ(host.activity, "Idle");
        EXPECT_EQ(host.busyDepth, 0);
    }
}

// The question is about the typed name, though in split mode only numbered
// files are written; only a Yes goes on.
TEST(ExportResults, OverwriteQuestion) {
    const struct {
        quip::Answer answer;
        bool written;
    } cases[] = {{quip::Answer::Yes, true}, {quip::Answer::No, false}, {quip::Answer::None, false}};
    for (const auto& c : cases) {
        TempDir dir;
        FakeHost host;
        host.programFolder = dir.path();
        host.results = {"a", "b"};
        host.answers = {c.answer};
        // Both names exist beforehand, with different contents, to show which one raises the
        // question and which one is written.
        WriteBytes(dir.file("OUT.TXT"), "typed");
        WriteBytes(dir.file("OUT.1"), "numbered");
        // Two lines at 5 per part fit into one part, so OUT.1 is the only file this export would
        // write.
        quip::ExportResults(host, host, host, {dir.file("OUT.TXT"), true, false, "5"});
        ASSERT_FALSE(host.boxes.empty());
        EXPECT_EQ(host.boxes[0].kind, quip::MessageKind::Confirmation);
        EXPECT_EQ(host.boxes[0].text, "Export File Already Exists!  Overwrite?");
        // The typed file keeps its bytes even after a Yes, because split mode writes to numbered
        // names only.
        EXPECT_EQ(ReadBytes(dir.file("OUT.TXT")), "typed");
        EXPECT_EQ(ReadBytes(dir.file("OUT.1")), c.written ? kHead + "a\r\nb\r\n" : "numbered");
        // After a Yes there are two boxes, the question and the summary; replacing the existing
        // OUT.1 brings no question of its own.
        EXPECT_EQ(host.boxes.size(), c.written ? 2u : 1u);
        EXPECT_EQ(host.results.size(), c.written ? 0u : 2u);
        EXPECT_EQ(host.activity, "Idle");
        EXPECT_EQ(host.busyDepth, 0);
    }
}

// The parts completed before a failing one stay written, and their lines
// have left the results window; the rest stay in it.
TEST(ExportResults, FailingPartKeepsTheRestInTheResultsWindow) {
    TempDir dir;
    FakeHost host;
    host.programFolder = dir.path();
    host.results = {"a", "b", "c", "d", "e"};
    // The five lines at 2 per part need OUT.1 to OUT.3. A read-only OUT.2 lets the first part
    // succeed and makes the second fail.
    WriteBytes(dir.file("OUT.2"), "kept");
    ::chmod(dir.file("OUT.2").c_str(), 0444);
    // OUT.TXT does not exist, so no overwrite question comes up and the export goes straight to
    // writing.
    EXPECT_EQ(Raised([&] {
                  quip::ExportResults(host, host, host, {dir.file("OUT.TXT"), true, false, "2"});
              }),
              "File access denied");
    EXPECT_EQ(ReadBytes(dir.file("OUT.1")), kHead + "a\r\nb\r\n");
    EXPECT_EQ(ReadBytes(dir.file("OUT.2")), "kept");
    // The export stops at the failing part and does not go on to the next.
    EXPECT_FALSE(PathExists(dir.file("OUT.3")));
    // c and d belong to the failed part and e to the one never begun. Lines may leave the window
    // only once their part is complete, or c and d would be in neither place.
    EXPECT_EQ(host.results, (std::vector<std::string>{"c", "d", "e"}));
    EXPECT_EQ(host.activity, "Idle");
    EXPECT_EQ(host.busyDepth, 0);
}

}  // namespace
