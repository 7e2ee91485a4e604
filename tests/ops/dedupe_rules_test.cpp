// SPDX-License-Identifier: GPL-3.0-or-later
// The de-dupe without windows: its keys, the worked examples (kept, dropped,
// the summary), the progress window's course, and a sort that fails first.

#include "ops/dedupe_rules.h"
#include "ops/dedupe.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/folders.h"
#include "fake_host.h"
#include "tempdir.h"

namespace {

using namespace std::string_literals;

// Each line gets a CR LF, the last one too, and an empty list gives an empty file, which counts as
// no lines.
std::string Lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) {
        out += line + "\r\n";
    }
    return out;
}

// gtest allows only letters, digits and underscores in the name of a row, and no name twice: "one
// line" becomes one_line. Descriptions that differ only in punctuation would therefore clash. The
// cast is needed because isalnum is undefined for negative char values.
std::string TestName(const char* what) {
    std::string name = what;
    for (char& ch : name) {
        ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    }
    return name;
}

// The blank is one of the marks, so words run together. StripPunctuation leaves the case alone and
// DedupeKey upper-cases on top of it: "Don't panic" gives "Dontpanic" and then "DONTPANIC".
TEST(DedupeKey, StripsTheTwentyOneMarksAndUpperCasesAToZ) {
    const struct {
        std::string line;
        std::string stripped;
        std::string key;
    } cases[] = {
        {" .,!?\"-_@'/#()^<>[]{}", "", ""},
        // Tab, the other marks and every byte above 7Fh stay.
        {"a\tb:c;*&%$+=|\\~`\xe9", "a\tb:c;*&%$+=|\\~`\xe9", "A\tB:C;*&%$+=|\\~`\xe9"},
        {"Caf\xe9 au lait!",
         "Caf\xe9"
         "aulait",
         "CAF\xe9"
         "AULAIT"},
        {"Don't panic", "Dontpanic", "DONTPANIC"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quip::StripPunctuation(c.line), c.stripped) << c.line;
        EXPECT_EQ(quip::DedupeKey(c.line), c.key) << c.line;
    }
}

// The test is one-sided: CAT lies inside ACAT and is a duplicate, but CATNAP is not one of CAT. An
// empty string lies inside every string, so without the special rule an empty line would be a
// duplicate of whatever line was kept before it.
TEST(IsDuplicateKey, InsideTheKeptKeyAndEmptyOnlyOfEmpty) {
    const struct {
        const char* kept;
        const char* candidate;
        bool duplicate;
    } cases[] = {
        {"", "", true},           {"ABC", "", false},
        {"", "ABC", false},       {"ACAT", "CAT", true},
        {"CAT", "CATNAP", false}, {"ABCD", "BC", true},
        {"X:Y", "XY", false},     {"CAF\xe9", "CAF\xc9", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quip::IsDuplicateKey(c.kept, c.candidate), c.duplicate)
            << c.kept << " / " << c.candidate;
    }
}

// A folder with the tagline file, its backup, and the program folder in it.
struct DedupeFixture {
    TempDir dir;
    FakeHost host;

    // Code page and line ends stay at their defaults. Tests that need to see whether the backup
    // was touched give it a text such as "old".
    explicit DedupeFixture(const std::string& tag, const std::string& backup = "") {
        WriteBytes(dir.file("tags.tag"), tag);
        WriteBytes(dir.file("tags.bak"), backup);
        host.tagFile = dir.file("tags.tag");
        host.settingsHeld.backupFileName = dir.file("tags.bak");
        host.programFolder = dir.path();
    }
    // The one fake host plays all four roles that the de-dupe takes.
    void dedupe() { quip::DeDupeTagFile(host, host, host, host); }
    std::string tag() const { return ReadBytes(dir.file("tags.tag")); }
    std::string backup() const { return ReadBytes(dir.file("tags.bak")); }
    // What must hold after a run, also after one whose sort failed: the activity is back to Idle,
    // each busy state was ended, both progress windows are hidden and the work file is gone.
    void expectWorkingState() const {
        EXPECT_EQ(host.activity, "Idle");
        EXPECT_EQ(host.busyDepth, 0);
        EXPECT_FALSE(host.sortWindow.shown);
        EXPECT_FALSE(host.dedupeWindow.shown);
        EXPECT_FALSE(PathExists(dir.file("Quipmill.$$$")));
    }
};

struct Example {
    const char* what;
    std::vector<std::string> lines;  // in sorted order already
    std::vector<std::string> kept;
    // In the order in which they reach the results, spelled as in the file and not as keys.
    std::vector<std::string> dropped;
};

void PrintTo(const Example& c, std::ostream* os) {
    *os << c.what;
}

class DedupeExamples : public testing::TestWithParam<Example> {};

// The box records the state of the host at the moment when the summary appeared: the activity
// still reads "De-Duping..." and the de-dupe window is still up, but the busy state has already
// ended. These have to be checked on the box, as the host is back at rest once the call returns.
TEST_P(DedupeExamples, KeepsTheFirstAndListsTheOthers) {
    const Example& c = GetParam();
    const std::string file = Lines(c.lines);
    DedupeFixture f(file);
    f.dedupe();
    EXPECT_EQ(f.tag(), Lines(c.kept));
    EXPECT_EQ(f.host.results, c.dropped);
    EXPECT_EQ(f.backup(), file);  // the sort made it
    const std::string summary = std::to_string(c.dropped.size()) + " Duplicates Found Out Of " +
                                std::to_string(c.lines.size()) + " Taglines.";
    // ASSERT, not EXPECT, because boxes[0] below needs a box to be there.
    ASSERT_EQ(f.host.texts(), std::vector<std::string>{summary});
    const FakeHost::Box& box = f.host.boxes[0];
    EXPECT_EQ(box.kind, quip::MessageKind::Information);
    EXPECT_EQ(box.activity, "De-Duping...");
    EXPECT_FALSE(box.busy);
    EXPECT_EQ(box.progressShown, std::vector<std::string>{"de-dupe"});
    f.expectWorkingState();
}

// In "shorter key inside" CAT lies in ACAT and is dropped; CATNAP is then compared with ACAT, the
// last kept key, and stays. In "colon stays in the key" the keys in sorted order are XY, X:Y and
// X:Y, so only the third line goes.
INSTANTIATE_TEST_SUITE_P(
    Rows, DedupeExamples,
    testing::Values(
        Example{"case and punctuation",
                {"Hello world", "HELLO WORLD", "hello world!", "Hello worlds"},
                {"Hello world", "Hello worlds"},
                {"HELLO WORLD", "hello world!"}},
        Example{"shorter key inside", {"A cat", "cat", "Cat nap"}, {"A cat", "Cat nap"}, {"cat"}},
        Example{"longer key stays", {"cat", "cat nap"}, {"cat", "cat nap"}, {}},
        Example{"compared with the kept line", {"ab cd", "abc", "b"}, {"ab cd"}, {"abc", "b"}},
        Example{"empty keys", {"", "", "...", "abc"}, {"", "abc"}, {"", "..."}},
        // The line without the apostrophe sorts first among the three and is kept.
        Example{"apostrophes",
                {"Don't panic", "Dont panic", "DON'T PANIC!"},
                {"Dont panic"},
                {"Don't panic", "DON'T PANIC!"}},
        Example{"colon stays in the key", {"x: y", "x:y", "X Y"}, {"X Y", "x: y"}, {"x:y"}},
        Example{"accents are not upper-cased", {"Caf\xe9", "CAF\xc9"}, {"Caf\xe9", "CAF\xc9"}, {}},
        Example{"tab is part of the key", {"a\tb", "ab"}, {"a\tb", "ab"}, {}},
        Example{
            "blanks and punctuation only", {"Hi, there.", "Hithere"}, {"Hi, there."}, {"Hithere"}},
        Example{"empty file", {}, {}, {}}, Example{"one line", {"abc"}, {"abc"}, {}},
        Example{"two equal lines", {"abc", "abc"}, {"abc"}, {"abc"}}),
    [](const testing::TestParamInfo<Example>& info) { return TestName(info.param.what); });

// The gauge runs from 0 to the line total: one step a comparison, one at the end.
TEST(DeDupeTagFile, ProgressWindowCountsEveryLine) {
    // Three lines make two comparisons: the first steps and finds the second "a", the next steps
    // for "b", and the closing step brings the gauge to its maximum of 3.
    DedupeFixture f(Lines({"a", "a", "b"}));
    f.dedupe();
    EXPECT_EQ(f.host.dedupeWindow.calls,
              (std::vector<std::string>{"show", "max 3", "found 0", "step", "found 1", "step",
                                        "step", "hide"}));
}

// The temporary file holds the tagline file's lines: it is made with the
// tagline file's mode, never the umask's wider one.
// Quipmill.$$$ holds the tagline file's lines: it lets in its owner alone
// while it is written, and the result takes the tagline file's mode.
TEST(DeDupeTagFile, TemporaryFileLetsInItsOwnerAlone) {
    for (const unsigned mode : {0600u, 0640u, 0666u}) {
        DedupeFixture f(Lines({"a", "a", "b"}));
        ::chmod(f.dir.file("tags.tag").c_str(), mode);
        std::vector<unsigned> seen;
        f.host.dedupeWindow.onStep = [&] {
            struct stat st {};
            if (::stat(f.dir.file("Quipmill.$$$").c_str(), &st) == 0) {
                seen.push_back(st.st_mode & 07777);
            }
        };
        f.dedupe();
        ASSERT_FALSE(seen.empty());
        for (const unsigned got : seen) {
            EXPECT_EQ(got, 0600u);
        }
        struct stat st {};
        ASSERT_EQ(::stat(f.dir.file("tags.tag").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
        f.expectWorkingState();
    }
}

// The selection is checked before the sort starts; a sort would have replaced the "old" backup and
// put "a" first.
TEST(DeDupeTagFile, NoTaglineFileSelectedDoesNotSort) {
    DedupeFixture f("b\r\na\r\n", "old");
    f.host.selected = false;
    f.dedupe();
    EXPECT_EQ(f.host.texts(), std::vector<std::string>{"No Tagline File Selected!"});
    EXPECT_TRUE(f.host.sortWindow.calls.empty());
    EXPECT_TRUE(f.host.dedupeWindow.calls.empty());
    EXPECT_EQ(f.tag(), "b\r\na\r\n");
    EXPECT_EQ(f.backup(), "old");
}

// Unattended: no progress window and no summary; the dropped lines still go to the results.
TEST(DeDupeTagFile, UnattendedShowsNoWindowAndNoSummary) {
    // Sorted, the lines are a, b, B, and B is dropped as a duplicate of b.
    DedupeFixture f(Lines({"b", "a", "B"}));
    f.host.unattendedRun = true;
    f.dedupe();
    EXPECT_EQ(f.tag(), Lines({"a", "b"}));
    EXPECT_EQ(f.host.results.size(), 1u);
    EXPECT_TRUE(f.host.boxes.empty());
    EXPECT_TRUE(f.host.sortWindow.calls.empty());
    EXPECT_TRUE(f.host.dedupeWindow.calls.empty());
    f.expectWorkingState();
}

// Every line is kept or listed, also the ones after a Ctrl-Z.
TEST(DeDupeTagFile, CtrlZLineIsKept) {
    DedupeFixture f("zebra\r\n\x1a stop\r\napple\r\nmango\r\n");
    f.dedupe();
    const std::string after = f.tag();
    for (const char* line : {"zebra\r\n", "\x1a stop\r\n", "apple\r\n", "mango\r\n"}) {
        EXPECT_NE(after.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(f.host.texts(), std::vector<std::string>{"0 Duplicates Found Out Of 4 Taglines."});
}

// Where the sort could not make the backup, the de-dupe stops after the
// sort's box: a line it dropped would be on no disk. Neighbouring duplicates,
// which a de-dupe of the unsorted file would drop, all stay.
TEST(DeDupeTagFile, StopsWhenTheSortCouldNotMakeTheBackup) {
    const struct {
        const char* what;
        void (*fault)(DedupeFixture&);
        const char* box;
    } cases[] = {
        {"a backup no one may write",
         [](DedupeFixture& f) { ::chmod(f.dir.file("tags.bak").c_str(), 0444); },
         "Error Erasing Old Backup File!"},
        {"the backup is the tagline file",
         [](DedupeFixture& f) { f.host.settingsHeld.backupFileName = f.dir.file("tags.tag"); },
         "Backup File Is The Tagline File!  Unable To Sort."},
    };
    for (const auto& c : cases) {
        DedupeFixture f("b\r\nb\r\na\r\nb\r\n", "old");
        c.fault(f);
        f.dedupe();
        EXPECT_EQ(f.host.texts(), std::vector<std::string>{c.box}) << c.what;
        EXPECT_EQ(f.tag(), "b\r\nb\r\na\r\nb\r\n") << c.what;
        EXPECT_TRUE(f.host.results.empty()) << c.what;
        f.expectWorkingState();
    }
}

// Another program's writing operation holds the folder: nothing changes.
TEST(DeDupeTagFile, WaitsForAnotherProgramsOperation) {
    DedupeFixture f("b\r\nb\r\n", "old");
    {
        quip::FolderLock other;
        // ASSERT, because without the lock the de-dupe would simply run and the checks after it
        // would mean nothing.
        ASSERT_EQ(other.acquire(f.dir.path()), int(quip::kOk));
        // The refusal comes as a raised error, not as a message box, and before the tagline file
        // or its backup is changed.
        EXPECT_EQ(Raised([&] { f.dedupe(); }), "I/O error 32");
    }
    EXPECT_EQ(f.tag(), "b\r\nb\r\n");
    EXPECT_EQ(f.backup(), "old");
    EXPECT_TRUE(f.host.boxes.empty());
}

}  // namespace
