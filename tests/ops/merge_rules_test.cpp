// SPDX-License-Identifier: GPL-3.0-or-later
// The merge without windows, once the files are picked: the backup copy, the
// appending with its Ctrl-Z rules, the message, and what failures leave.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/file.h"
#include "core/folders.h"
#include "core/leftovers.h"
#include "fake_host.h"
#include "ops/merge.h"
#include "tempdir.h"

namespace {

using namespace std::string_literals;

// Follows the count directly, hence the leading blank: two files give "2 File(s) Have Been...".
const std::string kMerged = " File(s) Have Been Merged Into Your Defautlt TagFile";

// GoogleTest takes only letters, digits and underscores in the name of a row, and no name twice in
// a suite. "an existing file" becomes "an_existing_file"; two texts that differ only in
// punctuation would clash.
std::string TestName(const char* what) {
    std::string name = what;
    for (char& ch : name) {
        // Without the cast a byte above 0x7F could reach isalnum as a negative number, which is
        // undefined.
        ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    }
    return name;
}

// A folder with the tagline file tags.tag, the backup tags.bak, and the
// picked files in it.
struct MergeFixture {
    TempDir dir;
    FakeHost host;

    explicit MergeFixture(const std::string& tag, const std::string& backup = "tags.bak") {
        WriteBytes(dir.file("tags.tag"), tag);
        // An empty tagline file over a backup with lines is asked about (as by the sort).
        WriteBytes(dir.file("tags.bak"), tag.empty() ? "" : "old backup");
        host.tagFile = dir.file("tags.tag");
        host.settingsHeld.backupFileName = dir.file(backup);
        host.programFolder = dir.path();
    }
    void merge(const std::vector<std::string>& names) {
        std::vector<std::string> picked;
        for (const std::string& name : names) {
            picked.push_back(dir.file(name));
        }
        quip::MergeFiles(host, host, picked);
    }
    std::string tag() const { return ReadBytes(dir.file("tags.tag")); }

    // Idle, the normal cursor, and no file of the merge still held open.
    void expectRecovered() const {
        EXPECT_EQ(host.activity, "Idle");
        EXPECT_EQ(host.busyDepth, 0);
        // An exclusive open fails while another handle has the file, so a merge that ended by an
        // error without closing it shows up here.
        quip::File held;
        EXPECT_EQ(held.open(dir.file("tags.tag"), quip::OpenMode::ReadExclusive), quip::kOk);
    }
};

struct AppendCase {
    const char* what;
    // The tagline file before the merge; also what the backup must hold afterwards.
    std::string tag;
    std::vector<std::string> picked;  // a.tag, b.tag, ... in this order
    std::string after;
};

// GoogleTest finds this by its name and prints the row's text instead of its raw bytes.
void PrintTo(const AppendCase& c, std::ostream* os) {
    *os << c.what;
}

class MergeAppends : public testing::TestWithParam<AppendCase> {};

TEST_P(MergeAppends, EveryLineOfThePickedFilesInOrder) {
    const AppendCase& c = GetParam();
    MergeFixture f(c.tag);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < c.picked.size(); ++i) {
        // Row 0 becomes a.tag, row 1 b.tag, so the names also tell the order.
        names.push_back(std::string(1, static_cast<char>('a' + i)) + ".tag");
        WriteBytes(f.dir.file(names.back()), c.picked[i]);
    }
    f.merge(names);
    EXPECT_EQ(f.tag(), c.after);
    // The backup is the file before the merge, with its Ctrl-Z and whatever follows it: the copy
    // has to be made before the cut.
    EXPECT_EQ(ReadBytes(f.dir.file("tags.bak")), c.tag);
    // Stops the test on a mismatch, because boxes[0] is read next.
    ASSERT_EQ(f.host.texts(), std::vector<std::string>{std::to_string(c.picked.size()) + kMerged});
    EXPECT_EQ(f.host.boxes[0].kind, quip::MessageKind::Information);
    // The box notes the host's state at the moment it is shown, so the status text and the cursor
    // must be back to normal before the message, not after it.
    EXPECT_EQ(f.host.boxes[0].activity, "Idle");
    EXPECT_FALSE(f.host.boxes[0].busy);
    EXPECT_EQ(f.host.eventPasses, static_cast<int>(c.picked.size()));  // one before each file
    f.expectRecovered();
}

// Joined on with +, since a hex escape takes in the hex digits behind it: in "\x1ab" the b would
// become part of the number.
const std::string z = "\x1a";
// With the CR LF after it, this puts 202 bytes behind the Ctrl-Z, out of reach of the 128 that are
// searched.
const std::string old(200, 'o');

// No line end is added to the tagline file itself, so "y" and "z" join to "yz". In the junk row
// all 13 bytes lie within the last 128, and the cut at offset 3 takes the second Ctrl-Z along. In
// picked files a lone CR ends a line and is written as CR LF, while a lone LF stays inside its
// line: "p\rq\nr" gives the two lines "p" and "q\nr". The s suffix keeps the NUL and what follows
// it in the string.
INSTANTIATE_TEST_SUITE_P(
    Rows, MergeAppends,
    testing::Values(
        AppendCase{"two files in the picker s order",
                   "t\r\n",
                   {"a1\r\na2\r\n", "b1\r\nb2\r\nb3\r\n"},
                   "t\r\na1\r\na2\r\nb1\r\nb2\r\nb3\r\n"},
        AppendCase{
            "the tagline file s last line has no line end", "x\r\ny", {"z\r\n"}, "x\r\nyz\r\n"},
        AppendCase{"a Ctrl-Z at the end goes", "a\r\n" + z, {"b\r\n"}, "a\r\nb\r\n"},
        AppendCase{"the first Ctrl-Z among the last 128 bytes cuts",
                   "a\r\n" + z + "junk" + z + "more",
                   {"b\r\n"},
                   "a\r\nb\r\n"},
        AppendCase{"a Ctrl-Z further back stays",
                   "a\r\n" + z + old + "\r\n",
                   {"b\r\n"},
                   "a\r\n" + z + old + "\r\nb\r\n"},
        AppendCase{
            "a picked file ends at its Ctrl-Z", "t\r\n", {"p\r\n" + z + "q\r\n"}, "t\r\np\r\n"},
        AppendCase{"an empty picked file adds nothing and is counted",
                   "t\r\n",
                   {"", "b\r\n"},
                   "t\r\nb\r\n"},
        AppendCase{"a picked file s last line gets its line end",
                   "t\r\n",
                   {"p\rq\nr"},
                   "t\r\np\r\nq\nr\r\n"},
        AppendCase{
            "every byte value travels", "", {"\x80\xff\xe9\0\x01"s}, "\x80\xff\xe9\0\x01\r\n"s}),
    [](const testing::TestParamInfo<AppendCase>& info) { return TestName(info.param.what); });

struct BackupCase {
    const char* what;
    const char* backup;    // the setting, in the folder
    const char* copiedTo;  // where the copy lands
    int tagSize;
};

void PrintTo(const BackupCase& c, std::ostream* os) {
    *os << c.what;
}

class MergeBackup : public testing::TestWithParam<BackupCase> {};

// The backup must equal the file before the merge, and the tagline file must be that same content
// with the new line behind it.
TEST_P(MergeBackup, CopiesTheTaglineFileFirst) {
    const BackupCase& c = GetParam();
    std::string tag;
    for (int i = 0; i < c.tagSize; ++i) {
        // Each seventh byte is LF, the others run through the alphabet. The pattern repeats after
        // 182 bytes, which does not divide 8192, so the two chunks of the large row differ. Both
        // sizes end in a letter, so "new" joins the last line directly.
        tag += static_cast<char>(i % 7 == 6 ? '\n' : 'a' + i % 26);
    }
    MergeFixture f(tag, c.backup);
    ::mkdir(f.dir.file("folder").c_str(), 0755);
    WriteBytes(f.dir.file("a.tag"), "new\r\n");
    f.merge({"a.tag"});
    EXPECT_EQ(f.host.texts(), std::vector<std::string>{"1" + kMerged});
    EXPECT_EQ(ReadBytes(f.dir.file(c.copiedTo)), tag);
    EXPECT_EQ(f.tag(), tag + "new\r\n");
}

// A folder as the setting receives the copy under the tagline file's name. 16384 is exactly two
// chunks of 8192, so the copy has to end on a chunk edge with nothing left over.
INSTANTIATE_TEST_SUITE_P(
    Rows, MergeBackup,
    testing::Values(BackupCase{"an existing file", "tags.bak", "tags.bak", 100},
                    BackupCase{"an existing folder", "folder", "folder/tags.tag", 100},
                    BackupCase{"a file not there yet", "new.bak", "new.bak", 100},
                    BackupCase{"two whole chunks", "tags.bak", "tags.bak", 16384}),
    [](const testing::TestParamInfo<BackupCase>& info) { return TestName(info.param.what); });

struct FailureCase {
    const char* what;
    const char* backup;
    std::vector<std::string> picked;
    std::string error;  // %1 stands for the folder
    std::string tagAfter;
    // Content of the file that is checked as the backup, which is tags.bak unless the setting is
    // tags.tag.
    std::string backupAfter;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.what;
}

class MergeFailure : public testing::TestWithParam<FailureCase> {};

// The files appended in full before the failing one stay; none of its lines does.
TEST_P(MergeFailure, EndsThereAndKeepsWhatCameBefore) {
    const FailureCase& c = GetParam();
    MergeFixture f("t\r\n", c.backup);
    WriteBytes(f.dir.file("a.tag"), "a\r\n");
    WriteBytes(f.dir.file("b.tag"), "b\r\n");
    std::string error = c.error;
    // The folder's path is known only once the fixture exists, while the rows are built before;
    // the first %1 is filled in here.
    if (const std::size_t at = error.find("%1"); at != std::string::npos) {
        error.replace(at, 2, f.dir.path());
    }
    EXPECT_EQ(Raised([&] { f.merge(c.picked); }), error);
    // A failed merge raises its error and shows no count, not even for the files it did append.
    EXPECT_TRUE(f.host.boxes.empty());
    EXPECT_EQ(f.tag(), c.tagAfter);
    // With the setting in the missing folder, tags.bak is still the file read: its "old backup"
    // shows that the copy did not land there instead.
    const std::string backupFile = std::string(c.backup) == "tags.tag" ? "tags.tag" : "tags.bak";
    EXPECT_EQ(ReadBytes(f.dir.file(backupFile)), c.backupAfter);
    f.expectRecovered();
}

INSTANTIATE_TEST_SUITE_P(Rows, MergeFailure,
                         testing::Values(
                             // The tagline file is held open for appending when its own turn comes.
                             FailureCase{"the tagline file picked",
                                         "tags.bak",
                                         {"a.tag", "tags.tag", "b.tag"},
                                         "I/O error 32",
                                         "t\r\na\r\n",
                                         "t\r\n"},
                             // Nothing is merged, so the tagline file is not replaced at all.
                             FailureCase{"the first picked file is not there",
                                         "tags.bak",
                                         {"gone.tag", "a.tag"},
                                         "File not found",
                                         "t\r\n",
                                         "t\r\n"},
                             FailureCase{"a picked file that is not there",
                                         "tags.bak",
                                         {"a.tag", "gone.tag", "b.tag"},
                                         "File not found",
                                         "t\r\na\r\n",
                                         "t\r\n"},
                             FailureCase{"the backup is the tagline file",
                                         "tags.tag",
                                         {"a.tag"},
                                         "Cannot create file %1/tags.tag",
                                         "t\r\n",
                                         "t\r\n"},
                             FailureCase{"the backup s folder is missing",
                                         "nowhere/tags.bak",
                                         {"a.tag"},
                                         "Cannot create file %1/nowhere/tags.bak",
                                         "t\r\n",
                                         "old backup"}),
                         [](const testing::TestParamInfo<FailureCase>& info) {
                             return TestName(info.param.what);
                         });

// Another program's sort, de-dupe or merge holds the folder: nothing changes.
TEST(MergeFiles, WaitsForAnotherProgramsOperation) {
    MergeFixture f("t\r\n");
    WriteBytes(f.dir.file("a.tag"), "a\r\n");
    {
        quip::FolderLock other;
        // Without the lock the merge would simply succeed, so the test stops here if it cannot be
        // had. It is held to the end of this block.
        ASSERT_EQ(other.acquire(f.dir.path()), int(quip::kOk));
        EXPECT_EQ(Raised([&] { f.merge({"a.tag"}); }), "I/O error 32");
    }
    EXPECT_EQ(f.tag(), "t\r\n");
    // Still the old content, so the merge gave up before the backup copy, not just before the
    // appending.
    EXPECT_EQ(ReadBytes(f.dir.file("tags.bak")), "old backup");
    f.expectRecovered();
}

// The merged file is made beside the tagline file: a folder that takes no new
// files is named in a box before anything changes, the backup included.
TEST(MergeFiles, RefusesAFolderThatTakesNoNewFiles) {
    MergeFixture f("t\r\n" + z);
    WriteBytes(f.dir.file("a.tag"), "a\r\n");
    ASSERT_EQ(::chmod(f.dir.path().c_str(), 0555), 0);
    f.merge({"a.tag"});
    ::chmod(f.dir.path().c_str(), 0755);
    EXPECT_EQ(f.host.texts(),
              std::vector<std::string>{"Unable To Merge: The Folder " + f.dir.path() +
                                       " Takes No New Files!  Nothing Was Changed."});
    EXPECT_EQ(f.host.boxes[0].kind, quip::MessageKind::Error);
    EXPECT_EQ(f.host.boxes[0].activity, "Idle");
    EXPECT_EQ(f.tag(), "t\r\n" + z);
    EXPECT_EQ(ReadBytes(f.dir.file("tags.bak")), "old backup");
    f.expectRecovered();
}

struct WriterCase {
    const char* what;
    int atPass;  // the event pass it writes at: 1 before the first picked file, 2 before the second
    std::function<void(const std::string& tag)> write;
};

void PrintTo(const WriterCase& c, std::ostream* os) {
    *os << c.what;
}

class MergeMeetsAnotherWriter : public testing::TestWithParam<WriterCase> {};

// Another program writes the tagline file while the merge builds the merged
// file: its version stays under the name, byte for byte, the failure says so,
// and nothing of the merge (a NUL, a half line) gets into it.
TEST_P(MergeMeetsAnotherWriter, ItsVersionStaysAndTheMergeSaysSo) {
    const WriterCase& c = GetParam();
    const std::string original = "one\r\ntwo\r\nthree\r\n";
    MergeFixture f(original);
    WriteBytes(f.dir.file("a.tag"), "a\r\n");
    WriteBytes(f.dir.file("b.tag"), "b\r\n");
    std::string theirs;
    f.host.onEventPass = [&](int pass) {
        if (pass == c.atPass) {
            c.write(f.dir.file("tags.tag"));
            theirs = f.tag();
        }
    };
    EXPECT_EQ(Raised([&] {
                  f.merge({"a.tag", "b.tag"});
              }),
              "The tagline file " + f.dir.file("tags.tag") +
                  " was changed by another program during the operation; it was left as that "
                  "program saved it");
    ASSERT_FALSE(theirs.empty());
    EXPECT_EQ(f.tag(), theirs);
    EXPECT_EQ(f.tag().find('\0'), std::string::npos);
    // The backup is the version the merge read, or the old backup where the
    // writer came while it was copied; never the writer's bytes or a mix.
    const std::string backup = ReadBytes(f.dir.file("tags.bak"));
    EXPECT_TRUE(backup == original || backup == "old backup") << backup;
    EXPECT_TRUE(quip::LeftoversBeside(f.dir.file("tags.tag")).empty());
    EXPECT_TRUE(quip::LeftoversBeside(f.dir.file("tags.tag"), quip::kMergedFileSuffix).empty());
    f.expectRecovered();
}

void AppendLine(const std::string& tag) {
    std::FILE* file = std::fopen(tag.c_str(), "ab");
    std::fputs("a mail reader's line\r\n", file);
    std::fclose(file);
}

// An editor that writes the file it opened anew, shorter, in place.
void SaveInPlace(const std::string& tag) {
    std::FILE* file = std::fopen(tag.c_str(), "r+b");
    std::fputs("edited\r\n", file);
    std::fflush(file);
    ASSERT_EQ(::ftruncate(fileno(file), 8), 0);
    std::fclose(file);
}

void SaveByRename(const std::string& tag) {
    WriteBytes(tag + ".new", "saved anew\r\n");
    ASSERT_EQ(std::rename((tag + ".new").c_str(), tag.c_str()), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MergeMeetsAnotherWriter,
    testing::Values(WriterCase{"appends a line before the first file", 1, AppendLine},
                    WriterCase{"appends a line between two files", 2, AppendLine},
                    WriterCase{"saves in place shorter", 2, SaveInPlace},
                    WriterCase{"saves by rename", 1, SaveByRename}),
    [](const testing::TestParamInfo<WriterCase>& info) { return TestName(info.param.what); });

}  // namespace
