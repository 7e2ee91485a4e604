// SPDX-License-Identifier: GPL-3.0-or-later
// The main window as a user meets it: start-up and its boxes, the current
// tagline file rule, Exit, and what the windows show around a sort.

#include <QLabel>
#include <QTest>

#include <filesystem>

using namespace std::string_literals;

#include "core/errors.h"
#include "core/settings_file.h"
#include "program_fixture.h"
#include "quipmill_version.h"

using quip::Answer;
using quip::MessageKind;

// Starts the program through ProgramFixture, presses its buttons and checks the message boxes, the
// two status panels and the files on disk. Each test writes its files and, where it needs one,
// QUIPMILL.INI before start(), because the start-up checks work on them. Dialogs are scripted:
// answers and picked files are set before the click that uses them, and an Open with nothing
// queued counts as cancelled. Boxes pile up in p.dialogs, so a test that looks at one click's
// boxes needs a start without any or clears them first.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void noSettingsFileEndsTheProgram();
    void emptyBackupSettingEndsTheProgram();
    void missingBackupFileIsCreated();
    void missingTaglineFileIsReported();
    void editorDefaultsWhenEmpty();
    void toolbarTooltipsAndFocus();
    void noTaglineFileSelected_data();
    void noTaglineFileSelected();
    void openThenCancelKeepsTheFirstChoice();
    void openDialogSelectionShowsInPanel();
    void exitAsksFirst();
    void closingByTheFrameEndsWithoutAQuestion();
    void sortLeavesTheWindowsIdle();
    void sortOfMissingFileShowsErrorAndRecovers();
    void sortShowsProgressWhileBoxIsUp();
    void stoppedSettingsWriteLeavesNothingBehind();
};

// Without a settings file there is no backup setting either, so the program stops with the same
// box as for an empty one. An installed program writes starter settings instead.
void MainWindowTest::noSettingsFileEndsTheProgram() {
    ProgramFixture p;
    p.start();
    QCOMPARE(p.dialogs.texts(),
             QStringList{"No Backup File Specified In QUIPMILL.INI.  Unable To Continue!"});
    QCOMPARE(p.dialogs.boxes[0].caption, QString("Error"));
    QVERIFY(p.main->quitRequested());
}

// The key is there but has no value, which counts the same as a missing key: one error box, then
// the program asks to quit.
void MainWindowTest::emptyBackupSettingEndsTheProgram() {
    ProgramFixture p;
    WriteBytes(p.path("QUIPMILL.INI"), "[Backup]\r\nBackupFile=\r\n");
    p.start();
    QCOMPARE(p.dialogs.texts(),
             QStringList{"No Backup File Specified In QUIPMILL.INI.  Unable To Continue!"});
    QVERIFY(p.main->quitRequested());
}

// A backup file that is named but absent is no reason to stop. After a warning it is created with
// no bytes in it, and the start goes on.
void MainWindowTest::missingBackupFileIsCreated() {
    ProgramFixture p;
    WriteBytes(p.path("tags.tag"), "a\r\n");
    p.writeIni(p.path("tags.tag"), p.path("tags.bak"));
    p.start();
    QCOMPARE(p.dialogs.texts(),
             QStringList{"Backup File Specified In QUIPMILL.INI Does Not Exist!  Creating..."});
    QCOMPARE(p.dialogs.boxes[0].caption, QString("Warning"));
    QVERIFY(PathExists(p.path("tags.bak")));
    QCOMPARE(ReadBytes(p.path("tags.bak")), std::string());
    QVERIFY(!p.main->quitRequested());
}

void MainWindowTest::missingTaglineFileIsReported() {
    ProgramFixture p;
    // The backup file is put in place so that the missing tagline file is the one thing left to
    // report.
    WriteBytes(p.path("tags.bak"), "");
    p.writeIni(p.path("gone.tag"), p.path("tags.bak"));
    p.start();
    QCOMPARE(p.dialogs.texts(),
             QStringList{"Tagline File Specified In QUIPMILL.INI Can Not Be Found!"});
    // Panel 0 shows the name upper-cased (a to z only); the setting keeps its case.
    QCOMPARE(p.main->panelText(0), QString::fromStdString(p.path("gone.tag")).toUpper());
    QCOMPARE(p.main->settings().tagFileName, p.path("gone.tag"));
    QCOMPARE(p.main->panelText(1), QString("Idle"));
}

// An empty Editor value falls back to kDefaultEditor. An empty tagline file name is no error at
// start: no box comes up and panel 0 stays blank, unlike a name whose file is gone.
void MainWindowTest::editorDefaultsWhenEmpty() {
    ProgramFixture p;
    WriteBytes(p.path("tags.bak"), "");
    p.writeIni("", p.path("tags.bak"), "[Preferences]\r\nEditor=\r\n");
    p.start();
    QVERIFY(p.dialogs.boxes.empty());
    QCOMPARE(p.main->settings().editorName, std::string(quip::kDefaultEditor));
    QCOMPARE(p.main->panelText(0), QString());
}

void MainWindowTest::toolbarTooltipsAndFocus() {
    ProgramFixture p;
    WriteBytes(p.path("tags.bak"), "");
    p.writeIni("", p.path("tags.bak"));
    p.start();
    QCOMPARE(p.main->windowTitle(), QString("Quipmill for Windows v") + quip::kVersion);
    QCOMPARE(p.main->size(), QSize(529, 348));
    // Left edges in pixels. Neighbours in a group stand 32 apart, as 8 and 40, and a new group
    // starts after a wider step, as from 40 to 88.
    const struct {
        const char* name;
        int left;
        const char* tip;
    } buttons[] = {
        {"Open_Btn", 8, "Open New Tagline File"},
        {"Merge_Btn", 40, "Merge Tagline Files Into Main File"},
        {"Srch_Btn", 88, "Search For Taglines"},
        {"Sort_Btn", 120, "Sort Tagline File"},
        {"Dupe_Btn", 152, "De-Dupe Tagline File"},
        {"Clr_Btn", 200, "Clear Window"},
        {"Dump_Btn", 232, "Export Taglines To File"},
        {"Edit_Btn", 264, "Edit Tagline File"},
        {"Conf_Btn", 392, "Configure Quipmill"},
        {"Abt_Btn", 440, "About Quipmill"},
        {"Exit_Btn", 488, "Close Quipmill"},
    };
    for (const auto& b : buttons) {
        auto* button = p.main->findChild<QToolButton*>(b.name);
        // Stops the test with the button's name before the null pointer would be used below.
        QVERIFY2(button, b.name);
        QCOMPARE(button->toolTip(), QString(b.tip));
        QCOMPARE(button->geometry().left(), b.left);
        QVERIFY(!button->icon().isNull());
    }
    // The area spans 8 to 521 across a window 529 wide, which leaves the same margin of 8 on both
    // sides.
    QCOMPARE(p.main->findChild<QWidget*>("Scr")->geometry(), QRect(8, 40, 513, 281));
    QCOMPARE(p.main->findChild<QWidget*>("Status")->toolTip(), QString("Current Status"));
    // focusWidget gives the child that holds the focus within this window, whether or not the
    // desktop has made the window active.
    QCOMPARE(p.main->focusWidget(), p.main->findChild<QWidget*>("Exit_Btn"));
}

void MainWindowTest::noTaglineFileSelected_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("withDefault");
    QTest::addColumn<bool>("openAndCancel");
    QTest::addColumn<QString>("box");
    const QString none = "No Tagline File Selected!";
    QTest::newRow("sort, nothing configured") << "Sort_Btn" << false << false << none;
    QTest::newRow("de-dupe, nothing configured") << "Dupe_Btn" << false << false << none;
    QTest::newRow("search, nothing configured") << "Srch_Btn" << false << false << none;
    QTest::newRow("edit, nothing configured") << "Edit_Btn" << false << false << none;
    QTest::newRow("merge, nothing configured")
        << "Merge_Btn" << false << false << "No Tagline File Selected To Merge To!";
    // The file from the settings is in use until Open is pressed; cancelling that first Open
    // leaves no file selected, so the sort refuses.
    QTest::newRow("sort, default then Open cancelled") << "Sort_Btn" << true << true << none;
}

void MainWindowTest::noTaglineFileSelected() {
    QFETCH(QString, button);
    QFETCH(bool, withDefault);
    QFETCH(bool, openAndCancel);
    QFETCH(QString, box);
    ProgramFixture p;
    WriteBytes(p.path("tags.tag"), "b\r\na\r\n");
    WriteBytes(p.path("tags.bak"), "");
    p.writeIni(withDefault ? p.path("tags.tag") : "", p.path("tags.bak"));
    p.start();
    if (openAndCancel) {
        // No file result is queued, so the scripted dialog comes back cancelled.
        p.click("Open_Btn");
    }
    p.click(button.toLatin1().constData());
    QCOMPARE(p.dialogs.texts(), QStringList{box});
    // After the refusal the window must accept clicks again, and the unsorted "b, a" below shows
    // that the file was not touched.
    QVERIFY(p.main->takesInput());
    QCOMPARE(ReadBytes(p.path("tags.tag")), std::string("b\r\na\r\n"));
    QCOMPARE(p.main->panelText(1), QString("Idle"));
}

// The counterpart of the cancelled Open that drops the default: once a file has been picked with
// Open, a later cancel keeps it.
void MainWindowTest::openThenCancelKeepsTheFirstChoice() {
    ProgramFixture p;
    WriteBytes(p.path("tags.bak"), "");
    WriteBytes(p.path("first.tag"), "z\r\ny\r\n");
    p.writeIni("", p.path("tags.bak"));
    p.start();
    // One result for two clicks: the first Open picks first.tag, the second finds the queue empty.
    p.dialogs.fileResults.push_back({{QString::fromStdString(p.path("first.tag"))}, 0});
    p.click("Open_Btn");
    p.click("Open_Btn");  // cancelled
    QCOMPARE(p.dialogs.fileRequests[1].fileName, QString::fromStdString(p.path("first.tag")));
    QCOMPARE(p.dialogs.fileRequests[0].title, QString("Open Tagline File"));
    // Sorting shows which file is current: z, y in first.tag becomes y, z without a box.
    p.click("Sort_Btn");
    QVERIFY(p.dialogs.boxes.empty());
    QCOMPARE(ReadBytes(p.path("first.tag")), std::string("y\r\nz\r\n"));
}

void MainWindowTest::openDialogSelectionShowsInPanel() {
    ProgramFixture p;
    WriteBytes(p.path("tags.bak"), "");
    WriteBytes(p.path("tags.tag"), "");
    p.writeIni(p.path("tags.tag"), p.path("tags.bak"));
    p.start();
    // The names the user passes over while the dialog is up; panel 0 follows them, even though
    // nothing is chosen in the end.
    p.dialogs.selectionWalk = {"/x/Other.tag", "/x/Last.tag"};
    p.click("Open_Btn");  // cancelled: panel 0 keeps the last selection
    QCOMPARE(p.main->panelText(0), QString("/X/LAST.TAG"));
    // Panel and selection part here: the panel still shows a name, but after the cancel no file is
    // selected, not even the one from the settings.
    QVERIFY(!p.main->tagFileSelected());
}

// Only Yes ends the program. No, and a box closed without an answer, both leave it running, so
// each is tried before Yes.
void MainWindowTest::exitAsksFirst() {
    ProgramFixture p;
    WriteBytes(p.path("tags.bak"), "");
    p.writeIni("", p.path("tags.bak"));
    p.start();
    p.dialogs.answers = {Answer::No};
    p.click("Exit_Btn");
    QVERIFY(!p.main->quitRequested());
    p.dialogs.answers = {Answer::None};  // closed by its frame
    p.click("Exit_Btn");
    QVERIFY(!p.main->quitRequested());
    p.dialogs.answers = {Answer::Yes};
    p.click("Exit_Btn");
    QVERIFY(p.main->quitRequested());
    QCOMPARE(p.dialogs.boxes.back().text, QString("Are You Sure You Want To Quit Quipmill?"));
    QCOMPARE(p.dialogs.boxes.back().caption, QString("Confirm"));
}

void MainWindowTest::closingByTheFrameEndsWithoutAQuestion() {
    ProgramFixture p;
    WriteBytes(p.path("tags.bak"), "");
    p.writeIni("", p.path("tags.bak"));
    p.start();
    // close() returns true when the window accepts it. This way out skips the question that
    // Exit_Btn asks, yet must still set the quit request.
    QVERIFY(p.main->close());
    QVERIFY(p.main->quitRequested());
    QVERIFY(p.dialogs.boxes.empty());
}

// The sort's rules have their own suite; here, what the windows show after it.
void MainWindowTest::sortLeavesTheWindowsIdle() {
    ProgramFixture p;
    WriteBytes(p.path("tags.tag"), "beta\r\nAlpha\r\n");
    WriteBytes(p.path("tags.bak"), "old backup");
    p.writeIni(p.path("tags.tag"), p.path("tags.bak"));
    p.start();
    p.click("Sort_Btn");
    QVERIFY(p.dialogs.boxes.empty());
    QCOMPARE(ReadBytes(p.path("tags.tag")), std::string("Alpha\r\nbeta\r\n"));
    QCOMPARE(p.main->panelText(1), QString("Idle"));
    QVERIFY(!p.sortWindow->isVisible());
    // Qt keeps override cursors on a stack, so null means that each wait cursor set during the
    // sort was taken off again.
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

void MainWindowTest::sortOfMissingFileShowsErrorAndRecovers() {
    ProgramFixture p;
    WriteBytes(p.path("tags.bak"), "keep");
    p.writeIni(p.path("gone.tag"), p.path("tags.bak"));
    p.start();
    // The start has already reported the missing file in a box of its own, which would otherwise
    // be counted with the sort's.
    p.dialogs.boxes.clear();
    p.click("Sort_Btn");
    QCOMPARE(p.dialogs.boxes.size(), size_t(1));
    QVERIFY(p.dialogs.boxes[0].errorBox);
    QCOMPARE(p.dialogs.boxes[0].caption, QString("Quipmill for Windows"));
    QCOMPARE(p.dialogs.boxes[0].text,
             "Cannot open file " + QString::fromStdString(p.path("gone.tag")) + ".");
    // The backup must keep its old content when the tagline file cannot be opened, or a failed
    // sort would cost the user the last good copy.
    QCOMPARE(ReadBytes(p.path("tags.bak")), std::string("keep"));
    // The working state is back before the box shows.
    QCOMPARE(p.main->panelText(1), QString("Idle"));
    QVERIFY(!p.sortWindow->isVisible());
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

// Here the box comes up in the middle of the sort, over a backup file made read-only, so the
// working state must still show behind it. With a missing tagline file that state is gone before
// the box.
void MainWindowTest::sortShowsProgressWhileBoxIsUp() {
    ProgramFixture p;
    WriteBytes(p.path("tags.tag"), "b\r\na\r\n");
    WriteBytes(p.path("tags.bak"), "old");
    ::chmod(p.path("tags.bak").c_str(), 0444);
    p.writeIni(p.path("tags.tag"), p.path("tags.bak"));
    p.start();
    QString panel;
    QString step;
    // Runs while the box is up. The texts are copied out because they are reset by the time click
    // returns.
    p.dialogs.whileBoxIsUp = [&] {
        panel = p.main->panelText(1);
        step = p.sortWindow->stepText();
    };
    p.click("Sort_Btn");
    QCOMPARE(panel, QString("Sorting..."));
    QCOMPARE(step, QString("Loading..."));
    QVERIFY(p.dialogs.boxes[0].visibleWindows.contains("Sort_Frm"));
    QCOMPARE(p.dialogs.boxes[0].cursorUnderBox, Qt::WaitCursor);
    // Once the box is gone, so are the progress window, the text and the cursor.
    QCOMPARE(p.main->panelText(1), QString("Idle"));
    QVERIFY(!p.sortWindow->isVisible());
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

void MainWindowTest::stoppedSettingsWriteLeavesNothingBehind() {
    ProgramFixture p;
    WriteBytes(p.path("tags.tag"), "a\r\n");
    // The backup file named here does not exist, so the start also warns and creates it; this test
    // does not look at the boxes.
    p.writeIni(p.path("tags.tag"), p.path("tags.bak"));
    // The new settings file of a write that was stopped, and a file of the user's.
    WriteBytes(p.path(".QUIPMILL.INI.quipmill-AbC123.tmp"), "[Backup]\r\n");
    // Shares the beginning of the leftover's name but lacks the .tmp ending, so a clean-up going
    // by the beginning alone would delete a file of the user's.
    WriteBytes(p.path(".QUIPMILL.INI.quipmill-notes"), "mine");
    // The clean-up is part of the start; no button is needed for it.
    p.start();
    QVERIFY(!PathExists(p.path(".QUIPMILL.INI.quipmill-AbC123.tmp")));
    QCOMPARE(ReadBytes(p.path(".QUIPMILL.INI.quipmill-notes")), std::string("mine"));
}

// Supplies main() with the QApplication that widgets need. The .moc include below is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
