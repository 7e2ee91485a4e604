// SPDX-License-Identifier: GPL-3.0-or-later
// The Edit button starts the editor of the settings on the current tagline file.

#include <QDir>
#include <QTest>

#include <sys/stat.h>

#include "program_fixture.h"

namespace {

// An editor that writes down how it was started: its argument count, its
// arguments and its working folder, one to a line.
std::string RecordingEditor(const std::string& record) {
    // The script prints its argument count, each argument and the resolved working folder, one to
    // a line, so a name split at its blanks shows up as a higher count. It writes to a ".part"
    // file and renames it at the end, so a test that waits for the record never reads a
    // half-written one. The record's path stands between single quotes in the script and so must
    // hold none itself.
    return "#!/bin/sh\n"
           "printf '%s\\n' \"$#\" \"$@\" \"$(pwd -P)\" > '" +
           record +
           ".part'\n"
           "mv '" +
           record + ".part' '" + record + "'\n";
}

}  // namespace

class EditButtonTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs a slot once for each row that the slot of the same name ending in "_data" adds,
    // so the two names must stay in step.
    void editorGetsTheFileAsOneArgument_data();
    void editorGetsTheFileAsOneArgument();
    void editorSettingTakesArguments_data();
    void editorSettingTakesArguments();
    void editorThatCannotStartIsReported();
    void noFileNoEditor();
};

void EditButtonTest::editorGetsTheFileAsOneArgument_data() {
    QTest::addColumn<bool>("opened");
    QTest::newRow("default tagline file") << false;
    QTest::newRow("file chosen with Open") << true;
}

void EditButtonTest::editorGetsTheFileAsOneArgument() {
    QFETCH(bool, opened);
    ProgramFixture p;
    WriteBytes(p.path("tags.bak"), "");
    WriteBytes(p.path("My Tags.Tag"), "a\r\n");
    WriteBytes(p.path("editor"), RecordingEditor(p.path("started")));
    ::chmod(p.path("editor").c_str(), 0755);
    p.writeIni(p.path("My Tags.Tag"), p.path("tags.bak"),
               "[Preferences]\r\nEditor=" + p.path("editor") + "\r\n");
    p.start();
    std::string file = p.path("My Tags.Tag");
    if (opened) {
        file = p.path("Other Tags.tag");  // need not exist
        p.dialogs.fileResults.push_back({{QString::fromStdString(file)}, 0});
        p.click("Open_Btn");
    }
    p.click("Edit_Btn");
    QVERIFY(p.dialogs.boxes.empty());
    // The editor runs as a process of its own, so the test polls for its record; the 60 seconds
    // are an upper limit, not a fixed wait.
    QTRY_VERIFY_WITH_TIMEOUT(PathExists(p.path("started")), 60000);
    // The script reports its folder with "pwd -P", which resolves links, so the expected folder is
    // made canonical too.
    const QString cwd = QDir(QDir::currentPath()).canonicalPath();
    // Both file names hold a blank: had "My Tags.Tag" been split, the count would be 2 and the
    // name would take two lines.
    QCOMPARE(QString::fromStdString(ReadBytes(p.path("started"))),
             "1\n" + QString::fromStdString(file) + "\n" + cwd + "\n");
    QCOMPARE(p.main->panelText(1), QString("Idle"));
    QVERIFY(p.main->takesInput());
}

// The words of the setting come first, the tagline file last; an existing
// program whose path holds blanks is one name.
void EditButtonTest::editorSettingTakesArguments_data() {
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("arguments");
    QTest::newRow("program with blanks") << "EDITOR"
                                         << "1\nFILE\n";
    // The quotes hold "My Editor" together and are dropped; two options and the file make the
    // count 3.
    QTest::newRow("quoted, with options") << "'EDITOR' --wait -f"
                                          << "3\n--wait\n-f\nFILE\n";
    // The empty word must arrive as an argument of its own, seen as an empty line in the record.
    // $HOME stays as written, because no shell expands the setting. With the file that makes 3.
    QTest::newRow("blanks escaped, an empty word") << "ESCAPED '' \"$HOME\""
                                                   << "3\n\n$HOME\nFILE\n";
}

void EditButtonTest::editorSettingTakesArguments() {
    QFETCH(QString, setting);
    QFETCH(QString, arguments);
    ProgramFixture p;
    const std::string editor = p.path("My Editor");
    WriteBytes(p.path("tags.bak"), "");
    WriteBytes(p.path("tags.tag"), "a\r\n");
    WriteBytes(editor, RecordingEditor(p.path("started")));
    ::chmod(editor.c_str(), 0755);
    QString escaped = QString::fromStdString(editor);
    escaped.replace(" ", "\\ ");
    // Both replacements work in place on the fetched copy of the row; a setting holds one
    // placeholder or the other.
    setting.replace("ESCAPED", escaped).replace("EDITOR", QString::fromStdString(editor));
    p.writeIni(p.path("tags.tag"), p.path("tags.bak"),
               "[Preferences]\r\nEditor=" + setting.toStdString() + "\r\n");
    p.start();
    p.click("Edit_Btn");
    QVERIFY(p.dialogs.boxes.empty());
    QTRY_VERIFY_WITH_TIMEOUT(PathExists(p.path("started")), 60000);
    const QString cwd = QDir(QDir::currentPath()).canonicalPath();
    QCOMPARE(QString::fromStdString(ReadBytes(p.path("started"))),
             arguments.replace("FILE", QString::fromStdString(p.path("tags.tag"))) + cwd + "\n");
}

void EditButtonTest::editorThatCannotStartIsReported() {
    ProgramFixture p;
    WriteBytes(p.path("tags.bak"), "");
    WriteBytes(p.path("tags.tag"), "");
    p.writeIni(p.path("tags.tag"), p.path("tags.bak"),
               "[Preferences]\r\nEditor=" + p.path("no such editor") + "\r\n");
    p.start();
    p.click("Edit_Btn");
    // Comparing the whole list also proves that no second box came up.
    QCOMPARE(p.dialogs.texts(), QStringList{"Unable To Start The External Editor!"});
    QCOMPARE(p.dialogs.boxes[0].caption, QString("Error"));
}

void EditButtonTest::noFileNoEditor() {
    ProgramFixture p;
    WriteBytes(p.path("tags.bak"), "");
    // No tagline file is set and the editor could not start either, so the single message shows
    // that the file is checked first.
    p.writeIni("", p.path("tags.bak"),
               "[Preferences]\r\nEditor=" + p.path("no such editor") + "\r\n");
    p.start();
    p.click("Edit_Btn");
    QCOMPARE(p.dialogs.texts(), QStringList{"No Tagline File Selected!"});
}

QTEST_MAIN(EditButtonTest)
#include "edit_button_test.moc"
