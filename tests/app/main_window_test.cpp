// The main window as a user meets it: start-up and its boxes, the current
// tagline file rule, Exit, and the Sort button.

#include <QLabel>
#include <QTest>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>

using namespace std::string_literals;

#include "app/settings.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "program_fixture.h"
#include "quipmill_version.h"
#include "small_disk.h"

using quip::Answer;
using quip::MessageKind;

// Drives the main window through a ProgramFixture and checks what a user would notice: the boxes
// shown, the status panels, the windows and the bytes left in the files. A test first writes its
// files and settings into the fixture's folder, then calls start(), then presses buttons by object
// name. Replies to boxes and file dialogs are queued in p.dialogs before the click that needs
// them, and the boxes are recorded there for comparison. Since texts() is compared as a whole
// list, an unexpected extra box fails a test too. After an operation, panel 1 must read "Idle"
// again whether the work succeeded or was refused.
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
    void sortSortsAndKeepsBackup();
    void sortReportsUndeletableBackup();
    void sortReportsMissingBackupFolder();
    void sortRefusesBackupThatIsTheTaglineFile();
    void sortOfMissingFileShowsErrorAndRecovers();
    void sortShowsProgressWhileBoxIsUp();
    void sortPutsTheFileBackWhenTheWriteFails();
    void operationsWaitForAnotherProgramsOperation();
    void sortThatCannotCreateItsFileNamesTheTaglineFile();
    void stoppedSettingsWriteLeavesNothingBehind();
};

// No writeIni() or WriteBytes() comes before start(), so there is no settings file to read. It
// must end in the same box as a file whose BackupFile value is empty.
void MainWindowTest::noSettingsFileEndsTheProgram() {
    ProgramFixture p;
    p.start();
    QCOMPARE(p.dialogs.texts(),
             QStringList{"No Backup File Specified In QUIPMILL.INI.  Unable To Continue!"});
    QCOMPARE(p.dialogs.boxes[0].caption, QString("Error"));
    QVERIFY(p.main->quitRequested());
}

// The key is present but has nothing after the equals sign, which must count as no backup file at
// all, not as a file with an empty name to be created.
void MainWindowTest::emptyBackupSettingEndsTheProgram() {
    ProgramFixture p;
    WriteBytes(p.path("QUIPMILL.INI"), "[Backup]\r\nBackupFile=\r\n");
    p.start();
    QCOMPARE(p.dialogs.texts(),
             QStringList{"No Backup File Specified In QUIPMILL.INI.  Unable To Continue!"});
    QVERIFY(p.main->quitRequested());
}

void MainWindowTest::missingBackupFileIsCreated() {
    ProgramFixture p;
    // The tagline file exists, so the warning about the backup file is the only box that start-up
    // has a reason to show.
    WriteBytes(p.path("tags.tag"), "a\r\n");
    p.writeIni(p.path("tags.tag"), p.path("tags.bak"));
    p.start();
    QCOMPARE(p.dialogs.texts(),
             QStringList{"Backup File Specified In QUIPMILL.INI Does Not Exist!  Creating..."});
    QCOMPARE(p.dialogs.boxes[0].caption, QString("Warning"));
    QVERIFY(PathExists(p.path("tags.bak")));
    // Start-up creates the backup with zero bytes. It is not a first copy of the tagline file,
    // which holds "a" here.
    QCOMPARE(ReadBytes(p.path("tags.bak")), std::string());
    QVERIFY(!p.main->quitRequested());
}

void MainWindowTest::missingTaglineFileIsReported() {
    ProgramFixture p;
    // With the backup file in place, the only thing left for start-up to report is the tagline
    // file, which is never created.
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

void MainWindowTest::editorDefaultsWhenEmpty() {
    ProgramFixture p;
    WriteBytes(p.path("tags.bak"), "");
    // The third argument adds further text to the settings file, here an Editor key without a
    // value. The empty tagline name must pass without a box, unlike a name whose file is not
    // found, and leaves panel 0 empty.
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
    // The left value is the button's x position inside its parent. Buttons of one group stand 32
    // pixels apart, as 88, 120 and 152 do, and a wider step such as 152 to 200 separates groups.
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
        // QVERIFY2 returns from the test when the lookup gave null, so the lines below never use a
        // null pointer. The name tells which row failed.
        QVERIFY2(button, b.name);
        QCOMPARE(button->toolTip(), QString(b.tip));
        QCOMPARE(button->geometry().left(), b.left);
        QVERIFY(!button->icon().isNull());
    }
    QCOMPARE(p.main->findChild<QWidget*>("Scr")->geometry(), QRect(8, 40, 513, 281));
    QCOMPARE(p.main->findChild<QWidget*>("Status")->toolTip(), QString("Current Status"));
    QCOMPARE(p.main->focusWidget(), p.main->findChild<QWidget*>("Exit_Btn"));
}

// Qt Test runs this function first and then calls noTaglineFileSelected() once for each row. The
// column names and types here must match the QFETCH lines there.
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
    // A default from the settings file stops counting as the selection once the Open dialog is
    // cancelled. Sort must then refuse, although tags.tag is configured and exists.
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
    // No file result is queued, so the Open dialog behaves as cancelled.
    if (openAndCancel) {
        p.click("Open_Btn");
    }
    // The temporary byte array from toLatin1() lives until the end of this statement, so the
    // pointer stays valid for the whole click.
    p.click(button.toLatin1().constData());
    QCOMPARE(p.dialogs.texts(), QStringList{box});
    QVERIFY(p.main->isEnabled());
    // The lines are stored out of order on purpose: a sort that ran in spite of the box would turn
    // them into a, b and be noticed here.
    QCOMPARE(ReadBytes(p.path("tags.tag")), std::string("b\r\na\r\n"));
    QCOMPARE(p.main->panelText(1), QString("Idle"));
}

void MainWindowTest::openThenCancelKeepsTheFirstChoice() {
    ProgramFixture p;
    WriteBytes(p.path("tags.bak"), "");
    WriteBytes(p.path("first.tag"), "z\r\ny\r\n");
    p.writeIni("", p.path("tags.bak"));
    p.start();
    // One result is queued for two clicks. The first Open takes it and the second finds the queue
    // empty, which cancels it.
    p.dialogs.fileResults.push_back({{QString::fromStdString(p.path("first.tag"))}, 0});
    p.click("Open_Btn");
    p.click("Open_Btn");  // cancelled
    // The second dialog must start from the file chosen in the first one.
    QCOMPARE(p.dialogs.fileRequests[1].fileName, QString::fromStdString(p.path("first.tag")));
    QCOMPARE(p.dialogs.fileRequests[0].title, QString("Open Tagline File"));
    // Sorting shows which file is in force after the cancel. The settings name no tagline file, so
    // z, y can only become y, z if the first choice still stands. A cancel drops a configured
    // default but not a file chosen through Open.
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
    // These are the entries highlighted in turn while the dialog is up. The test creates neither
    // file, as the panel only follows the names.
    p.dialogs.selectionWalk = {"/x/Other.tag", "/x/Last.tag"};
    p.click("Open_Btn");  // cancelled: panel 0 keeps the last selection
    QCOMPARE(p.main->panelText(0), QString("/X/LAST.TAG"));
    // The panel text and the selection are separate: panel 0 shows a name while nothing is
    // selected. Code that needs a tagline file must not take the panel as proof of one.
    QVERIFY(!p.main->tagFileSelected());
}

void MainWindowTest::exitAsksFirst() {
    ProgramFixture p;
    WriteBytes(p.path("tags.bak"), "");
    p.writeIni("", p.path("tags.bak"));
    p.start();
    // The answers are set anew before each click, because each click brings up its own question.
    // Only Yes may request the quit; No and a box closed without an answer both leave the program
    // running.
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
    // close() returns true only when the window accepts the event. The question belongs to the
    // Exit button, so this way out must request the quit without showing a box.
    QVERIFY(p.main->close());
    QVERIFY(p.main->quitRequested());
    QVERIFY(p.dialogs.boxes.empty());
}

void MainWindowTest::sortSortsAndKeepsBackup() {
    ProgramFixture p;
    // The s suffix builds the string from the literal's full length. Without it the text would
    // stop at the \0 and the part after it would never reach the file. The lines read are beta,
    // Alpha, gamma, an empty one and delta with its Ctrl-Z, ended by CR LF, LF, CR, CR and the
    // NUL.
    const std::string original = "beta\r\nAlpha\ngamma\r\rdelta\x1a\0after"s;
    WriteBytes(p.path("tags.tag"), original);
    WriteBytes(p.path("tags.bak"), "old backup");
    p.writeIni(p.path("tags.tag"), p.path("tags.bak"));
    p.start();
    p.click("Sort_Btn");
    QVERIFY(p.dialogs.boxes.empty());
    // A NUL ends the text; Ctrl-Z is ordinary; the lone CR ended an empty line.
    QCOMPARE(ReadBytes(p.path("tags.tag")),
             std::string("\r\nAlpha\r\nbeta\r\ndelta\x1a\r\ngamma\r\n"));
    // The backup holds the exact old bytes, including the mixed line ends and the text behind the
    // NUL that the sorted file no longer has. "old backup" is replaced, not added to.
    QCOMPARE(ReadBytes(p.path("tags.bak")), original);
    QCOMPARE(p.main->panelText(1), QString("Idle"));
    QVERIFY(!p.sortWindow->isVisible());
    // overrideCursor() is null only when the cursor stack is empty, so this proves that each wait
    // cursor set during the sort was also taken off.
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

// The backup has mode 0444. POSIX would still let a file without write permission be removed from
// a writable folder, so the refusal has to come from the program looking at the file itself. The
// sort must stop there, with both files unchanged.
void MainWindowTest::sortReportsUndeletableBackup() {
    ProgramFixture p;
    WriteBytes(p.path("tags.tag"), "b\r\na\r\n");
    WriteBytes(p.path("tags.bak"), "old");
    ::chmod(p.path("tags.bak").c_str(), 0444);
    p.writeIni(p.path("tags.tag"), p.path("tags.bak"));
    p.start();
    p.click("Sort_Btn");
    QCOMPARE(p.dialogs.texts(), QStringList{"Error Erasing Old Backup File!"});
    QCOMPARE(ReadBytes(p.path("tags.tag")), std::string("b\r\na\r\n"));
    QCOMPARE(ReadBytes(p.path("tags.bak")), std::string("old"));
    QCOMPARE(p.main->panelText(1), QString("Idle"));
    QVERIFY(!p.sortWindow->isVisible());
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

void MainWindowTest::sortReportsMissingBackupFolder() {
    ProgramFixture p;
    WriteBytes(p.path("tags.tag"), "b\r\na\r\n");
    // The folder "nowhere" is never made, so the backup can be created neither at start-up nor by
    // the sort. The sort must give up before it changes the tagline file.
    p.writeIni(p.path("tags.tag"), p.path("nowhere/tags.bak"));
    p.start();
    p.dialogs.boxes.clear();  // the start-up warning about the backup file
    p.click("Sort_Btn");
    QCOMPARE(p.dialogs.texts(), QStringList{"Error Creating Backup File!"});
    QCOMPARE(ReadBytes(p.path("tags.tag")), std::string("b\r\na\r\n"));
    QCOMPARE(p.main->panelText(1), QString("Idle"));
}

void MainWindowTest::sortRefusesBackupThatIsTheTaglineFile() {
    ProgramFixture p;
    WriteBytes(p.path("tags.tag"), "b\r\na\r\n");
    ::symlink(p.path("tags.tag").c_str(), p.path("link.bak").c_str());
    // The first path is the tagline file itself and the second is a symbolic link to it. Comparing
    // the two names would catch only the first, so the check has to find out which file a path
    // leads to.
    for (const std::string& backup : {p.path("tags.tag"), p.path("link.bak")}) {
        p.writeIni(p.path("tags.tag"), backup);
        // Cleared before start(), not after it, so that a box from start-up would show up in the
        // comparison as well. The same fixture is started again for the second path.
        p.dialogs.boxes.clear();
        p.start();
        p.click("Sort_Btn");
        QCOMPARE(p.dialogs.texts(),
                 QStringList{"Backup File Is The Tagline File!  Unable To Sort."});
        QCOMPARE(ReadBytes(p.path("tags.tag")), std::string("b\r\na\r\n"));
        QCOMPARE(p.main->panelText(1), QString("Idle"));
    }
}

void MainWindowTest::sortOfMissingFileShowsErrorAndRecovers() {
    ProgramFixture p;
    // The content "keep" shows at the end that a tagline file that cannot be opened is noticed
    // before the old backup is touched.
    WriteBytes(p.path("tags.bak"), "keep");
    p.writeIni(p.path("gone.tag"), p.path("tags.bak"));
    p.start();
    // Start-up has already reported the tagline file as not found; that box is dropped so that
    // only the sort's own box is counted.
    p.dialogs.boxes.clear();
    p.click("Sort_Btn");
    // The count is checked first, as a failed QCOMPARE leaves the test before boxes[0] is read
    // from an empty list.
    QCOMPARE(p.dialogs.boxes.size(), size_t(1));
    QVERIFY(p.dialogs.boxes[0].errorBox);
    QCOMPARE(p.dialogs.boxes[0].caption, QString("Quipmill for Windows"));
    QCOMPARE(p.dialogs.boxes[0].text,
             "Cannot open file " + QString::fromStdString(p.path("gone.tag")) + ".");
    QCOMPARE(ReadBytes(p.path("tags.bak")), std::string("keep"));
    // The working state is back before the box shows.
    QCOMPARE(p.main->panelText(1), QString("Idle"));
    QVERIFY(!p.sortWindow->isVisible());
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

// The read-only backup is only a means to make a box appear in the middle of a sort, so that the
// working state can be looked at while the sort is held up.
void MainWindowTest::sortShowsProgressWhileBoxIsUp() {
    ProgramFixture p;
    WriteBytes(p.path("tags.tag"), "b\r\na\r\n");
    WriteBytes(p.path("tags.bak"), "old");
    ::chmod(p.path("tags.bak").c_str(), 0444);
    p.writeIni(p.path("tags.tag"), p.path("tags.bak"));
    p.start();
    QString panel;
    QString step;
    // Runs while the box is showing. The texts have to be copied out here, because by the time
    // click() returns the panel is back to "Idle" and the sort window is hidden.
    p.dialogs.whileBoxIsUp = [&] {
        panel = p.main->panelText(1);
        step = p.sortWindow->stepText();
    };
    p.click("Sort_Btn");
    QCOMPARE(panel, QString("Sorting..."));
    // The step still reads "Loading..." when the backup is refused, so the sort deals with the old
    // backup before it announces a later step.
    QCOMPARE(step, QString("Loading..."));
    QVERIFY(p.dialogs.boxes[0].visibleWindows.contains("Sort_Frm"));
    QCOMPARE(p.dialogs.boxes[0].cursorUnderBox, Qt::WaitCursor);
}

namespace {

// Passes the sort's steps on to its window, and lets a test act at one of them.
class StepHook : public quip::SortProgress {
public:
    // Keeps a reference to the window and does not own it, so the window must outlive the hook.
    StepHook(quip::SortProgress& window, std::function<void(std::string_view)> hook)
        : m_window(window), m_hook(std::move(hook)) {}
    void showProgress() override { m_window.showProgress(); }
    // The window gets the text first and the hook runs second, before control returns to the sort.
    // What the hook changes is therefore in force for the work of the step just announced.
    void setStep(std::string_view text) override {
        m_window.setStep(text);
        m_hook(text);
    }
    void hideProgress() override { m_window.hideProgress(); }

private:
    quip::SortProgress& m_window;
    std::function<void(std::string_view)> m_hook;
};

}  // namespace

// A limit on file size makes a write fail part-way without a full disk. Going past RLIMIT_FSIZE
// raises SIGXFSZ, which by default ends the process; with the signal ignored, the write returns an
// error that the sort can report.
void MainWindowTest::sortPutsTheFileBackWhenTheWriteFails() {
    ProgramFixture p;
    std::string original;
    for (int i = 0; i < 5000; ++i) {
        original += "line " + std::to_string(5000 - i) + "\r\n";
    }
    WriteBytes(p.path("tags.tag"), original);
    WriteBytes(p.path("tags.bak"), "");
    p.writeIni(p.path("tags.tag"), p.path("tags.bak"));
    // While the sorted file is written, no file may grow past 4 KB: the write fails part-way.
    struct rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, SIG_IGN);
    // Declared outside the lambda because windows.sort receives a plain pointer to the hook, which
    // must stay alive until the click is over.
    std::unique_ptr<StepHook> hook;
    // Has to be set before start(), so that the program is given the hook in place of the real
    // sort window, which the hook wraps.
    p.attach = [&](quip::ToolWindows& windows) {
        hook = std::make_unique<StepHook>(*windows.sort, [](std::string_view step) {
            if (step == "Writing...") {
                // Only the soft limit is lowered, and only at this step, so the earlier steps run
                // under the old one. The hard limit stays unlimited, since a process without
                // privileges could not raise it again.
                struct rlimit small {
                    4096, RLIM_INFINITY
                };
                ::setrlimit(RLIMIT_FSIZE, &small);
            }
        });
        windows.sort = hook.get();
    };
    p.start();
    p.click("Sort_Btn");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // The old limit is already restored at this point. A failed QCOMPARE returns at once, and a
    // limit still in force would then make later tests fail as well.
    QCOMPARE(p.dialogs.texts(), QStringList{"Stream write error."});
    QCOMPARE(ReadBytes(p.path("tags.tag")), original);
    QCOMPARE(p.main->panelText(1), QString("Idle"));
    QVERIFY(!p.sortWindow->isVisible());
}

void MainWindowTest::operationsWaitForAnotherProgramsOperation() {
    ProgramFixture p;
    WriteBytes(p.path("tags.tag"), "b\r\na\r\n");
    WriteBytes(p.path("tags.bak"), "old");
    p.writeIni(p.path("tags.tag"), p.path("tags.bak"));
    p.start();
    {
        // Another program's sort or de-dupe holds the folder.
        quip::FolderLock other;
        // Takes the lock on the folder that holds the tagline file. It lasts until the closing
        // brace, where the lock object is destroyed. The casts give QCOMPARE two values of the
        // same type.
        QCOMPARE(other.acquire(p.dir.path()), int(quip::kOk));
        p.click("Sort_Btn");
        p.click("Dupe_Btn");
    }
    // Each click is refused with a box of its own. The extra parentheses keep the comma inside the
    // braces from splitting the macro's arguments.
    QCOMPARE(p.dialogs.texts(), (QStringList{"I/O error 32.", "I/O error 32."}));
    QCOMPARE(ReadBytes(p.path("tags.tag")), std::string("b\r\na\r\n"));
    QCOMPARE(ReadBytes(p.path("tags.bak")), std::string("old"));
    // With the lock gone, the same button works without a restart, so a refusal leaves nothing
    // behind that blocks the next attempt.
    p.click("Sort_Btn");
    QCOMPARE(ReadBytes(p.path("tags.tag")), std::string("a\r\nb\r\n"));
}

void MainWindowTest::sortThatCannotCreateItsFileNamesTheTaglineFile() {
    ProgramFixture p;
    // A disk with no file left to make: the backup, a second name of the
    // tagline file, needs none, the sorted file does.
    SmallDisk disk(p.path("disk"), "64k,nr_inodes=3");
    if (!disk.mounted()) {
        QSKIP("mounting a small tmpfs needs root");
    }
    const std::string tag = p.path("disk/tags.tag");
    WriteBytes(tag, "b\r\na\r\n");
    // This uses up the last of the three inodes: the disk's root folder has one and tags.tag
    // another. There is still room for bytes in the 64 KB, so it is creating a file that fails and
    // not writing to it.
    WriteBytes(p.path("disk/tags.bak"), "");
    p.writeIni(tag, p.path("disk/tags.bak"));
    p.start();
    p.click("Sort_Btn");
    QCOMPARE(p.dialogs.texts(),
             QStringList{"Cannot create file " + QString::fromStdString(tag) + "."});
    QCOMPARE(ReadBytes(tag), std::string("b\r\na\r\n"));
    // The backup already holds the old lines when the sorted file cannot be created, which shows
    // that the backup is made first.
    QCOMPARE(ReadBytes(p.path("disk/tags.bak")), std::string("b\r\na\r\n"));
}

void MainWindowTest::stoppedSettingsWriteLeavesNothingBehind() {
    ProgramFixture p;
    WriteBytes(p.path("tags.tag"), "a\r\n");
    // The backup file does not exist, so start-up also warns and creates it. That box plays no
    // part here and is not checked.
    p.writeIni(p.path("tags.tag"), p.path("tags.bak"));
    // The new settings file of a write that was stopped, and a file of the user's.
    WriteBytes(p.path(".QUIPMILL.INI.quipmill-AbC123.tmp"), "[Backup]\r\n");
    WriteBytes(p.path(".QUIPMILL.INI.quipmill-notes"), "mine");
    p.start();
    // Start-up must remove the leftover but keep the user's file. Both names begin with
    // ".QUIPMILL.INI.quipmill-", so matching that beginning alone would delete the notes too.
    QVERIFY(!PathExists(p.path(".QUIPMILL.INI.quipmill-AbC123.tmp")));
    QCOMPARE(ReadBytes(p.path(".QUIPMILL.INI.quipmill-notes")), std::string("mine"));
}

// Supplies main() with the application object that widgets need. The .moc file is included after
// it because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
