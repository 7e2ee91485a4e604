// SPDX-License-Identifier: GPL-3.0-or-later
// The code pages and line-end conventions of the tagline files, over the fake
// host: the sort, the de-dupe, the merge and the export byte for byte, and the
// line-file layer's reading and counting, under Windows-1252, UTF-8 and
// IBM437 and under CR LF, LF and Auto. Rows with the default settings show the
// default rules holding as they were.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/codepage.h"
#include "core/textlinefile.h"
#include "core/wholefile.h"
#include "fake_host.h"
#include "ops/dedupe.h"
#include "ops/export.h"
#include "ops/merge.h"
#include "ops/sort.h"
#include "tempdir.h"

namespace {

using quip::LineEnds;

// Runs the sort, the de-dupe, the merge and the export on real files in a temporary folder and
// compares the bytes they leave with literal ones. Each row names a code page and a line-end
// setting; Folder writes the row's tagline file and puts both settings into the fake host, which
// is then passed for each host role the operation asks for. The later tests leave the host out and
// drive the line reader, the line writer and the whole-file load directly, because these split the
// same bytes by different rules. Page is a short label for the rows, turned into a code page by
// PageOf.
enum class Page { Windows1252, Utf8, Ibm437 };

// Windows-1252 is not looked up by name: it leaves the switch and gets a default-built CodePage.
// The other two dereference the optional from Named at once, so both names must be ones it knows.
quip::CodePage PageOf(Page page) {
    switch (page) {
        case Page::Utf8:
            return *quip::CodePage::Named("UTF-8");
        case Page::Ibm437:
            return *quip::CodePage::Named("IBM437");
        case Page::Windows1252:
            break;
    }
    return {};
}

// Both NameOf overloads serve the PrintTo functions. A value added to either enum would fall into
// the last branch and be printed as Windows-1252 or CRLF until it gets a branch of its own.
const char* NameOf(Page page) {
    return page == Page::Utf8 ? "UTF-8" : (page == Page::Ibm437 ? "IBM437" : "Windows-1252");
}

const char* NameOf(LineEnds ends) {
    return ends == LineEnds::Lf ? "LF" : (ends == LineEnds::Auto ? "Auto" : "CRLF");
}

// U+FEFF in UTF-8. It is a std::string, not a literal pointer, so that rows can write kBom +
// "text".
const std::string kBom = "\xEF\xBB\xBF";

// The tagline file, its backup and the program folder, with the two settings.
struct Folder {
    // Declared before host and so destroyed after it: the folder outlives the host that holds
    // paths into it.
    TempDir dir;
    FakeHost host;

    // The files and settings must be in place before an operation runs, so a test builds the
    // Folder first and changes single host fields afterwards, as the export tests do.
    Folder(Page page, LineEnds ends, const std::string& tag) {
        WriteBytes(dir.file("tags.tag"), tag);
        // The backup starts empty, so when it later equals a non-empty tagline file, the operation
        // must have written it.
        WriteBytes(dir.file("tags.bak"), "");
        host.tagFile = dir.file("tags.tag");
        host.settingsHeld.backupFileName = dir.file("tags.bak");
        host.settingsHeld.codePage = PageOf(page);
        host.settingsHeld.lineEnds = ends;
        // The program folder is the temporary folder too, which is why the de-dupe test looks
        // there for a leftover Quipmill.$$$.
        host.programFolder = dir.path();
    }
    // Reads the file from disk at each call, so it shows the state after the operation and not the
    // text the constructor was given.
    std::string tag() const { return ReadBytes(dir.file("tags.tag")); }
};

// --- Sort ------------------------------------------------------------------

struct SortCase {
    const char* what;
    Page page;
    LineEnds ends;
    std::string file;
    std::string sorted;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of its
// row type. With it, a failing row is shown by name and settings and not as a dump of the struct.
void PrintTo(const SortCase& c, std::ostream* os) {
    *os << c.what << " (" << NameOf(c.page) << ", " << NameOf(c.ends) << ")";
}

class SortConventions : public testing::TestWithParam<SortCase> {};

// The backup must equal the row's input byte for byte, mixed line ends and a missing last end
// included, although the tagline file itself is rewritten with one convention. The empty box list
// shows that the sort finished without a message to the user.
TEST_P(SortConventions, WritesTheSortedLinesWithTheFilesLineEnds) {
    const SortCase& c = GetParam();
    Folder f(c.page, c.ends, c.file);
    quip::SortTagFile(f.host, f.host, f.host);
    EXPECT_EQ(f.tag(), c.sorted);
    EXPECT_EQ(ReadBytes(f.dir.file("tags.bak")), c.file);
    EXPECT_TRUE(f.host.boxes.empty());
}

// In "x\r\r\nb\r\na\r" under LF, each line gives up its LF and one CR before it, which leaves
// "x\r", "b" and "a\r"; the last has no LF, so its CR stays text. Written with a bare LF, "a\r"
// would read back as "a", so it gets CR LF, while "b" gets LF alone. Literals such as "\xC3\x89"
// "cole" are split because a hex escape takes in every hex digit after it, and c is one.
INSTANTIATE_TEST_SUITE_P(
    Rows, SortConventions,
    testing::Values(
        // CR LF, a lone LF and a lone CR each end a line; CR LF is written.
        SortCase{"mixed ends, default", Page::Windows1252, LineEnds::CrLf, "b\r\na\nd\rc",
                 "a\r\nb\r\nc\r\nd\r\n"},
        SortCase{"mixed ends, LF", Page::Windows1252, LineEnds::Lf, "b\r\na\nd\rc\n",
                 "a\nb\nd\rc\n"},
        // A line's own last CR is followed by CR LF, which reads back as it was.
        SortCase{"a lone CR at a line's end, LF", Page::Windows1252, LineEnds::Lf,
                 "x\r\r\nb\r\na\r", "a\r\r\nb\nx\r\r\n"},
        SortCase{"LF file, Auto", Page::Windows1252, LineEnds::Auto, "b\na\nc", "a\nb\nc\n"},
        SortCase{"one CR makes Auto take CR LF", Page::Windows1252, LineEnds::Auto, "b\na\r\nc\n",
                 "a\r\nb\r\nc\r\n"},
        SortCase{"no line end, Auto", Page::Windows1252, LineEnds::Auto, "b", "b\r\n"},
        // UTF-8 bytes read as Windows-1252 ("Ã‰cole") sort before "apple".
        SortCase{"UTF-8 bytes, default", Page::Windows1252, LineEnds::CrLf,
                 "zoo\r\n\xC3\x89"
                 "cole\r\napple\r\n",
                 "\xC3\x89"
                 "cole\r\napple\r\nzoo\r\n"},
        SortCase{"decoded UTF-8", Page::Utf8, LineEnds::CrLf,
                 "zoo\r\n\xC3\x89"
                 "cole\r\napple\r\n",
                 "apple\r\n\xC3\x89"
                 "cole\r\nzoo\r\n"},
        SortCase{"UTF-8, LF", Page::Utf8, LineEnds::Lf, "\xCE\xB2\n\xCE\x91\n\xCE\xB1\r\n",
                 "\xCE\x91\n\xCE\xB1\n\xCE\xB2\n"},
        SortCase{"byte order mark stays first", Page::Utf8, LineEnds::Auto,
                 kBom + "zoo\napple\nmango\n", kBom + "apple\nmango\nzoo\n"},
        SortCase{"byte order mark before an empty first line", Page::Utf8, LineEnds::CrLf,
                 kBom + "\r\nb\r\na\r\n", kBom + "\r\na\r\nb\r\n"},
        // Each collates as U+FFFD, which comes after the letters.
        SortCase{"invalid UTF-8 kept", Page::Utf8, LineEnds::CrLf, "b\xFF\r\n\xFE\r\na\xC3\r\n",
                 "a\xC3\r\nb\xFF\r\n\xFE\r\n"},
        // 90h is "É" and 82h "é" in IBM437.
        SortCase{"IBM437 decoded", Page::Ibm437, LineEnds::CrLf,
                 "zoo\r\n\x90"
                 "cole\r\napple\r\n\x82t\x82\r\n",
                 "apple\r\n\x90"
                 "cole\r\n\x82t\x82\r\nzoo\r\n"},
        SortCase{"IBM437, Auto", Page::Ibm437, LineEnds::Auto, "\x90t\x82\na\n", "a\n\x90t\x82\n"}),
    [](const testing::TestParamInfo<SortCase>& info) { return std::to_string(info.index); });

// --- De-dupe ---------------------------------------------------------------

struct DedupeCase {
    const char* what;
    Page page;
    LineEnds ends;
    std::string file;
    std::string kept;
    // The lines taken out, in the order the de-dupe reports them and without the line ends that
    // divided them. A CR that is the line's own stays, as in "X\r".
    std::vector<std::string> dropped;
};

void PrintTo(const DedupeCase& c, std::ostream* os) {
    *os << c.what << " (" << NameOf(c.page) << ", " << NameOf(c.ends) << ")";
}

class DedupeConventions : public testing::TestWithParam<DedupeCase> {};

// The expected file is in sorted order, since the de-dupe works on sorted lines. The dropped lines
// arrive in the host's result list, and the work file must be gone from the program folder at the
// end.
TEST_P(DedupeConventions, KeepsTheFirstOfEachRunWithTheFilesLineEnds) {
    const DedupeCase& c = GetParam();
    Folder f(c.page, c.ends, c.file);
    quip::DeDupeTagFile(f.host, f.host, f.host, f.host);
    EXPECT_EQ(f.tag(), c.kept);
    EXPECT_EQ(f.host.results, c.dropped);
    EXPECT_FALSE(PathExists(f.dir.file("Quipmill.$$$")));
}

// In the Unicode folding row "CAFÉ!" stands before "Café" in the file, but "Café" sorts first and
// is kept; case and the "!" do not tell the two apart. Only neighbours are compared: in a\xFF,
// a\xFE, a\xFF the first and third lines are identical, yet both stay, because all three collate
// alike, keep their order, and the middle one has another key.
INSTANTIATE_TEST_SUITE_P(
    Rows, DedupeConventions,
    testing::Values(
        // Only a to z fold: "Ã©" and "Ã‰" differ.
        DedupeCase{"UTF-8 bytes, default",
                   Page::Windows1252,
                   LineEnds::CrLf,
                   "Caf\xC3\xA9\r\nCAF\xC3\x89!\r\n",
                   "CAF\xC3\x89!\r\nCaf\xC3\xA9\r\n",
                   {}},
        DedupeCase{"Unicode folding",
                   Page::Utf8,
                   LineEnds::CrLf,
                   "zebra\r\nCAF\xC3\x89!\r\nCaf\xC3\xA9\r\n",
                   "Caf\xC3\xA9\r\nzebra\r\n",
                   {"CAF\xC3\x89!"}},
        DedupeCase{
            "Greek and Cyrillic",
            Page::Utf8,
            LineEnds::Lf,
            "\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91\n\xCF\x83\xCE\xBF\xCF\x86\xCE\xB9\xCE\xB1"
            "\n\xD0\x94\xD0\xB0\n\xD0\xB4\xD0\xB0\n",
            "\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91\n\xD0\x94\xD0\xB0\n",
            {"\xCF\x83\xCE\xBF\xCF\x86\xCE\xB9\xCE\xB1", "\xD0\xB4\xD0\xB0"}},
        DedupeCase{"LF file, Auto", Page::Utf8, LineEnds::Auto, "b\na\nA\n", "a\nb\n", {"A"}},
        DedupeCase{"byte order mark in no key",
                   Page::Utf8,
                   LineEnds::Auto,
                   kBom + "zoo\nApple\napple\n",
                   kBom + "Apple\nzoo\n",
                   {"apple"}},
        // Invalid bytes collate alike but keep their own keys.
        DedupeCase{"invalid UTF-8 kept",
                   Page::Utf8,
                   LineEnds::CrLf,
                   "a\xFF\r\na\xFE\r\na\xFF\r\n",
                   "a\xFF\r\na\xFE\r\na\xFF\r\n",
                   {}},
        DedupeCase{"a lone lead byte is no part of a character",
                   Page::Utf8,
                   LineEnds::CrLf,
                   "x\xC3\xA9\r\nx\xC3\r\n",
                   "x\xC3\xA9\r\nx\xC3\r\n",
                   {}},
        // 82h/90h ("é"/"É") are no letters a to z.
        DedupeCase{"IBM437 folds a to z only",
                   Page::Ibm437,
                   LineEnds::CrLf,
                   "\x82t\x82\r\n\x90T\x90\r\nete\r\nETE\r\n",
                   "ete\r\n\x82t\x82\r\n\x90T\x90\r\n",
                   {"ETE"}},
        DedupeCase{"a lone CR stays in its line under LF",
                   Page::Windows1252,
                   LineEnds::Lf,
                   "b\ra\nb\ra\r\n",
                   "b\ra\n",
                   {"b\ra"}},
        // The sort writes the CR of "x\r" with a CR LF after it, and the
        // de-dupe reads it back as the line's own.
        DedupeCase{"a lone CR at a line's end stays under LF",
                   Page::Windows1252,
                   LineEnds::Lf,
                   "x\r\r\nb\nX\r\r\n\r",
                   "\r\r\nb\nx\r\r\n",
                   {"X\r"}},
        // The de-dupe reads past a Ctrl-Z in every convention.
        DedupeCase{"Ctrl-Z, LF", Page::Utf8, LineEnds::Lf, "b\x1A\na\n", "a\nb\x1A\n", {}}),
    [](const testing::TestParamInfo<DedupeCase>& info) { return std::to_string(info.index); });

// --- Merge -----------------------------------------------------------------

struct MergeCase {
    // Here tag is the tagline file before the merge, picked the file added to it, and merged the
    // tagline file afterwards.
    const char* what;
    Page page;
    LineEnds ends;
    std::string tag;
    std::string picked;
    std::string merged;
};

void PrintTo(const MergeCase& c, std::ostream* os) {
    *os << c.what << " (" << NameOf(c.page) << ", " << NameOf(c.ends) << ")";
}

class MergeConventions : public testing::TestWithParam<MergeCase> {};

// The picked file lies in the same temporary folder under its own name. The backup is compared
// with the tagline file as it was before the merge, so in the row where a closing Ctrl-Z is cut
// from the tagline file, the backup must still have it.
TEST_P(MergeConventions, AppendsThePickedLinesWithTheTaglineFilesLineEnds) {
    const MergeCase& c = GetParam();
    Folder f(c.page, c.ends, c.tag);
    WriteBytes(f.dir.file("picked.tag"), c.picked);
    quip::MergeFiles(f.host, f.host, {f.dir.file("picked.tag")});
    EXPECT_EQ(f.tag(), c.merged);
    EXPECT_EQ(ReadBytes(f.dir.file("tags.bak")), c.tag);
}

// Under CR LF a lone LF does not end a line here, unlike in the sort: "b\nc\r\n" goes in as one
// line. Under Auto the tagline file decides what is written, so a CR LF file enters an LF file
// with LF. An empty tagline file has no ends to go by, and the picked file's are taken: "b\nc"
// becomes "b\nc\n". In the row that is no UTF-8, FFh and C3h are read as U+00FF and U+00C3 and go
// in as C3 BF and C3 83.
INSTANTIATE_TEST_SUITE_P(
    Rows, MergeConventions,
    testing::Values(
        MergeCase{"lone LF stays in its line, default", Page::Windows1252, LineEnds::CrLf, "a\r\n",
                  "b\nc\r\n", "a\r\nb\nc\r\n"},
        MergeCase{"LF", Page::Windows1252, LineEnds::Lf, "a\n", "b\r\nc\rd\n", "a\nb\nc\rd\n"},
        MergeCase{"a lone CR at a line's end, LF", Page::Windows1252, LineEnds::Lf, "a\n",
                  "w\nx\r\r\ny\r", "a\nw\nx\r\r\ny\r\r\n"},
        MergeCase{"Auto: CR LF file into an LF file", Page::Utf8, LineEnds::Auto, "a\n",
                  "b\r\nc\r\n", "a\nb\nc\n"},
        MergeCase{"Auto: LF file into a CR LF file", Page::Ibm437, LineEnds::Auto, "a\r\n",
                  "b\nc\n", "a\r\nb\r\nc\r\n"},
        MergeCase{"Auto: into an empty file", Page::Windows1252, LineEnds::Auto, "", "b\nc",
                  "b\nc\n"},
        MergeCase{"Ctrl-Z ends the picked file, LF", Page::Utf8, LineEnds::Lf, "a\n",
                  "b\n\x1A"
                  "c\n",
                  "a\nb\n"},
        MergeCase{"Ctrl-Z at the tagline file's end is cut, Auto", Page::Utf8, LineEnds::Auto,
                  "a\n\x1A", "b\n", "a\nb\n"},
        // A file that is no UTF-8 is read as Windows-1252: one encoding in the file.
        MergeCase{"no UTF-8, read as Windows-1252", Page::Utf8, LineEnds::CrLf, "a\r\n",
                  "\xFF\xC3\r\n", "a\r\n\xC3\xBF\xC3\x83\r\n"},
        MergeCase{"byte order mark left at the picked file's start", Page::Utf8, LineEnds::Auto,
                  "a\n", kBom + "b\n" + kBom + "c\n", "a\nb\n" + kBom + "c\n"},
        MergeCase{"byte order mark kept into an empty file", Page::Utf8, LineEnds::Auto, "",
                  kBom + "b\n", kBom + "b\n"},
        // A file of a byte order mark alone holds no line: it adds none.
        MergeCase{"byte order mark alone adds no line", Page::Utf8, LineEnds::Auto, "a\n", kBom,
                  "a\n"},
        MergeCase{"byte order mark and a line end add no line", Page::Utf8, LineEnds::CrLf, "a\r\n",
                  kBom + "\r\n", "a\r\n"},
        MergeCase{"byte order mark alone into Windows-1252", Page::Windows1252, LineEnds::CrLf,
                  "a\r\n", kBom, "a\r\n"},
        MergeCase{"byte order mark alone into an empty file", Page::Utf8, LineEnds::Auto, "", kBom,
                  ""},
        // The mark says UTF-8: converted into Windows-1252, the mark left out.
        MergeCase{"byte order mark, UTF-8 into Windows-1252", Page::Windows1252, LineEnds::Auto,
                  "a\n", kBom + "b\n", "a\nb\n"}),
    [](const testing::TestParamInfo<MergeCase>& info) { return std::to_string(info.index); });

// --- Export ----------------------------------------------------------------

struct ExportCase {
    const char* what;
    Page page;
    LineEnds ends;
    const char* tagFile;  // nullptr: no tagline file selected
    std::vector<std::string> results;
    // The whole expected file, banner included, built by Exported with the convention the row
    // should end up with.
    std::string exported;
};

void PrintTo(const ExportCase& c, std::ostream* os) {
    *os << c.what << " (" << NameOf(c.page) << ", " << NameOf(c.ends) << ")";
}

class ExportConventions : public testing::TestWithParam<ExportCase> {};

// Builds the banner line, an empty line and then the given lines, each with its end. Anything but
// Lf gives CR LF, so a row set to Auto has to pass the convention that Auto resolves to, not Auto
// itself.
std::string Exported(LineEnds ends, const std::vector<std::string>& lines) {
    const std::string end = ends == LineEnds::Lf ? "\n" : "\r\n";
    std::string out = quip::kExportBanner + end + end;
    for (const std::string& line : lines) {
        out += line + end;
    }
    return out;
}

// A null tagFile still writes an empty file to disk but marks it as not selected. The result list
// has to be empty afterwards: a successful export uses it up.
TEST_P(ExportConventions, WritesTheLinesAsTheTaglineFileEndsThem) {
    const ExportCase& c = GetParam();
    Folder f(c.page, c.ends, c.tagFile != nullptr ? c.tagFile : "");
    f.host.selected = c.tagFile != nullptr;
    f.host.results = c.results;
    quip::ExportRequest request;
    request.fileName = f.dir.file("OUT.TXT");
    quip::ExportResults(f.host, f.host, f.host, request);
    EXPECT_EQ(ReadBytes(f.dir.file("OUT.TXT")), c.exported);
    EXPECT_TRUE(f.host.results.empty());
}

// With a fixed setting the tagline file's own ends do not count: the default row has an LF file
// and expects CR LF, the LF row the reverse. Under Auto "a\nb\n" gives LF, while "a\r\nb\n" holds
// a CR and gives CR LF. The lone bytes E9h and FFh must come out unchanged, as the export does not
// convert the results.
INSTANTIATE_TEST_SUITE_P(Rows, ExportConventions,
                         testing::Values(ExportCase{"default",
                                                    Page::Windows1252,
                                                    LineEnds::CrLf,
                                                    "a\nb\n",
                                                    {"x\xE9"},
                                                    Exported(LineEnds::CrLf, {"x\xE9"})},
                                         ExportCase{"LF",
                                                    Page::Utf8,
                                                    LineEnds::Lf,
                                                    "a\r\n",
                                                    {"x", "\xFF"},
                                                    Exported(LineEnds::Lf, {"x", "\xFF"})},
                                         ExportCase{"Auto, LF tagline file",
                                                    Page::Utf8,
                                                    LineEnds::Auto,
                                                    "a\nb\n",
                                                    {"caf\xC3\xA9"},
                                                    Exported(LineEnds::Lf, {"caf\xC3\xA9"})},
                                         ExportCase{"Auto, CR LF tagline file",
                                                    Page::Ibm437,
                                                    LineEnds::Auto,
                                                    "a\r\nb\n",
                                                    {"\x82"},
                                                    Exported(LineEnds::CrLf, {"\x82"})},
                                         ExportCase{"Auto, no tagline file",
                                                    Page::Utf8,
                                                    LineEnds::Auto,
                                                    nullptr,
                                                    {"x"},
                                                    Exported(LineEnds::CrLf, {"x"})}),
                         [](const testing::TestParamInfo<ExportCase>& info) {
                             // Rows are named by number because their descriptions hold spaces and
                             // commas, which GoogleTest does not accept in test names.
                             return std::to_string(info.index);
                         });

// The rows above are registered as Rows/ExportConventions, so a plain TEST can share the name
// without mixing two fixtures in one suite.
TEST(ExportConventions, NumberedFilesEachEndTheirLinesAlike) {
    Folder f(Page::Utf8, LineEnds::Auto, "a\nb\n");
    f.host.results = {"x", "y", "z"};
    quip::ExportRequest request;
    request.fileName = f.dir.file("OUT.TXT");
    request.split = true;
    request.markers = true;
    // The marker lines do not count towards the lines per part: with "2", the first file holds x
    // and y between its markers and the second holds z. Each part repeats the banner and both
    // markers, and the part number takes the place of the extension TXT.
    request.linesPerPartText = "2";
    quip::ExportResults(f.host, f.host, f.host, request);
    EXPECT_EQ(ReadBytes(f.dir.file("OUT.1")),
              Exported(LineEnds::Lf, {"[Begin Tags]", "x", "y", "[End Tags]"}));
    EXPECT_EQ(ReadBytes(f.dir.file("OUT.2")),
              Exported(LineEnds::Lf, {"[Begin Tags]", "z", "[End Tags]"}));
}

// --- The line-file layer and the whole-file load ---------------------------

struct ReadCase {
    LineEnds ends;
    bool ctrlZEnds;
    std::string file;
    std::vector<std::string> lines;
    // The convention the reader settles on: the setting itself for CrLf and Lf, and for Auto the
    // one found in the file.
    LineEnds inForce;
};

class ReadConventions : public testing::TestWithParam<ReadCase> {};

// Counting and reading must give the same number of lines for each buffer size. With a buffer of
// 2, "a\nb\r\nc\rd" is cut between the CR and LF after b, and that pair must still end one line,
// not two.
TEST_P(ReadConventions, ReadLineAndCountLinesAgree) {
    const ReadCase& c = GetParam();
    TempDir dir;
    WriteBytes(dir.file("f"), c.file);
    // Small buffers put a CR LF across two of them.
    for (std::size_t buffer :
         {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{65536}}) {
        // A new object for each size, so that no position or detected convention carries over from
        // the run before.
        quip::TextLineFile file;
        file.SetReadBuffer(buffer);
        file.SetLineEnds(c.ends);
        file.SetCtrlZEndsData(c.ctrlZEnds);
        file.Assign(dir.file("f"));
        // Counts on the assigned name before the file is opened for reading; the reads below must
        // then still begin at the first line.
        EXPECT_EQ(file.CountLines(), static_cast<std::int32_t>(c.lines.size())) << buffer;
        file.OpenForReading(dir.file("f"));
        // Asked before the first ReadLine, so Auto has to be settled by the opening and not by the
        // lines read later.
        EXPECT_EQ(file.LineEndsInForce(), c.inForce);
        std::vector<std::string> lines;
        // The end is tested before each read, so an empty file gives no lines at all, and a last
        // line without an end is still read.
        while (!file.AtEndOfData()) {
            lines.push_back(file.ReadLine());
        }
        file.Close();
        EXPECT_EQ(lines, c.lines) << buffer;
    }
}

// Under CR LF this layer ends a line at a CR, with or without an LF after it, and keeps a lone LF
// as text. One CR is enough to make Auto choose that rule: "a\nb\rc\n" gives "a\nb" and "c\n",
// where "a\nb\nc" gives three lines. Without a line end, as in "abc" or an empty file, Auto
// settles on CR LF.
INSTANTIATE_TEST_SUITE_P(
    Rows, ReadConventions,
    testing::Values(
        ReadCase{LineEnds::CrLf, true, "a\nb\r\nc\rd", {"a\nb", "c", "d"}, LineEnds::CrLf},
        ReadCase{LineEnds::Lf, true, "a\nb\r\nc\rd", {"a", "b", "c\rd"}, LineEnds::Lf},
        ReadCase{LineEnds::Lf, true, "\r\n\n\r", {"", "", "\r"}, LineEnds::Lf},
        ReadCase{LineEnds::Lf, true, "a\nb\x1A\nc\n", {"a", "b"}, LineEnds::Lf},
        ReadCase{LineEnds::Lf, false, "a\nb\x1A\nc\n", {"a", "b\x1A", "c"}, LineEnds::Lf},
        ReadCase{LineEnds::Auto, true, "a\nb\nc", {"a", "b", "c"}, LineEnds::Lf},
        ReadCase{LineEnds::Auto, true, "a\nb\rc\n", {"a\nb", "c\n"}, LineEnds::CrLf},
        // A CR after the Ctrl-Z is no part of the data that is read.
        ReadCase{LineEnds::Auto, true, "a\nb\x1A\r\n", {"a", "b"}, LineEnds::Lf},
        ReadCase{LineEnds::Auto, false, "a\nb\x1A\r\n", {"a\nb\x1A"}, LineEnds::CrLf},
        ReadCase{LineEnds::Auto, true, "abc", {"abc"}, LineEnds::CrLf},
        ReadCase{LineEnds::Auto, true, "", {}, LineEnds::CrLf}));

// Appending leaves the ends already in the file alone, even when they differ from the setting:
// "a\n" under CR LF becomes "a\nx\r\n". A closing Ctrl-Z is removed first, since text written
// after it would lie beyond the end of the data.
TEST(WriteConventions, WriteLineEndsAsSetAndAppendingTakesTheFiles) {
    TempDir dir;
    const struct {
        LineEnds ends;
        std::string before;  // the file appended to
        std::string after;
    } cases[] = {
        {LineEnds::CrLf, "a\n", "a\nx\r\n"},   {LineEnds::Lf, "a\r\n", "a\r\nx\n"},
        {LineEnds::Auto, "a\n", "a\nx\n"},     {LineEnds::Auto, "a\r\nb\n", "a\r\nb\nx\r\n"},
        {LineEnds::Auto, "a\n\x1A", "a\nx\n"},
    };
    for (const auto& c : cases) {
        WriteBytes(dir.file("f"), c.before);
        quip::TextLineFile file;
        file.SetLineEnds(c.ends);
        file.OpenForAppending(dir.file("f"));
        file.WriteLine("x");
        // Closed before the file is read back, so the check does not depend on what the writer may
        // still hold in memory.
        file.Close();
        EXPECT_EQ(ReadBytes(dir.file("f")), c.after) << c.before;
    }
    // A file written anew has no convention to take: Auto writes CR LF.
    quip::TextLineFile file;
    file.SetLineEnds(LineEnds::Auto);
    // A name the loop has not used, so there is no earlier file whose ends Auto could take.
    file.OpenForWriting(dir.file("g"));
    file.WriteLine("x");
    file.Close();
    EXPECT_EQ(ReadBytes(dir.file("g")), "x\r\n");
}

// Under CR LF the whole-file load also ends a line at a lone LF, which the line reader above does
// not. In "d\n\re" the LF and the CR are two ends, because only CR followed by LF makes a pair, so
// an empty line stands between d and e. A Ctrl-Z is plain text here, but a NUL ends the text:
// "a\nb\0c\r\n" gives only a and b. The strings with a NUL pass their length, since otherwise they
// would be cut off at it.
TEST(WholeFileConventions, LoadSplitsByTheConvention) {
    TempDir dir;
    const struct {
        LineEnds ends;
        std::string file;
        std::vector<std::string> lines;
        LineEnds found;
    } cases[] = {
        {LineEnds::CrLf, "a\r\nb\nc\rd\n\re", {"a", "b", "c", "d", "", "e"}, LineEnds::CrLf},
        {LineEnds::Lf, "a\r\nb\nc\rd\n\re", {"a", "b", "c\rd", "\re"}, LineEnds::Lf},
        {LineEnds::Lf, "a\n\n\x1A\n", {"a", "", "\x1A"}, LineEnds::Lf},
        {LineEnds::Lf, std::string("a\nb\0c\r\n", 7), {"a", "b"}, LineEnds::Lf},
        {LineEnds::Auto, "a\nb\n", {"a", "b"}, LineEnds::Lf},
        {LineEnds::Auto, "a\nb\r", {"a", "b"}, LineEnds::CrLf},
        // Auto looks at the text only, up to its first NUL.
        {LineEnds::Auto, std::string("a\nb\n\0\r", 6), {"a", "b"}, LineEnds::Lf},
    };
    for (const auto& c : cases) {
        WriteBytes(dir.file("f"), c.file);
        const quip::LineList list = quip::LoadWholeFile(dir.file("f"), c.ends);
        EXPECT_EQ(std::vector<std::string>(list.lines.begin(), list.lines.end()), c.lines)
            << c.file;
        EXPECT_EQ(list.lineEnds, c.found) << c.file;
    }
}

}  // namespace
