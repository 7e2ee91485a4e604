// SPDX-License-Identifier: GPL-3.0-or-later
// The de-dupe in file order (DeDupeOrder=File): the sorted de-dupe's notion
// of a duplicate, the first line of each key kept where it stands.

#include "ops/dedupe_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "fake_host.h"
#include "ops/dedupe.h"
#include "ops/dedupe_rules.h"
#include "tempdir.h"

namespace {

// Runs the file-order de-dupe on small tagline files and compares what it leaves with expected
// bytes. DeDupe writes the input to a temporary folder, runs quip::DeDupeTagFile against a fake
// host and returns an Outcome. One test takes fixed rows of lines. Another builds random files and
// uses the sorted de-dupe as the reference, and the last calls quip::DuplicatesInFileOrder
// directly, without files.
std::string Lines(const std::vector<std::string>& lines, const char* end = "\r\n") {
    std::string out;
    for (const std::string& line : lines) {
        out += line + end;
    }
    return out;
}

// What one run leaves behind: the bytes of both files, the lines sent to the results window and
// the texts of the message boxes.
struct Outcome {
    std::string tag;
    std::string backup;
    std::vector<std::string> dropped;
    std::vector<std::string> boxes;
};

// Each call has its own folder and host, so two runs over the same bytes, one per order, cannot
// affect each other. The idle state and the hidden progress window are checked here, which covers
// every test that goes through this helper.
Outcome DeDupe(const std::string& file, quip::DedupeOrder order,
               quip::CodePage page = quip::CodePage(),
               quip::LineEnds lineEnds = quip::LineEnds::CrLf) {
    TempDir dir;
    FakeHost host;
    WriteBytes(dir.file("tags.tag"), file);
    // An empty tagline file over a backup with lines is asked about (as by the sort).
    WriteBytes(dir.file("tags.bak"), file.empty() ? "" : "old");
    host.tagFile = dir.file("tags.tag");
    host.settingsHeld.backupFileName = dir.file("tags.bak");
    host.settingsHeld.dedupeOrder = order;
    host.settingsHeld.codePage = page;
    host.settingsHeld.lineEnds = lineEnds;
    host.programFolder = dir.path();
    quip::DeDupeTagFile(host, host, host, host);
    EXPECT_EQ(host.activity, "Idle");
    EXPECT_EQ(host.busyDepth, 0);
    EXPECT_FALSE(host.dedupeWindow.shown);
    // The files are read while dir is still in scope; the caller gets copies of the bytes, not
    // paths.
    return {ReadBytes(dir.file("tags.tag")), ReadBytes(dir.file("tags.bak")), host.results,
            host.texts()};
}

struct Example {
    const char* what;
    std::vector<std::string> lines;  // in file order
    std::vector<std::string> kept;
    std::vector<std::string> dropped;
};

void PrintTo(const Example& c, std::ostream* os) {
    *os << c.what;
}

class FileOrderExamples : public testing::TestWithParam<Example> {};

TEST_P(FileOrderExamples, KeepsTheFirstOfEachKeyWhereItStands) {
    const Example& c = GetParam();
    const std::string file = Lines(c.lines);
    const Outcome run = DeDupe(file, quip::DedupeOrder::File);
    EXPECT_EQ(run.tag, Lines(c.kept));
    EXPECT_EQ(run.dropped, c.dropped);
    // The backup holds the input byte for byte, so "old" has been replaced and every dropped line
    // can still be found there.
    EXPECT_EQ(run.backup, file);
    EXPECT_EQ(run.boxes, std::vector<std::string>{std::to_string(c.dropped.size()) +
                                                  " Duplicates Found Out Of " +
                                                  std::to_string(c.lines.size()) + " Taglines."});
}

// CAT goes even from the first line, because ACAT holds it and sorts before it. CATNAP sorts after
// CAT and is not inside it, so "cat nap" and "cat" both stay. "..." strips to an empty key and so
// counts as a repeat of the empty line above it.
INSTANTIATE_TEST_SUITE_P(
    Rows, FileOrderExamples,
    testing::Values(
        Example{"the first of equal keys, wherever it stands",
                {"hello world!", "Hello world", "A cat", "Hello worlds", "cat", "HELLO WORLD"},
                {"hello world!", "A cat", "Hello worlds"},
                {"Hello world", "cat", "HELLO WORLD"}},
        Example{"a shorter key inside the kept one goes, also when it comes first",
                {"cat", "zebra", "A cat"},
                {"zebra", "A cat"},
                {"cat"}},
        Example{"a longer key stays", {"cat nap", "cat"}, {"cat nap", "cat"}, {}},
        Example{
            "empty lines: the first stays", {"x", "", "...", "", "y"}, {"x", "", "y"}, {"...", ""}},
        Example{"nothing to drop keeps the file as it is", {"b", "a", "c"}, {"b", "a", "c"}, {}},
        Example{"one line", {"only"}, {"only"}, {}}, Example{"no line", {}, {}, {}}),
    [](const testing::TestParamInfo<Example>& info) {
        std::string name = info.param.what;
        // Test names may hold only letters, digits and underscores, so "one line" becomes
        // "one_line". The cast keeps isalnum within its defined range for bytes above 7Fh.
        for (char& ch : name) {
            ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        }
        return name;
    });

// Undoes Lines for CR LF text. Every line must end in CR LF, the last one too; that final end adds
// no empty line, so "a\r\n\r\n" gives "a" and "".
std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// Repeated keys stay in the list, so comparing two results also compares how often each key was
// kept. Keys are compared because the two orders may keep different spellings, such as "Cat nap"
// and "catnap!".
std::vector<std::string> SortedKeys(const std::vector<std::string>& lines) {
    std::vector<std::string> keys;
    for (const std::string& line : lines) {
        keys.push_back(quip::DedupeKey(line));
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Files of variants in case, blanks and punctuation, of words inside other
// words, in random orders: the file-order de-dupe drops as many lines as the
// sorted one, keeps lines of the same keys, and keeps each line where it
// stood, the first of its key.
TEST(FileOrderDedupe, FindsTheDuplicatesTheSortedDedupeFinds) {
    // Twelve spellings make eight keys. CAT lies inside ACAT and CATNAP, END inside THEEND, the
    // colon keeps X:Y apart from XY, and "" and "-" share the empty key.
    const std::vector<std::string> words = {"cat",      "A cat",   "Cat nap", "catnap!",
                                            "The end.", "the END", "end",     "x: y",
                                            "x:y",      "X Y",     "",        "-"};
    // A fixed seed and plain remainders give the same files on every run and platform; the
    // standard distributions may differ between libraries.
    std::mt19937 random(7);
    for (int file = 0; file < 40; ++file) {
        std::vector<std::string> lines;
        const int count = 1 + static_cast<int>(random() % 30);
        for (int i = 0; i < count; ++i) {
            lines.push_back(words[random() % words.size()]);
        }
        const std::string bytes = Lines(lines);
        const Outcome sorted = DeDupe(bytes, quip::DedupeOrder::Sorted);
        const Outcome inOrder = DeDupe(bytes, quip::DedupeOrder::File);
        const std::vector<std::string> kept = Split(inOrder.tag);
        SCOPED_TRACE(bytes);
        // Equal boxes mean equal counts of dropped lines and of all lines.
        EXPECT_EQ(inOrder.boxes, sorted.boxes);
        EXPECT_EQ(SortedKeys(kept), SortedKeys(Split(sorted.tag)));
        // Kept and dropped lines are the file's lines, each in file order.
        std::vector<std::string> all = kept;
        all.insert(all.end(), inOrder.dropped.begin(), inOrder.dropped.end());
        std::vector<std::string> expected = lines;
        std::sort(all.begin(), all.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(all, expected);
        // Tests whether part is a subsequence of lines. The at++ steps past each match, so a
        // repeated line needs a second occurrence: in {a, b, a}, {a, a} passes and {b, b} fails.
        auto inFileOrder = [&lines](const std::vector<std::string>& part) {
            std::size_t at = 0;
            for (const std::string& line : part) {
                while (at < lines.size() && lines[at] != line) {
                    ++at;
                }
                if (at++ == lines.size()) {
                    return false;
                }
            }
            return true;
        };
        EXPECT_TRUE(inFileOrder(kept));
        EXPECT_TRUE(inFileOrder(inOrder.dropped));
        // Looks up the first line with the same key and compares its spelling, so keeping a later
        // variant fails here.
        for (const std::string& line : kept) {
            const auto first = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
                return quip::DedupeKey(l) == quip::DedupeKey(line);
            });
            EXPECT_EQ(*first, line);
        }
    }
}

TEST(FileOrderDedupe, KeepsTheFilesLineEndsItsMarkAndLinesAfterACtrlZ) {
    const std::string mark = "\xEF\xBB\xBF";
    const Outcome lf = DeDupe(Lines({"b", "a", "B"}, "\n"), quip::DedupeOrder::File,
                              *quip::CodePage::Named("UTF-8"), quip::LineEnds::Auto);
    EXPECT_EQ(lf.tag, "b\na\n");
    // The mark stays the file's first bytes when its line goes.
    const Outcome marked = DeDupe(mark + "Dup\r\nz\r\ndup\r\n", quip::DedupeOrder::File,
                                  *quip::CodePage::Named("UTF-8"));
    EXPECT_EQ(marked.tag, mark + "Dup\r\nz\r\n");
    // The line starting with Ctrl-Z does not end the file: ABC after it is still read and dropped
    // as a repeat of abc.
    const Outcome ctrlZ = DeDupe("abc\r\n\x1a tail\r\nABC\r\n", quip::DedupeOrder::File);
    EXPECT_EQ(ctrlZ.tag, "abc\r\n\x1a tail\r\n");
    EXPECT_EQ(ctrlZ.dropped, std::vector<std::string>{"ABC"});
}

TEST(DuplicatesInFileOrder, MarksEachDroppedLineInFileOrder) {
    const std::vector<std::string_view> lines = {"Caf\xc3\xa9", "CAF\xc3\x89", "caf\xc3\xa9!"};
    // Unicode folding makes the three one key; the a-to-z rule keeps é and É apart.
    EXPECT_EQ(quip::DuplicatesInFileOrder(lines, "", {.utf8 = true}, true),
              (std::vector<bool>{false, true, true}));
    // Only two lines here: under the a-to-z rule the third, "caf\xc3\xa9!", would still share its
    // key with the first.
    const std::vector<std::string_view> twoKeys = {"Caf\xc3\xa9", "CAF\xc3\x89"};
    EXPECT_EQ(quip::DuplicatesInFileOrder(twoKeys, "", {.utf8 = true}, false),
              (std::vector<bool>{false, false}));
}

}  // namespace
