// SPDX-License-Identifier: GPL-3.0-or-later
// Odd files through the real windows: the main window with the search window
// and the export dialog, driven by clicks on their buttons. For every file the
// sort, the de-dupe, the search, the merge and the export run to their end and
// give, byte for byte, what the reading rules (reading_rules.h) say.

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>
#include <fstream>
#include <random>

#include "big_files.h"
#include "program_fixture.h"
#include "reading_rules.h"
#include "windows/export_window.h"
#include "windows/search_window.h"

using rules::Lines;

namespace {

// "" when the two are the same, else where they part.
template <typename Sequence>
std::string FirstDifference(const Sequence& got, const Sequence& want) {
    std::size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at]) {
        ++at;
    }
    if (at == got.size() && at == want.size()) {
        return {};
    }
    return std::to_string(got.size()) + " where " + std::to_string(want.size()) +
           " were due; they part at " + std::to_string(at);
}

std::string Difference(const std::string& got, const std::string& want) {
    return FirstDifference(got, want);
}

std::string Difference(const Lines& got, const Lines& want) {
    return FirstDifference(got, want);
}

#define EXPECT_SAME(got, want)                                    \
    do {                                                          \
        const std::string difference = Difference((got), (want)); \
        QVERIFY2(difference.empty(), difference.c_str());         \
    } while (false)

// The lines of a file the program wrote: each holds no CR, LF or NUL and ends
// in CR LF. Gives false when the file is not of that form.
bool WrittenLines(const std::string& bytes, Lines& lines) {
    lines.clear();
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos) {
            return false;
        }
        lines.push_back(bytes.substr(at, end - at));
        if (lines.back().find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
            return false;
        }
        at = end + 2;
    }
    return true;
}

// The main window with the search window and the export dialog, over a
// program folder whose default tagline file is tags.tag.
class Program : public ProgramFixture {
public:
    std::unique_ptr<quip::TSrch_Frm> search;
    std::unique_ptr<quip::TDump_Frm> dump;

    Program() {
        WriteBytes(path("tags.tag"), "");
        WriteBytes(path("tags.bak"), "");
        writeIni(path("tags.tag"), path("tags.bak"));
        attach = [this](quip::ToolWindows& windows) {
            search = std::make_unique<quip::TSrch_Frm>(*main);
            windows.search = search.get();
            dump = std::make_unique<quip::TDump_Frm>(*main);
            windows.dump = dump.get();
        };
        start();
    }

    void setTag(const std::string& bytes) { WriteBytes(path("tags.tag"), bytes); }
    std::string tag() const { return ReadBytes(path("tags.tag")); }
    std::string backup() const { return ReadBytes(path("tags.bak")); }
    Lines scrLines() const { return scr()->lines(); }

    // Clicks a toolbar button with an empty results window; gives the texts of
    // the boxes it showed.
    QStringList run(const char* button) {
        scr()->clear();
        dialogs.boxes.clear();
        click(button);
        return dialogs.texts();
    }

    QStringList searchFor(const QString& text) {
        scr()->clear();
        dialogs.boxes.clear();
        click("Srch_Btn");
        search->findChild<QLineEdit*>("Srch_Edt")->clear();
        for (QChar c : text) {
            QTest::sendKeyEvent(QTest::Click, search->findChild<QLineEdit*>("Srch_Edt"),
                                Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
        QTest::mouseClick(search->findChild<QPushButton*>("Ok_Btn"), Qt::LeftButton);
        return dialogs.texts();
    }

    // The Merge button, the picker giving one file.
    QStringList merge(const std::string& picked) {
        dialogs.boxes.clear();
        dialogs.fileResults.push_back({{QString::fromStdString(picked)}, 0});
        click("Merge_Btn");
        return dialogs.texts();
    }

    // The Export button, one export file without markers.
    QStringList exportTo(const std::string& name) {
        dialogs.boxes.clear();
        click("Dump_Btn");
        dump->findChild<QLineEdit*>("Dump_Edt")->setText(QString::fromStdString(name));
        for (const char* box : {"Split_Chk", "Pellix_Chk"}) {
            auto* check = dump->findChild<QCheckBox*>(box);
            if (check->isChecked()) {
                // On the tick box itself: Qt takes no click beyond the caption.
                QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(6, check->height() / 2));
            }
        }
        QTest::mouseClick(dump->findChild<QPushButton*>("OK_Btn"), Qt::LeftButton);
        return dialogs.texts();
    }

    // What every operation leaves when it has ended.
    void expectWorkingState() const {
        QVERIFY(main->takesInput());
        QVERIFY(!search->isVisible());
        QVERIFY(!dump->isVisible());
        QCOMPARE(main->panelText(1), QString("Idle"));
        QVERIFY(QApplication::overrideCursor() == nullptr);
        QVERIFY(!PathExists(path("Quipmill.$$$")));
    }
};

// A figure of this process's memory from /proc/self/status, in bytes.
long MemoryFigure(const std::string& name) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(name + ":", 0) == 0) {
            return std::stol(line.substr(name.size() + 1)) * 1024;
        }
    }
    return 0;
}

// How far this process's peak memory rises above what it holds, while work runs.
long PeakRise(const std::function<void()>& work) {
    const long before = MemoryFigure("VmRSS");
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
    work();
    return MemoryFigure("VmHWM") - before;
}

QString Count(std::size_t n) {
    return QString::number(n);
}

// --- The odd files -----------------------------------------------------------

std::string EveryByte(bool upwards) {
    std::string bytes;
    for (int b = 0; b < 256; ++b) {
        bytes += static_cast<char>(upwards ? b : 255 - b);
    }
    return bytes;
}

std::string EveryByteShuffled(unsigned seed) {
    std::string bytes = EveryByte(true);
    std::mt19937 random(seed);
    for (std::size_t i = bytes.size() - 1; i > 0; --i) {
        std::swap(bytes[i], bytes[random() % (i + 1)]);
    }
    return bytes;
}

// Random bytes of every value; the line ends come often, a NUL or a Ctrl-Z
// seldom, so the file does not end after its first few lines.
std::string RandomMix(unsigned seed, std::size_t size) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        const unsigned r = random() % 100000;
        if (r < 3000) {
            c = r < 1500 ? '\r' : '\n';
        } else if (r == 3000) {
            c = '\0';
        } else if (r < 3004) {
            c = '\x1A';
        } else {
            do {
                c = static_cast<char>(random() % 256);
            } while (c == '\0' || c == '\x1A');
        }
    }
    return bytes;
}

// Sayings with NUL bytes in and between them and every kind of line end; the
// first NUL comes halfway.
std::string NulEverywhere() {
    const char* const ends[] = {"\r\n", "\r", "\n", "\n\r"};
    std::string bytes;
    for (int i = 0; i < 20000; ++i) {
        std::string line = "Saying number " + std::to_string(i) + ", with a tail";
        if (i >= 10000 && i % 3 != 1) {
            line.insert(static_cast<std::size_t>(i * 7) % line.size(), 1 + i % 3, '\0');
        }
        bytes += line + ends[i % 4];
    }
    return bytes;
}

}  // namespace

class OddFilesTest : public QObject {
    Q_OBJECT

private slots:
    void throughTheWindows_data();
    void throughTheWindows();
    void longLineInTheResultsWindow();
    void oneLongLine();
    void fiveMillionLines();
};

void OddFilesTest::throughTheWindows_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("typed");        // the search text, as typed
    QTest::addColumn<QByteArray>("searched");  // the same, as the bytes searched for
    auto row = [](const char* name, const std::string& bytes, const QString& typed,
                  const std::string& searched) {
        QTest::newRow(name) << QByteArray::fromStdString(bytes) << typed
                            << QByteArray::fromStdString(searched);
    };
    // The window shows NUL, LF and CR as their pictures; typed, they are the bytes.
    const QString nul(QChar(0x2400)), lf(QChar(0x240A));
    constexpr std::size_t kSize = 300000;  // more than one read buffer of every operation
    row("only CR", std::string(kSize, '\r'), "x", "x");
    row("only LF", std::string(kSize, '\n'), lf, "\n");
    std::string lfCr;
    for (std::size_t i = 0; i < kSize / 2; ++i) {
        lfCr += "\n\r";
    }
    row("LF CR pairs", lfCr, lf, "\n");
    row("only Ctrl-Z", std::string(kSize, '\x1A'), "z", "z");
    row("only NUL", std::string(kSize, '\0'), nul, std::string(1, '\0'));
    row("NUL everywhere", NulEverywhere(), "number 1" + nul, "number 1" + std::string(1, '\0'));
    row("every byte upwards", EveryByte(true), lf, "\n");
    row("every byte downwards", EveryByte(false), "a", "a");
    for (unsigned seed : {1u, 2u, 3u}) {
        row(qPrintable("every byte once, order " + QString::number(seed)), EveryByteShuffled(seed),
            "e", "e");
    }
    for (unsigned seed : {1u, 2u}) {
        row(qPrintable("random mix " + QString::number(seed)), RandomMix(seed, 1 << 18), "q", "q");
    }
    std::mt19937 random(7);
    std::string uniform(1 << 16, '\0');
    for (char& c : uniform) {
        c = static_cast<char>(random() % 256);
    }
    row("uniform random bytes", uniform, "q", "q");
}

void OddFilesTest::throughTheWindows() {
    QFETCH(QByteArray, file);
    QFETCH(QString, typed);
    QFETCH(QByteArray, searched);
    const std::string bytes = file.toStdString();
    Program p;

    // Sort: the lines of the whole-file load, each with CR LF, in the locale's
    // order (which the collation tests hold); the backup is the file as it was.
    p.setTag(bytes);
    QCOMPARE(p.run("Sort_Btn"), QStringList());
    const std::string sorted = p.tag();
    Lines sortedLines;
    QVERIFY(WrittenLines(sorted, sortedLines));
    Lines loaded = rules::LoadWhole(bytes);
    Lines got = sortedLines;
    std::sort(loaded.begin(), loaded.end());
    std::sort(got.begin(), got.end());
    EXPECT_SAME(got, loaded);
    EXPECT_SAME(p.backup(), bytes);
    p.expectWorkingState();

    // De-dupe: the sort (which gives the same order for the same file), then
    // the pass over the sorted lines, a Ctrl-Z among them an ordinary byte.
    p.setTag(bytes);
    const Lines sortedRead = rules::ReadLines(sorted, false);
    const rules::Dedupe dedupe = rules::DedupePass(sortedRead);
    QCOMPARE(p.run("Dupe_Btn"),
             QStringList{Count(dedupe.dropped.size()) + " Duplicates Found Out Of " +
                         Count(sortedRead.size()) + " Taglines."});
    EXPECT_SAME(p.tag(), rules::Written(dedupe.kept));
    EXPECT_SAME(p.scrLines(), dedupe.dropped);
    EXPECT_SAME(p.backup(), bytes);
    p.expectWorkingState();
    if (!dedupe.dropped.empty()) {
        QCOMPARE(p.exportTo(p.path("dupes.txt")),
                 QStringList{Count(dedupe.dropped.size()) + " Taglines Exported!"});
        EXPECT_SAME(ReadBytes(p.path("dupes.txt")), rules::Exported(dedupe.dropped));
        QCOMPARE(p.scr()->lineCount(), 0);
        p.expectWorkingState();
    }

    // Search: the lines as line reading gives them (up to a Ctrl-Z; LF and NUL
    // inside them), those that hold the text; the export writes them back.
    p.setTag(bytes);
    const Lines read = rules::ReadLines(bytes);
    const Lines found = rules::Found(searched.toStdString(), read);
    QCOMPARE(p.searchFor(typed),
             QStringList{Count(found.size()) + " Taglines Found, Out Of " + Count(read.size())});
    EXPECT_SAME(p.scrLines(), found);
    EXPECT_SAME(p.tag(), bytes);
    p.expectWorkingState();
    if (!found.empty()) {
        QCOMPARE(p.exportTo(p.path("found.txt")),
                 QStringList{Count(found.size()) + " Taglines Exported!"});
        EXPECT_SAME(ReadBytes(p.path("found.txt")), rules::Exported(found));
        p.expectWorkingState();
    }

    // Merge of the odd file into a plain one: its lines as line reading gives them.
    const std::string plain = "A plain line\r\n";
    p.setTag(plain);
    // A backup of a file that size: one of the odd file's lines would have
    // the merge ask before a backup of one line replaced it.
    WriteBytes(p.path("tags.bak"), plain);
    WriteBytes(p.path("odd.tag"), bytes);
    const QStringList merged{"1 File(s) Have Been Merged Into Your Defautlt TagFile"};
    QCOMPARE(p.merge(p.path("odd.tag")), merged);
    EXPECT_SAME(p.tag(), plain + rules::Written(read));
    EXPECT_SAME(p.backup(), plain);
    p.expectWorkingState();

    // Merge into the odd file: appended after the Ctrl-Z cut of its tail.
    p.setTag(bytes);
    WriteBytes(p.path("plain.tag"), plain);
    QCOMPARE(p.merge(p.path("plain.tag")), merged);
    EXPECT_SAME(p.tag(), rules::AppendedTo(bytes) + plain);
    EXPECT_SAME(p.backup(), bytes);
    p.expectWorkingState();
}

// A long line found by the search is shown and exported whole, and costs
// the program memory in proportion to it, not many times over.
void OddFilesTest::longLineInTheResultsWindow() {
    std::string line(std::size_t{20} << 20, 'x');
    line.replace(line.size() - 100, 6, "needle");
    Program p;
    p.setTag(line);
    QStringList boxes;
    const long rise = PeakRise([&] {
        boxes = p.searchFor("needle");
        p.main->repaint();
    });
    QCOMPARE(boxes, QStringList{"1 Taglines Found, Out Of 1"});
    if (!big::Skipped()) {  // the sanitizers' own memory would be counted
        QVERIFY2(rise < 8 * static_cast<long>(line.size()),
                 qPrintable(QString::number(rise >> 20) + " MiB for a line of 20 MiB"));
    }
    EXPECT_SAME(p.scrLines(), Lines{line});
    QCOMPARE(p.exportTo(p.path("found.txt")), QStringList{"1 Taglines Exported!"});
    EXPECT_SAME(ReadBytes(p.path("found.txt")), rules::Exported({line}));
    p.expectWorkingState();

    // Lines appended after it leave it whole, also when the results window did
    // not end in a line end; a line the user changes goes out as it now reads.
    p.scr()->setPlainText("typed");
    p.scr()->appendLines({line});
    p.scr()->appendLines({"next"});
    EXPECT_SAME(p.scrLines(), (Lines{"typed", line, "next"}));
    QTextCursor cursor(p.scr()->document()->findBlockByNumber(1));
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.insertText("!");
    const Lines changed = p.scrLines();
    QCOMPARE(changed.size(), std::size_t{3});
    QVERIFY(changed[1].size() < line.size() && changed[1].back() == '!');
    QCOMPARE(changed[1].substr(0, changed[1].size() - 1), line.substr(0, changed[1].size() - 1));
}

// One line of 100 MiB without a line end.
void OddFilesTest::oneLongLine() {
    if (big::Skipped()) {
        QSKIP("the big files are left out of the sanitized build");
    }
    std::string line;
    line.reserve(big::kLongLineSize);
    big::LongLinePieces([&line](std::string_view piece) { line.append(piece); });
    const std::string written = line + "\r\n";
    Program p;

    p.setTag(line);
    QCOMPARE(p.searchFor("needle in the hay stack"), QStringList{"0 Taglines Found, Out Of 1"});
    QCOMPARE(p.scr()->lineCount(), 0);
    QStringList boxes;
    const long rise = PeakRise([&] {
        boxes = p.searchFor("NEEDLE in the");
        p.main->repaint();
    });
    QCOMPARE(boxes, QStringList{"1 Taglines Found, Out Of 1"});
    QVERIFY2(rise < 8 * static_cast<long>(line.size()),
             qPrintable(QString::number(rise >> 20) + " MiB for a line of 100 MiB"));
    EXPECT_SAME(p.scrLines(), Lines{line});
    p.expectWorkingState();
    QCOMPARE(p.exportTo(p.path("found.txt")), QStringList{"1 Taglines Exported!"});
    EXPECT_SAME(ReadBytes(p.path("found.txt")), rules::Exported({line}));
    p.expectWorkingState();

    QCOMPARE(p.run("Sort_Btn"), QStringList());
    EXPECT_SAME(p.tag(), written);
    EXPECT_SAME(p.backup(), line);
    p.expectWorkingState();

    p.setTag(line);
    QCOMPARE(p.run("Dupe_Btn"), QStringList{"0 Duplicates Found Out Of 1 Taglines."});
    EXPECT_SAME(p.tag(), written);
    EXPECT_SAME(p.backup(), line);
    QCOMPARE(p.scr()->lineCount(), 0);
    p.expectWorkingState();

    const std::string plain = "A plain line\r\n";
    p.setTag(plain);
    WriteBytes(p.path("long.tag"), line);
    QCOMPARE(p.merge(p.path("long.tag")),
             QStringList{"1 File(s) Have Been Merged Into Your Defautlt TagFile"});
    EXPECT_SAME(p.tag(), plain + written);
    EXPECT_SAME(p.backup(), plain);
    p.expectWorkingState();
}

// Five million lines, 50,000 of them a saying for the second time in capitals.
void OddFilesTest::fiveMillionLines() {
    if (big::Skipped()) {
        QSKIP("the big files are left out of the sanitized build");
    }
    std::string text;
    text.reserve(std::size_t{big::kLines} * (big::kLineSize + 2));
    big::ManyLinePieces([&text](std::string_view piece) { text.append(piece); });
    Program p;

    p.setTag(text);
    QCOMPARE(p.run("Sort_Btn"), QStringList());
    QCOMPARE(big::SortedSayingsIn(p.path("tags.tag"), false), std::string());
    EXPECT_SAME(p.backup(), text);
    p.expectWorkingState();

    // The de-dupe keeps one line of each saying and lists the other.
    p.setTag(text);
    QCOMPARE(p.run("Dupe_Btn"), QStringList{"50000 Duplicates Found Out Of 5000000 Taglines."});
    QCOMPARE(big::SortedSayingsIn(p.path("tags.tag"), true), std::string());
    const std::string kept = p.tag();
    const Lines dropped = p.scrLines();
    QCOMPARE(dropped.size(), std::size_t{big::kSayings / big::kTwiceEvery});
    for (std::size_t i = 0; i < dropped.size(); ++i) {
        const auto number = static_cast<std::uint32_t>(i * big::kTwiceEvery);
        const std::string keptLine = kept.substr(number * (big::kLineSize + 2), big::kLineSize);
        QVERIFY(dropped[i] != keptLine);
        QVERIFY(dropped[i] == big::Saying(number, false) ||
                dropped[i] == big::Saying(number, true));
    }
    EXPECT_SAME(p.backup(), text);
    p.expectWorkingState();
    QCOMPARE(p.exportTo(p.path("dupes.txt")), QStringList{"50000 Taglines Exported!"});
    EXPECT_SAME(ReadBytes(p.path("dupes.txt")), rules::Exported(dropped));
    p.expectWorkingState();

    p.setTag(text);
    Lines found;
    for (std::uint32_t place = 0; place < big::kLines; ++place) {
        std::string line = big::ManyLine(place);
        if (rules::Occurs("quip 00099", line)) {
            found.push_back(std::move(line));
        }
    }
    QCOMPARE(p.searchFor("quip 00099"),
             QStringList{Count(found.size()) + " Taglines Found, Out Of 5000000"});
    EXPECT_SAME(p.scrLines(), found);
    p.expectWorkingState();
    QCOMPARE(p.exportTo(p.path("found.txt")),
             QStringList{Count(found.size()) + " Taglines Exported!"});
    EXPECT_SAME(ReadBytes(p.path("found.txt")), rules::Exported(found));
    p.expectWorkingState();

    const std::string plain = "A plain line\r\n";
    p.setTag(plain);
    WriteBytes(p.path("tags.bak"), plain);  // else the merge asks, as above
    WriteBytes(p.path("many.tag"), text);
    QCOMPARE(p.merge(p.path("many.tag")),
             QStringList{"1 File(s) Have Been Merged Into Your Defautlt TagFile"});
    EXPECT_SAME(p.tag(), plain + text);
    EXPECT_SAME(p.backup(), plain);
    p.expectWorkingState();
}

QTEST_MAIN(OddFilesTest)
#include "odd_windows_test.moc"
