// SPDX-License-Identifier: GPL-3.0-or-later
// The Export button and its dialog, as a user meets them: one export file or
// numbered ones, the overwrite question, the failures, and the dialog's boxes.

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>

#include <sys/mount.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "core/paths.h"
#include "program_fixture.h"
#include "quipmill_version.h"
#include "small_disk.h"
#include "windows/export_window.h"

using quip::Answer;

namespace {

// Built from the program's own version constant, so a new version number needs no change in the
// expected bytes.
const std::string kHead =
    std::string("Taglines Exported By Quipmill for Windows v") + quip::kVersion + "\r\n\r\n";

// Banner, empty line, and the lines, with or without the markers.
std::string ExportBytes(std::initializer_list<std::string> lines, bool markers) {
    std::string out = kHead + (markers ? "[Begin Tags]\r\n" : "");
    for (const std::string& line : lines) {
        out += line + "\r\n";
    }
    return out + (markers ? "[End Tags]\r\n" : "");
}

// The conversion keeps the full length, zero bytes included, which the test with every byte value
// needs; QCOMPARE can also print a QByteArray when two of them differ.
QByteArray Q(const std::string& bytes) {
    return QByteArray::fromStdString(bytes);
}

// Paths of the files this process holds open.
QStringList OpenFiles() {
    QStringList out;
    // On Linux each entry here is a link from a descriptor number to what it has open. The
    // descriptor used for this listing is among them, so callers look for one path and don't count
    // entries.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        // With an error code, a link that cannot be read gives an empty path instead of an
        // exception.
        std::error_code ec;
        out << QString::fromStdString(std::filesystem::read_symlink(entry.path(), ec).string());
    }
    return out;
}

// The running program together with its export dialog. The constructor writes the settings, hooks
// in the dialog and starts; after that the helpers work the dialog through its controls, found by
// object name.
class Program : public ProgramFixture {
public:
    // A member of the derived class is destroyed before the base class, so the dialog goes while
    // the main window it was built on still exists.
    std::unique_ptr<quip::TDump_Frm> dump;

    // dumpFile: the export file's name in the settings, as bytes.
    explicit Program(const std::string& preferences = "", const std::string& dumpFile = "Out.Txt") {
        WriteBytes(path("tags.bak"), "");
        // The settings name no tagline file. The [Preferences] section comes last, so the caller's
        // text extends it and must bring its own line ends.
        writeIni("", path("tags.bak"),
                 "[Defaults]\r\nDumpFile=" + path(dumpFile) + "\r\n" + "[Preferences]\r\n" +
                     preferences);
        // The hook dereferences main when it runs, not here. It has to be set before start(),
        // since nothing later would put the dialog in place for the tests.
        attach = [this](quip::ToolWindows& windows) {
            dump = std::make_unique<quip::TDump_Frm>(*main);
            windows.dump = dump.get();
        };
        start();
    }

    template <typename T>
    T* control(const char* name) const {
        // Gives null when no child has both this name and this type; the helpers below use the
        // result unchecked, so a renamed control stops the test there.
        return dump->findChild<T*>(name);
    }

    void results(const std::vector<std::string>& lines) { scr()->appendLines(lines); }

    // Opens the dialog and fills it as a user would.
    void open() { click("Dump_Btn"); }
    void type(const char* box, const std::string& text) {
        // Replaces the whole text at once and works on a disabled box too, which real keystrokes
        // would not.
        control<QLineEdit>(box)->setText(QString::fromStdString(text));
    }
    void tick(const char* box, bool on) {
        // A click toggles the box, so it is made only when the state differs; the caller gets the
        // state asked for, whatever the settings had put there.
        auto* check = control<QCheckBox>(box);
        if (check->isChecked() != on) {
            // On the tick box itself: Qt takes no click beyond the caption.
            QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(6, check->height() / 2));
        }
    }
    void press(const char* button) {
        QTest::mouseClick(control<QPushButton>(button), Qt::LeftButton);
    }

    // Runs a whole export from the Export button to OK. The line count is used only with split,
    // and when left out it is typed as an empty text.
    void exportAs(const std::string& name, bool split, bool markers,
                  const std::string& lines = "") {
        open();
        type("Dump_Edt", name);
        tick("Split_Chk", split);
        tick("Pellix_Chk", markers);
        // The line box is enabled by the split box, so the tick above comes before the typing, as
        // it would for a user.
        if (split) {
            type("Line_Edt", lines);
        }
        press("OK_Btn");
    }

    std::vector<std::string> scrLines() const { return scr()->lines(); }

    // The main window given back in working order.
    void expectWorkingState() const {
        // A failing QVERIFY in a helper marks the test as failed but returns only from the helper;
        // the calling test runs on.
        QVERIFY(main->takesInput());
        QVERIFY(!dump->isVisible());
        QCOMPARE(main->panelText(1), QString("Idle"));
        // A null override cursor means that every wait cursor set during the export was taken
        // back.
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }
};

}  // namespace

class DumpWindowTest : public QObject {
    Q_OBJECT

private slots:
    void emptyResultsWindowHasNothingToExport();
    void oneFile_data();
    void oneFile();
    void relativeNameIsTakenAgainstTheCurrentFolder();
    void splitTwoTwoOneInAFolderWithDots();
    void overwriteQuestion_data();
    void overwriteQuestion();
    void bytesGoOutAsTheyCameIn();
    void untouchedNameInLatin1NamesItsOwnFile();
    void cancelThenReopenShowsTheSettings();
    void splitBoxEnablesLineBox();
    void closingTheDialogGivesTheMainWindowBack_data();
    void closingTheDialogGivesTheMainWindowBack();
    void badLineCount_data();
    void badLineCount();
    void refusedNames_data();
    void refusedNames();
    void failingPartKeepsTheRestInTheResultsWindow();
    void fullDiskKeepsTheUnfinishedPartsLines();
};

void DumpWindowTest::emptyResultsWindowHasNothingToExport() {
    Program p;
    p.open();
    // With no lines the button ends in this message and the dialog never opens, so the main window
    // stays usable.
    QCOMPARE(p.dialogs.texts(), QStringList{"No Taglines To Export!"});
    QVERIFY(!p.dump->isVisible());
    QVERIFY(p.main->takesInput());
}

void DumpWindowTest::oneFile_data() {
    QTest::addColumn<bool>("markers");
    QTest::newRow("markers") << true;
    QTest::newRow("no markers") << false;
}

void DumpWindowTest::oneFile() {
    QFETCH(bool, markers);
    Program p;
    p.results({"A", "B"});
    p.open();
    QVERIFY(p.dump->isVisible());
    QVERIFY(!p.main->takesInput());
    // Starts as true, the value the test refuses, so a callback that never ran fails the test
    // instead of passing it unnoticed.
    bool mainEnabledUnderBox = true;
    QString panelUnderBox;
    // Samples the main window while the closing message is still up: the panel must already say
    // Idle, but input is still held back.
    p.dialogs.whileBoxIsUp = [&] {
        mainEnabledUnderBox = p.main->takesInput();
        panelUnderBox = p.main->panelText(1);
    };
    p.exportAs(p.path("Out.Txt"), false, markers);
    QCOMPARE(Q(ReadBytes(p.path("Out.Txt"))), Q(ExportBytes({"A", "B"}, markers)));
    QCOMPARE(p.dialogs.texts(), QStringList{"2 Taglines Exported!"});
    QCOMPARE(p.dialogs.boxes[0].caption, QString("Information"));
    QCOMPARE(panelUnderBox, QString("Idle"));
    QVERIFY(!mainEnabledUnderBox);  // given back once the box is closed
    // Exported lines leave the results window.
    QCOMPARE(p.scr()->toPlainText(), QString());
    p.expectWorkingState();
}

void DumpWindowTest::relativeNameIsTakenAgainstTheCurrentFolder() {
    Program p;
    // The current folder belongs to the whole process. It is put back before the comparison,
    // because a failing QCOMPARE returns at once and would leave later tests in this test's
    // folder.
    const QString before = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(p.dir.path()));
    p.results({"A"});
    p.exportAs("Rel.Txt", false, false);
    QDir::setCurrent(before);
    QCOMPARE(Q(ReadBytes(p.path("Rel.Txt"))), Q(ExportBytes({"A"}, false)));
}

void DumpWindowTest::splitTwoTwoOneInAFolderWithDots() {
    Program p;
    std::filesystem::create_directory(p.path("tags.v2"));
    // Five lines at two to a file give parts of 2, 2 and 1. The part number takes the place of the
    // extension, so OUT.TXT becomes OUT.1, OUT.2 and OUT.3.
    p.results({"a", "b", "c", "d", "e"});
    p.exportAs(p.path("tags.v2/OUT.TXT"), true, true, "2");
    QCOMPARE(Q(ReadBytes(p.path("tags.v2/OUT.1"))), Q(ExportBytes({"a", "b"}, true)));
    QCOMPARE(Q(ReadBytes(p.path("tags.v2/OUT.2"))), Q(ExportBytes({"c", "d"}, true)));
    QCOMPARE(Q(ReadBytes(p.path("tags.v2/OUT.3"))), Q(ExportBytes({"e"}, true)));
    // The listing is sorted by name and must match exactly, which also shows that no file was made
    // under the typed name OUT.TXT.
    QStringList written = QDir(QString::fromStdString(p.path("tags.v2"))).entryList(QDir::Files);
    QCOMPARE(written, (QStringList{"OUT.1", "OUT.2", "OUT.3"}));
    QCOMPARE(p.dialogs.texts(), QStringList{"5 Taglines Exported Into 3 Files"});
    QVERIFY(p.scrLines().empty());
    p.expectWorkingState();
}

void DumpWindowTest::overwriteQuestion_data() {
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<bool>("written");
    QTest::newRow("yes") << Answer::Yes << true;
    QTest::newRow("no") << Answer::No << false;
    // A box closed without an answer must count as a refusal, as "no" does.
    QTest::newRow("closed by its frame") << Answer::None << false;
}

void DumpWindowTest::overwriteQuestion() {
    QFETCH(Answer, answer);
    QFETCH(bool, written);
    Program p;
    // The question is about the typed name, though only numbered files are written.
    WriteBytes(p.path("Out.Txt"), "typed");
    WriteBytes(p.path("Out.1"), "numbered");
    p.results({"a", "b"});
    p.dialogs.answers = {answer};
    // Two lines at five to a file fit into one part, so Out.1 is the only file a "yes" may
    // replace.
    p.exportAs(p.path("Out.Txt"), true, false, "5");
    QCOMPARE(p.dialogs.boxes[0].text, QString("Export File Already Exists!  Overwrite?"));
    QCOMPARE(p.dialogs.boxes[0].caption, QString("Confirm"));
    QCOMPARE(ReadBytes(p.path("Out.Txt")), std::string("typed"));
    if (written) {
        QCOMPARE(Q(ReadBytes(p.path("Out.1"))), Q(ExportBytes({"a", "b"}, false)));
        // The question and the closing report make two boxes; after a refusal the question stands
        // alone.
        QCOMPARE(p.dialogs.texts().size(), 2);
        QVERIFY(p.scrLines().empty());
    } else {
        QCOMPARE(ReadBytes(p.path("Out.1")), std::string("numbered"));
        QCOMPARE(p.dialogs.texts().size(), 1);
        QCOMPARE(p.scrLines(), (std::vector<std::string>{"a", "b"}));
    }
    p.expectWorkingState();
}

void DumpWindowTest::bytesGoOutAsTheyCameIn() {
    Program p;
    std::string everyByte;
    // The 256 values include zero, carriage return and line feed, all inside one line. They must
    // neither end the line nor be changed on the way out.
    for (int b = 0; b < 256; ++b) {
        everyByte += static_cast<char>(b);
    }
    const std::string longLine(10000, 'L');
    p.results({everyByte, longLine});
    // Typed text goes out in the tagline file's code page.
    QTextCursor end(p.scr()->document());
    // The typed text is expected as a third line of its own, so the insertion has to be at the
    // very end, behind the long line.
    end.movePosition(QTextCursor::End);
    end.insertText(QString::fromUtf8("caf\u00e9 \u20ac5"));
    p.exportAs(p.path("Out.Txt"), false, false);
    // In the code page é is the byte E9 and the euro sign is 80. The literal is cut before the 5
    // because a hex escape takes every hex digit that follows, and "\x805" would be one number.
    QCOMPARE(Q(ReadBytes(p.path("Out.Txt"))), Q(ExportBytes({everyByte, longLine,
                                                             "caf\xe9 \x80"
                                                             "5"},
                                                            false)));
}

// A stored name that is no valid UTF-8 is shown as best the box can; left
// as it is, it still names the file of those bytes.
void DumpWindowTest::untouchedNameInLatin1NamesItsOwnFile() {
    // The name is stored with the single byte E9, which is no complete UTF-8 sequence. Split and
    // markers are set here because the test presses OK without touching a control.
    Program p("Split=False\r\nPellixMarkers=False\r\n", "caf\xe9.txt");
    p.results({"A", "B"});
    p.open();
    // Only the plain end of the name is compared, as the byte before it has no exact form in the
    // box.
    QVERIFY(p.control<QLineEdit>("Dump_Edt")->text().endsWith(".txt"));
    p.press("OK_Btn");
    QCOMPARE(p.dialogs.texts(), QStringList{"2 Taglines Exported!"});
    // The file is looked up by its raw bytes. The folder must then hold three entries: the backup,
    // the settings file and this export.
    QCOMPARE(Q(ReadBytes(p.path("caf\xe9.txt"))), Q(ExportBytes({"A", "B"}, false)));
    // No second file under the name as shown.
    QCOMPARE(std::distance(std::filesystem::directory_iterator(p.dir.path()), {}), 3);
    p.expectWorkingState();
}

void DumpWindowTest::cancelThenReopenShowsTheSettings() {
    Program p("SplitLines=7\r\nSplit=False\r\nPellixMarkers=True\r\n");
    p.results({"a"});
    p.open();
    // Run after the first opening and again after the cancel. The line box shows 7 but is
    // disabled, because the settings have split off.
    auto expectSettings = [&] {
        QCOMPARE(p.control<QLineEdit>("Dump_Edt")->text(),
                 QString::fromStdString(p.path("Out.Txt")));
        QCOMPARE(p.control<QLineEdit>("Line_Edt")->text(), QString("7"));
        QVERIFY(!p.control<QCheckBox>("Split_Chk")->isChecked());
        QVERIFY(p.control<QCheckBox>("Pellix_Chk")->isChecked());
        QVERIFY(!p.control<QLineEdit>("Line_Edt")->isEnabled());
    };
    expectSettings();
    // All four controls are changed away from their settings, so a value that survived the cancel
    // would be seen on reopening.
    p.type("Dump_Edt", p.path("Other.Txt"));
    p.tick("Split_Chk", true);
    p.tick("Pellix_Chk", false);
    p.type("Line_Edt", "3");
    p.press("Canc_Btn");
    QVERIFY(p.main->takesInput());
    QVERIFY(!p.dump->isVisible());
    QVERIFY(p.dialogs.boxes.empty());
    QCOMPARE(p.scrLines(), std::vector<std::string>{"a"});
    p.open();
    expectSettings();
}

void DumpWindowTest::splitBoxEnablesLineBox() {
    Program p("Split=False\r\n");
    p.results({"a"});
    p.open();
    // The same box is watched across both ticks. The settings start with split off, so each tick
    // is a real click and the box has to follow at once.
    auto* lineBox = p.control<QLineEdit>("Line_Edt");
    QVERIFY(!lineBox->isEnabled());
    p.tick("Split_Chk", true);
    QVERIFY(lineBox->isEnabled());
    p.tick("Split_Chk", false);
    QVERIFY(!lineBox->isEnabled());
}

void DumpWindowTest::closingTheDialogGivesTheMainWindowBack_data() {
    QTest::addColumn<bool>("byFrame");
    QTest::newRow("Esc") << false;
    QTest::newRow("close box") << true;
}

void DumpWindowTest::closingTheDialogGivesTheMainWindowBack() {
    QFETCH(bool, byFrame);
    Program p;
    p.results({"a"});
    p.open();
    if (byFrame) {
        // close() takes the path of the window frame's close box, while Esc goes in as a key
        // press. Both have to release the main window and write nothing.
        p.dump->close();
    } else {
        QTest::keyClick(p.dump.get(), Qt::Key_Escape);
    }
    QVERIFY(!p.dump->isVisible());
    QVERIFY(p.main->takesInput());
    QVERIFY(!PathExists(p.path("Out.Txt")));
}

void DumpWindowTest::badLineCount_data() {
    QTest::addColumn<QString>("text");
    // The conversion's rows live in the export's own suite; here, the box and the windows.
    QTest::newRow("letters") << "abc";
}

void DumpWindowTest::badLineCount() {
    QFETCH(QString, text);
    Program p;
    p.results({"a", "b"});
    // Split is on, so the text has to be read as a number. That fails before the first part is
    // opened: no Out.1 appears and both lines stay.
    p.exportAs(p.path("Out.Txt"), true, true, text.toStdString());
    QCOMPARE(p.dialogs.texts(), QStringList{"'" + text + "' is not a valid integer value."});
    // The flag tells a standard error box from an ordinary message, which the text alone would not
    // show.
    QVERIFY(p.dialogs.boxes[0].errorBox);
    QVERIFY(!PathExists(p.path("Out.1")));
    QCOMPARE(p.scrLines(), (std::vector<std::string>{"a", "b"}));
    p.expectWorkingState();
}

// What the folder holds: each name with its bytes, or its kind when it is no
// regular file (a FIFO is never read).
std::map<std::string, std::string> Snapshot(const std::string& folder) {
    // A map orders the names, so two snapshots compare equal whatever order the folder is listed
    // in.
    std::map<std::string, std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // The status of the entry itself is taken, without following links; otherwise a link to
        // the backup would pass for a regular file.
        const auto status = entry.symlink_status();
        out[entry.path().filename().string()] = std::filesystem::is_regular_file(status)
                                                    ? ReadBytes(entry.path().string())
                                                : std::filesystem::is_symlink(status) ? "link"
                                                                                      : "other";
    }
    return out;
}

void DumpWindowTest::refusedNames_data() {
    QTest::addColumn<QString>("tagFile");   // opened with the Open button, when given
    QTest::addColumn<QString>("fifo");      // made before the export, when given
    QTest::addColumn<QString>("toBackup");  // a link to the backup, when given
    QTest::addColumn<QString>("name");      // the export file's name
    QTest::addColumn<bool>("split");
    QTest::addColumn<QString>("refused");  // the name the message gives
    QTest::addColumn<QString>("why");
    // The program's path is absolute, so the test uses it as it is instead of placing it in the
    // test folder.
    const QString program = QString::fromStdString(quip::ExecutablePath());
    const QString tagline = "is the tagline file; an export never writes over it";
    // The typed name tags.txt is harmless in itself; the clash comes only from the numbered name
    // tags.1 made from it.
    QTest::newRow("tagline file as the first numbered name")
        << "tags.1"
        << ""
        << ""
        << "tags.txt" << true << "tags.1" << tagline;
    // Here the link out.2 leads to tags.bak, so comparing names would miss it. The first part,
    // out.1, must not be written either, which means that every numbered name is checked before
    // the export begins.
    QTest::newRow("backup as the second numbered name, by a link")
        << ""
        << ""
        << "out.2"
        << "out.txt" << true << "out.2"
        << "is the tagline file's backup; an export never writes over it";
    QTest::newRow("tagline file as the one export file")
        << "tags.tag"
        << ""
        << ""
        << "tags.tag" << false << "tags.tag" << tagline;
    // The fixture has already written this file, so the row needs no setup of its own.
    QTest::newRow("settings file") << ""
                                   << ""
                                   << ""
                                   << "QUIPMILL.INI" << false << "QUIPMILL.INI"
                                   << "is Quipmill's settings file; an export never writes over it";
    QTest::newRow("the program")
        << ""
        << ""
        << "" << program << false << program
        << "is the Quipmill program itself; an export never writes over it";
    // Opening a FIFO for writing normally blocks until a reader comes, so the refusal has to come
    // before the open or the program would hang.
    QTest::newRow("FIFO") << ""
                          << "out.fifo"
                          << ""
                          << "out.fifo" << false << "out.fifo"
                          << "is not a regular file";
    QTest::newRow("FIFO as the second numbered name") << ""
                                                      << "out.2"
                                                      << ""
                                                      << "out.txt" << true << "out.2"
                                                      << "is not a regular file";
}

// Refused before anything is opened or written: no question, no file made or
// changed, every line still in the results window.
void DumpWindowTest::refusedNames() {
    QFETCH(QString, tagFile);
    QFETCH(QString, fifo);
    QFETCH(QString, toBackup);
    QFETCH(QString, name);
    QFETCH(bool, split);
    QFETCH(QString, refused);
    QFETCH(QString, why);
    Program p;
    // Takes an absolute name as it is and puts any other into the test folder.
    auto inFolder = [&p](const QString& n) {
        return n.startsWith('/') ? n.toStdString() : p.path(n.toStdString());
    };
    // Opening the file is what makes it the current tagline file; the settings written by the
    // fixture name none. The answer for the file dialog has to be queued before the click.
    if (!tagFile.isEmpty()) {
        WriteBytes(inFolder(tagFile), "tag\r\n");
        p.dialogs.fileResults.push_back(
            {QStringList{QString::fromStdString(inFolder(tagFile))}, 0});
        p.click("Open_Btn");
    }
    if (!fifo.isEmpty()) {
        QCOMPARE(::mkfifo(inFolder(fifo).c_str(), 0644), 0);
    }
    if (!toBackup.isEmpty()) {
        std::filesystem::create_symlink(p.path("tags.bak"), inFolder(toBackup));
    }
    // Taken after all the setup and before the export, so any difference later comes from the
    // export.
    const auto before = Snapshot(p.dir.path());
    // Two lines, at one to a file in the split rows, need exactly two numbered files, so a clash
    // on the second name is really reached.
    p.results({"a", "b"});
    p.dialogs.answers = {Answer::Yes};  // an overwrite question, were one asked, would go on
    p.exportAs(inFolder(name), split, false, "1");
    // The list holds the refusal alone: even where the target already exists, no overwrite
    // question came first.
    QCOMPARE(p.dialogs.texts(),
             QStringList{QString::fromStdString(inFolder(refused)) + " " + why + "."});
    QVERIFY(p.dialogs.boxes[0].errorBox);
    QVERIFY(Snapshot(p.dir.path()) == before);
    QCOMPARE(p.scrLines(), (std::vector<std::string>{"a", "b"}));
    p.expectWorkingState();
}

void DumpWindowTest::failingPartKeepsTheRestInTheResultsWindow() {
    Program p;
    // Mode 0444 makes opening the second part for writing fail for a user without root's rights.
    // Out.Txt itself does not exist, so no overwrite question is asked.
    WriteBytes(p.path("Out.2"), "kept");
    ::chmod(p.path("Out.2").c_str(), 0444);
    p.results({"a", "b", "c", "d", "e"});
    p.exportAs(p.path("Out.Txt"), true, false, "2");
    QCOMPARE(p.dialogs.texts(), QStringList{"File access denied."});
    QCOMPARE(Q(ReadBytes(p.path("Out.1"))), Q(ExportBytes({"a", "b"}, false)));
    QCOMPARE(ReadBytes(p.path("Out.2")), std::string("kept"));
    QVERIFY(!PathExists(p.path("Out.3")));
    // Lines leave the results window part by part, each time a part is complete. With parts of a
    // b, c d and e, the failure at the second leaves c, d and e, and a new export can go on from
    // there without repeating a or b.
    QCOMPARE(p.scrLines(), (std::vector<std::string>{"c", "d", "e"}));
    p.expectWorkingState();
}

void DumpWindowTest::fullDiskKeepsTheUnfinishedPartsLines() {
    Program p;
    // Declared after p and so destroyed before it, while the folder that holds the disk still
    // exists.
    SmallDisk disk(p.path("disk"));
    // Mounting needs rights that not every machine grants, so the test is skipped there instead of
    // failing.
    if (!disk.mounted()) {
        QSKIP("cannot mount a small tmpfs here");
    }
    // Parts of 25 lines take seven of the disk's sixteen pages each: the third
    // part does not fit.
    std::vector<std::string> lines;
    // With its line end a line is 1002 bytes, so 25 of them take 25050 bytes plus the banner: just
    // over six pages of 4096. The letters go round after 26 lines, so the parts start with A, Z, Y
    // and X and cannot be mistaken for each other.
    for (int i = 0; i < 100; ++i) {
        lines.push_back(std::string(1000, static_cast<char>('A' + i % 26)));
    }
    p.results(lines);
    p.exportAs(p.path("disk/OUT.TXT"), true, false, "25");
    QCOMPARE(p.dialogs.texts(), QStringList{"Disk full."});
    const std::vector<std::string> first(lines.begin(), lines.begin() + 25);
    const std::vector<std::string> second(lines.begin() + 25, lines.begin() + 50);
    // ExportBytes takes its lines as an initializer list, which cannot be made from a range known
    // only at run time, so the expected bytes are put together here.
    auto bytes = [](const std::vector<std::string>& part) {
        std::string out = kHead;
        for (const std::string& line : part) {
            out += line + "\r\n";
        }
        return out;
    };
    QCOMPARE(ReadBytes(p.path("disk/OUT.1")), bytes(first));
    QCOMPARE(ReadBytes(p.path("disk/OUT.2")), bytes(second));
    QCOMPARE(p.scrLines(), std::vector<std::string>(lines.begin() + 50, lines.end()));
    // A part that fails has to be closed as well; a descriptor left open would still be listed
    // under this path and would keep the small disk busy.
    QVERIFY(!OpenFiles().contains(QString::fromStdString(p.path("disk/OUT.3"))));
    p.expectWorkingState();
}

// Supplies main() with the application object that widgets need. The class is declared in a source
// file, so the generated .moc file has to be included after it.
QTEST_MAIN(DumpWindowTest)
#include "export_window_test.moc"
