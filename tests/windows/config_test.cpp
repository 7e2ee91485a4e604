// SPDX-License-Identifier: GPL-3.0-or-later
// The Configure button and its dialog: the boxes filled from the settings,
// Save writing QUIPMILL.INI key by key, Cancel writing nothing, and the main
// window taking the settings on its return.

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "core/profile.h"
#include "core/settings_file.h"
#include "program_fixture.h"
#include "quipmill_version.h"
#include "windows/config_window.h"

namespace {

// The constructor does the whole set-up in a fixed order: the files on disk, the settings file
// naming them, the attach hook, then start(). A test can use the windows as soon as its Program
// exists.
class Program : public ProgramFixture {
public:
    // Owned here, while the tool windows table gets a plain pointer. It holds a reference to the
    // main window, and as a member of the derived class it is destroyed before the members of
    // ProgramFixture.
    std::unique_ptr<quip::TConfig_Frm> config;

    // Mixed-case names: file names here keep their case.
    explicit Program(const std::string& preferences = "", bool withTagFile = true)
        : Program(Names{withTagFile ? "My Tags.Tag" : "", "Tags.Bak", "Out.Txt"}, preferences) {}

    // The names of the files in the settings, as bytes ("" for no tagline file).
    struct Names {
        // Kept as bytes and not as QString, so that a name that is not valid UTF-8 reaches the
        // disk and the settings file unchanged.
        std::string tag, backup, dump;
    };
    Program(const Names& names, const std::string& preferences) {
        // The backup file has to be there before the start: the main window reports a missing one
        // in a box and creates it, and that box would upset the tests that compare the list of
        // boxes.
        WriteBytes(path(names.backup), "");
        // Without a tagline name no file is made, and the TagFile key below is written with
        // nothing after its equals sign. Writing to path("") would aim at no file name at all.
        if (!names.tag.empty()) {
            WriteBytes(path(names.tag), "");
        }
        // [Preferences] comes last, so the caller's text lands in that section without a header of
        // its own: "Split=False\r\n" becomes a key of [Preferences]. The text needs its own line
        // ends. The dump file is named here but not created.
        WriteBytes(path("QUIPMILL.INI"),
                   "[Defaults]\r\nTagFile=" + (names.tag.empty() ? "" : path(names.tag)) +
                       "\r\nDumpFile=" + path(names.dump) + "\r\n[Backup]\r\nBackupFile=" +
                       path(names.backup) + "\r\n[Preferences]\r\n" + preferences);
        // The dialog needs *main when it is built, so it is made in this hook, which has to be set
        // before start().
        attach = [this](quip::ToolWindows& windows) {
            config = std::make_unique<quip::TConfig_Frm>(*main);
            windows.config = config.get();
        };
        start();
    }

    // The name must be the object name of a line edit in the dialog. For another name or type
    // findChild gives null, and the callers use the result unchecked.
    QLineEdit* box(const char* name) const { return config->findChild<QLineEdit*>(name); }
    QCheckBox* check(const char* name) const { return config->findChild<QCheckBox*>(name); }
    // The click goes through the button's own event handling, so what the button sets off, message
    // boxes included, has run when this returns.
    void press(const char* button) {
        QTest::mouseClick(config->findChild<QPushButton*>(button), Qt::LeftButton);
    }
    void type(const char* name, const std::string& text) {
        box(name)->setText(QString::fromStdString(text));
    }
    // A click toggles, so a box that is already clear is left alone: clicking it would tick it.
    // Afterwards the box is clear in both cases.
    void untick(const char* name) {
        if (check(name)->isChecked()) {
            // On the tick box itself: Qt takes no click beyond the caption.
            QTest::mouseClick(check(name), Qt::LeftButton, {},
                              QPoint(6, check(name)->height() / 2));
        }
    }

    // The whole file byte for byte. Comparing it before and after an action shows a changed line
    // end or a moved key as well as a changed value.
    std::string ini() const { return ReadBytes(path("QUIPMILL.INI")); }
    // Reads through a new ProfileFile on each call, so a value looked up before a Save is not
    // carried over to a check after it.
    std::string key(const char* section, const char* name) const {
        return quip::ProfileFile(path("QUIPMILL.INI")).read(section, name);
    }
    // Decodes as UTF-8, so it suits names that are valid UTF-8. Those with Latin-1 bytes would
    // lose them here and are compared as bytes through key() instead.
    QString shown(const std::string& text) const { return QString::fromStdString(text); }

    // Each of the two checks looks at both windows. While Save hands over, both windows can be
    // visible at once, and then neither check holds.
    bool configUp() const { return config->isVisible() && !main->isVisible(); }
    bool mainBack() const { return !config->isVisible() && main->isVisible(); }
};

}  // namespace

// QTest runs the private slots as tests. A slot ending in _data supplies rows to the slot of the
// same name, which then runs once per row. Each test makes its own Program, so no settings or
// windows carry over from one to the next.
class ConfigTest : public QObject {
    Q_OBJECT

private slots:
    void showsTheSettingsInTheirOwnCase();
    void tabOrderAndLineBox();
    void blankBackupBoxSavesNothing_data();
    void blankBackupBoxSavesNothing();
    void lineBreakSavesNothing_data();
    void lineBreakSavesNothing();
    void untouchedBytesAreSavedAsTheyWere();
    void lineBox_data();
    void lineBox();
    void badLineBoxLeavesTheFirstFourKeysWritten();
    void clearedChecksTurnTheOptionsOff();
    void openThenSaveMakesTheDefault();
    void mainWindowComesBackBeforeTheDialogGoes();
    void cancellingWritesNothing_data();
    void cancellingWritesNothing();
    void readOnlySettingsFileIsReported();
};

void ConfigTest::showsTheSettingsInTheirOwnCase() {
    Program p("Editor=My Editor\r\nSplit=False\r\n");
    p.click("Conf_Btn");
    QVERIFY(p.configUp());
    QCOMPARE(p.config->windowTitle(), QString("Quipmill v") + quip::kVersion + " Configuration");
    // The comparison minds case. The main window's status panel shows names in capitals, so a box
    // filled from that text would fail here.
    QCOMPARE(p.box("Tag_Edt")->text(), p.shown(p.path("My Tags.Tag")));
    QCOMPARE(p.box("Back_Edt")->text(), p.shown(p.path("Tags.Bak")));
    QCOMPARE(p.box("Dump_Edt")->text(), p.shown(p.path("Out.Txt")));
    QCOMPARE(p.box("Edit_Edt")->text(), QString("My Editor"));
    QCOMPARE(p.box("Line_Edt")->text(), QString("100"));  // no SplitLines stored
    QVERIFY(!p.check("Split_Chk")->isChecked());
    // PellixMarkers is not stored, so this tick is the default, while the clear Split box above
    // comes from the stored False.
    QVERIFY(p.check("Pellix_Chk")->isChecked());
}

void ConfigTest::tabOrderAndLineBox() {
    Program p;
    p.click("Conf_Btn");
    QStringList order;
    // The focus chain is a ring. The walk starts at the first box and ends on coming back to it,
    // hence a do loop: the start is also the end condition.
    QWidget* w = p.box("Tag_Edt");
    do {
        // The chain also holds widgets that Tab passes over, such as labels, so these are filtered
        // out before the order is compared.
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled()) {
            order << w->objectName();
        }
        w = w->nextInFocusChain();
    } while (w != p.box("Tag_Edt"));
    QCOMPARE(order, (QStringList{"Tag_Edt", "Back_Edt", "Dump_Edt", "Edit_Edt", "Save_Btn",
                                 "Canc_Btn", "Split_Chk", "Line_Edt", "Pellix_Chk"}));
    // Clearing Split must leave the number box usable, so that a line count can be edited and
    // saved while splitting is off.
    p.untick("Split_Chk");
    QVERIFY(p.box("Line_Edt")->isEnabled());
}

void ConfigTest::blankBackupBoxSavesNothing_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("one blank") << " ";
    QTest::newRow("blanks") << "   ";
    QTest::newRow("tab") << "\t";
    QTest::newRow("blanks and tabs") << " \t  \t";
}

// An empty box names no backup file, and neither do blanks alone.
void ConfigTest::blankBackupBoxSavesNothing() {
    QFETCH(QString, text);
    Program p;
    const std::string before = p.ini();
    p.click("Conf_Btn");
    p.box("Back_Edt")->setText(text);
    // A valid change in another box: if Save wrote the tagline key before checking the backup box,
    // the file would differ from the bytes kept above.
    p.type("Tag_Edt", p.path("New.tag"));
    p.press("Save_Btn");
    QCOMPARE(p.dialogs.texts(), QStringList{"No Backup File Specified!  Unable To Save Settings."});
    QCOMPARE(p.dialogs.boxes[0].caption, QString("Error"));
    QCOMPARE(p.ini(), before);
    // The dialog stays up after the refusal, so the user can fill in the box and press Save again.
    QVERIFY(p.configUp());
}

void ConfigTest::lineBreakSavesNothing_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // The rows spread LF, CR and CR LF over the four text boxes, with the break in the middle, at
    // the end and at the start. A check for one kind of break, or for one position, would let some
    // row through.
    QTest::newRow("tagline file, LF")
        << "Tag_Edt"
        << "/tmp/a\nb.tag"
        << "Default Tagline File Holds A Line Break!  Unable To Save Settings.";
    QTest::newRow("backup file, CR") << "Back_Edt"
                                     << "/tmp/a\rb.bak"
                                     << "Backup File Holds A Line Break!  Unable To Save Settings.";
    QTest::newRow("dump file, CR LF at the end")
        << "Dump_Edt"
        << "/tmp/out.txt\r\n"
        << "Default Dump File Holds A Line Break!  Unable To Save Settings.";
    QTest::newRow("editor, LF first")
        << "Edit_Edt"
        << "\nvi"
        << "External Editor Holds A Line Break!  Unable To Save Settings.";
}

// A value is one line of the settings file: a box holding a line break is
// named, and no key at all is written (not even the boxes before it).
void ConfigTest::lineBreakSavesNothing() {
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(QString, message);
    Program p;
    const std::string before = p.ini();
    p.click("Conf_Btn");
    // Typed first, so that the rows for the other boxes have a good value waiting in the first
    // one. In the tagline row the next line replaces it.
    p.type("Tag_Edt", p.path("New.tag"));
    p.box(box.toLatin1().constData())->setText(text);
    // Makes sure that the line edit kept the break. Had it dropped or replaced it, Save would have
    // nothing to refuse and the test would prove nothing.
    QCOMPARE(p.box(box.toLatin1().constData())->text(), text);
    p.press("Save_Btn");
    QCOMPARE(p.dialogs.texts(), QStringList{message});
    QCOMPARE(p.dialogs.boxes[0].caption, QString("Error"));
    QCOMPARE(p.ini(), before);
    QVERIFY(p.configUp());
    QCOMPARE(p.box(box.toLatin1().constData())->text(), text);
}

// Names in Latin-1 are no valid UTF-8: the boxes show them as best they
// can, and Save writes back the very bytes of every box left as it was.
void ConfigTest::untouchedBytesAreSavedAsTheyWere() {
    // \xe9 is e with an acute accent in Latin-1, but in UTF-8 it opens a three-byte sequence,
    // which the letters after it do not continue. The editor name is split into two literals
    // because the d of "diteur" is a hexadecimal digit and would be read as part of the escape.
    Program p({"caf\xe9.tag", "sauvegard\xe9.bak", "r\xe9sultat.txt"},
              "Editor=\xe9"
              "diteur\r\n");
    p.click("Conf_Btn");
    // Just the plain end of the name is compared, as the test leaves open how the undecodable byte
    // is shown.
    QVERIFY(p.box("Tag_Edt")->text().endsWith(".tag"));
    QVERIFY(!p.box("Edit_Edt")->text().isEmpty());
    p.press("Save_Btn");
    QVERIFY(p.dialogs.boxes.empty());
    QVERIFY(p.mainBack());
    // These bytes could not be had back from the text in the boxes, where the stray byte was lost
    // in decoding. Save has to go back to the bytes the box was filled from.
    QCOMPARE(p.key("Defaults", "TagFile"), p.path("caf\xe9.tag"));
    QCOMPARE(p.key("Backup", "BackupFile"), p.path("sauvegard\xe9.bak"));
    QCOMPARE(p.key("Defaults", "DumpFile"), p.path("r\xe9sultat.txt"));
    QCOMPARE(p.key("Preferences", "Editor"), std::string("\xe9"
                                                         "diteur"));
    QCOMPARE(p.main->currentTagFile(), p.path("caf\xe9.tag"));

    // A box the user changed is saved as typed; the others keep their bytes.
    p.click("Conf_Btn");
    // The second opening starts from what the first Save wrote. One changed box must not make Save
    // rebuild the others from their shown text.
    p.type("Dump_Edt", p.path("new out.txt"));
    p.press("Save_Btn");
    QVERIFY(p.dialogs.boxes.empty());
    QCOMPARE(p.key("Defaults", "DumpFile"), p.path("new out.txt"));
    QCOMPARE(p.key("Defaults", "TagFile"), p.path("caf\xe9.tag"));
    QCOMPARE(p.key("Backup", "BackupFile"), p.path("sauvegard\xe9.bak"));
}

// The saved column holds the number as written back and not as typed: "+007" is stored as 7. A
// leading blank is accepted and a trailing one refused.
void ConfigTest::lineBox_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("saved");  // empty: the conversion error
    QTest::newRow("leading blank") << " 25"
                                   << "25";
    // The dollar sign marks a hexadecimal number: 1 * 16 + 9 = 25. The same digits in the 0x form
    // are expected to fail.
    QTest::newRow("hexadecimal") << "$19"
                                 << "25";
    // The conversion is the sole hurdle for a number here: a count below zero is stored as it
    // stands.
    QTest::newRow("negative") << "-5"
                              << "-5";
    QTest::newRow("plus sign") << "+007"
                               << "7";
    QTest::newRow("trailing blank") << "25 "
                                    << "";
    QTest::newRow("0x form") << "0x19"
                             << "";
    QTest::newRow("empty") << ""
                           << "";
}

void ConfigTest::lineBox() {
    QFETCH(QString, text);
    QFETCH(QString, saved);
    // The stored 9 is none of the values the rows expect, so both a new value and an untouched one
    // can be told apart.
    Program p("SplitLines=9\r\n");
    p.click("Conf_Btn");
    p.box("Line_Edt")->setText(text);
    p.press("Save_Btn");
    // An empty string can stand for the error, as an accepted number has at least one digit.
    if (saved.isEmpty()) {
        QCOMPARE(p.dialogs.texts(), QStringList{"'" + text + "' is not a valid integer value."});
        // Conversion failures come through the standard error box, unlike the refused text boxes,
        // whose message carries the caption "Error".
        QVERIFY(p.dialogs.boxes[0].errorBox);
        QCOMPARE(p.key("Preferences", "SplitLines"), std::string("9"));
        QVERIFY(p.configUp());
    } else {
        QVERIFY(p.dialogs.boxes.empty());
        QCOMPARE(QString::fromStdString(p.key("Preferences", "SplitLines")), saved);
        // The main window reads the settings again on its return, so the value in memory must
        // agree with the file: for "$19" both give 25.
        QCOMPARE(p.main->settings().splitLineCount, saved.toInt());
        QVERIFY(p.mainBack());
    }
}

void ConfigTest::badLineBoxLeavesTheFirstFourKeysWritten() {
    // The three keys are stored outright, so that "left unchanged" can be read from the file. The
    // entries typed below differ from them in the number and in both ticks.
    Program p("SplitLines=9\r\nSplit=True\r\nPellixMarkers=True\r\n");
    p.click("Conf_Btn");
    p.type("Tag_Edt", p.path("New Tags.tag"));
    p.type("Back_Edt", p.path("New.Bak"));
    p.type("Dump_Edt", p.path("New Out.txt"));
    p.type("Edit_Edt", "Other Editor");
    p.type("Line_Edt", "abc");
    p.untick("Split_Chk");
    p.untick("Pellix_Chk");
    p.press("Save_Btn");
    QCOMPARE(p.dialogs.texts(), QStringList{"'abc' is not a valid integer value."});
    // Save writes the four text keys first and converts the number next. The failed conversion
    // stops it there, so SplitLines, Split and PellixMarkers keep their old values.
    QCOMPARE(p.key("Defaults", "TagFile"), p.path("New Tags.tag"));
    QCOMPARE(p.key("Backup", "BackupFile"), p.path("New.Bak"));
    QCOMPARE(p.key("Defaults", "DumpFile"), p.path("New Out.txt"));
    QCOMPARE(p.key("Preferences", "Editor"), std::string("Other Editor"));
    QCOMPARE(p.key("Preferences", "SplitLines"), std::string("9"));
    QCOMPARE(p.key("Preferences", "Split"), std::string("True"));
    QCOMPARE(p.key("Preferences", "PellixMarkers"), std::string("True"));
    // The user's entries stay, and the settings in memory wait for the return.
    QVERIFY(p.configUp());
    QCOMPARE(p.box("Line_Edt")->text(), QString("abc"));
    // The Editor key was just written, yet the memory still has the default: the settings are read
    // when the main window returns, and it has not returned.
    QCOMPARE(p.main->settings().editorName, std::string(quip::kDefaultEditor));
    QCOMPARE(p.main->settings().dumpFileName, p.path("Out.Txt"));
}

void ConfigTest::clearedChecksTurnTheOptionsOff() {
    Program p;
    p.click("Conf_Btn");
    p.untick("Split_Chk");
    p.untick("Pellix_Chk");
    p.press("Save_Btn");
    // No preferences were stored at the start, so both False values come from this Save.
    QCOMPARE(p.key("Preferences", "Split"), std::string("False"));
    QCOMPARE(p.key("Preferences", "PellixMarkers"), std::string("False"));
    QVERIFY(p.mainBack());
    QVERIFY(!p.main->settings().splitOn);
    QVERIFY(!p.main->settings().markersOn);
}

void ConfigTest::openThenSaveMakesTheDefault() {
    // No default tagline file, so the name in the box further down can come just from the file
    // opened in this run.
    Program p("", false);
    const std::string chosen = p.path("Chosen Tags.Tag");
    // Queues the answer the file dialog will give. It has to be in place before the click, which
    // opens that dialog at once.
    p.dialogs.fileResults.push_back({{QString::fromStdString(chosen)}, 0});
    p.click("Open_Btn");
    p.click("Conf_Btn");
    QCOMPARE(p.box("Tag_Edt")->text(), p.shown(chosen));
    p.press("Save_Btn");
    QCOMPARE(p.key("Defaults", "TagFile"), chosen);
    // The saved name is now the default, so the main window counts the opened file as such without
    // opening it again.
    QVERIFY(p.main->useDefaultTagFile());
    QCOMPARE(p.main->currentTagFile(), chosen);
}

void ConfigTest::mainWindowComesBackBeforeTheDialogGoes() {
    Program p;
    p.click("Conf_Btn");
    // A backup file that is not there yet: the main window's show handler says so.
    p.type("Back_Edt", p.path("Fresh.Bak"));
    p.press("Save_Btn");
    QCOMPARE(p.dialogs.texts(),
             QStringList{"Backup File Specified In QUIPMILL.INI Does Not Exist!  Creating..."});
    // The box records which windows were visible while it was up. Finding both shows that the main
    // window is shown before the dialog is hidden, so the program has a window on the screen
    // throughout.
    QVERIFY(p.dialogs.boxes[0].visibleWindows.contains("Main_Frm"));
    QVERIFY(p.dialogs.boxes[0].visibleWindows.contains("Config_Frm"));
    QVERIFY(PathExists(p.path("Fresh.Bak")));
    QVERIFY(p.mainBack());
}

void ConfigTest::cancellingWritesNothing_data() {
    QTest::addColumn<QString>("how");
    for (const char* how : {"Cancel", "Esc", "close box"}) {
        QTest::newRow(how) << QString(how);
    }
}

void ConfigTest::cancellingWritesNothing() {
    QFETCH(QString, how);
    Program p;
    const std::string before = p.ini();
    // Another file opened: the main window's show handler makes the default current again.
    p.dialogs.fileResults.push_back({{QString::fromStdString(p.path("Other.tag"))}, 0});
    p.click("Open_Btn");
    p.click("Conf_Btn");
    // The text boxes, the number and both ticks are altered, so a write of one of these keys on
    // the way out would change the file.
    for (const char* name : {"Tag_Edt", "Back_Edt", "Dump_Edt", "Edit_Edt"}) {
        p.type(name, p.path("changed"));
    }
    p.type("Line_Edt", "3");
    p.untick("Split_Chk");
    p.untick("Pellix_Chk");
    if (how == "Cancel") {
        p.press("Canc_Btn");
    } else if (how == "Esc") {
        QTest::keyClick(p.config.get(), Qt::Key_Escape);
    } else {
        // close() sends the window a close event, as the close box of its frame does. The three
        // ways out have to end in the same state.
        p.config->close();
    }
    QCOMPARE(p.ini(), before);
    QVERIFY(p.mainBack());
    QVERIFY(p.main->useDefaultTagFile());
    // The default file is current again and not Other.tag, although no settings were saved.
    QCOMPARE(p.main->currentTagFile(), p.path("My Tags.Tag"));
}

// File modes do not bind the superuser, so the write is refused just when the test runs as an
// ordinary user.
void ConfigTest::readOnlySettingsFileIsReported() {
    Program p;
    const std::string before = p.ini();
    ::chmod(p.path("QUIPMILL.INI").c_str(), 0444);
    p.click("Conf_Btn");
    p.type("Tag_Edt", p.path("New.tag"));
    p.press("Save_Btn");
    QCOMPARE(p.dialogs.texts(), QStringList{QString::fromStdString("Unable to write to " +
                                                                   p.path("QUIPMILL.INI") + ".")});
    QVERIFY(p.dialogs.boxes[0].errorBox);
    QCOMPARE(p.ini(), before);
    // A failed write is treated like a refused value: the dialog stays up with the entries in it.
    QVERIFY(p.configUp());
}

// Supplies main() with a QApplication and runs the slots. The moc file is included after it
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(ConfigTest)
#include "config_test.moc"
