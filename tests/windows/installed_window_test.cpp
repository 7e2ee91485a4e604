// SPDX-License-Identifier: GPL-3.0-or-later
// The windows of an installed program, which keeps its files in the user's
// folders, and of a program started with a file to work on.

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>

#include "core/paths.h"
#include "core/profile.h"
#include "core/settings_file.h"
#include "program_fixture.h"
#include "start/program_location.h"
#include "windows/config_window.h"

namespace {

namespace fs = std::filesystem;

// An install tree in the test's folder (its bin folder read-only, as in
// /usr/bin) and a home of the user's: the program's place as the entry finds it.
class Installed : public ProgramFixture {
public:
    quip::ProgramLocation location;

    Installed() {
        fs::create_directories(path("prefix/bin"));
        fs::create_directories(path("prefix/share/quipmill"));
        WriteBytes(path("prefix/share/quipmill/installed"), "");
        ::chmod(path("prefix/bin").c_str(), 0555);
        location = quip::LocateProgram(path("prefix/bin"), {path("home"), "", ""});
        programDir = location.programDir;
        installed = location;
    }

    std::string ini() const { return quip::JoinPath(location.programDir, "QUIPMILL.INI"); }
    std::string key(const char* section, const char* name) const {
        return quip::ProfileFile(ini()).read(section, name);
    }
    void configure(const char* box, const std::string& text) {
        configWindow->findChild<QLineEdit*>(box)->setText(QString::fromStdString(text));
    }
    void save() {
        QTest::mouseClick(configWindow->findChild<QPushButton*>("Save_Btn"), Qt::LeftButton);
    }
};

}  // namespace

class InstalledWindowTest : public QObject {
    Q_OBJECT

private slots:
    void firstStartWritesTheStarterSettingsAndSaysSoOnce();
    void starterThatCannotBeWrittenIsSaidAndTheStartStops();
    void aFileNamedFirstIsTheCurrentTaglineFile();
};

void InstalledWindowTest::firstStartWritesTheStarterSettingsAndSaysSoOnce() {
    Installed p;
    p.start();
    QCOMPARE(p.dialogs.boxes.size(), std::size_t(1));
    QCOMPARE(p.dialogs.boxes[0].kind, quip::MessageKind::Information);
    QCOMPARE(
        p.dialogs.boxes[0].text,
        QString::fromStdString("No QUIPMILL.INI Was Found, So A New One Was Written To " + p.ini() +
                               ".  Name Your Tagline File With The Configure Button."));
    QVERIFY(!p.main->quitRequested());
    QCOMPARE(p.key("Backup", "BackupFile"), p.path("home/.local/share/quipmill/quipmill.bak"));
    QVERIFY(PathExists(p.path("home/.local/share/quipmill/quipmill.bak")));

    // Configure names a tagline file; Save writes it to the user's settings
    // file, and the window comes back with it, saying nothing more.
    const std::string tags = p.path("home/tags.tag");
    WriteBytes(tags, "zebra\r\nApple\r\napple\r\n");
    p.click("Conf_Btn");
    p.configure("Tag_Edt", tags);
    p.save();
    QCOMPARE(p.key("Defaults", "TagFile"), tags);
    QCOMPARE(p.key("Preferences", "CodePage"), std::string("UTF-8"));
    QCOMPARE(p.dialogs.boxes.size(), std::size_t(1));
    QVERIFY(p.main->isVisible());

    // The de-dupe's temporary file goes to the settings' folder, never beside
    // the executable.
    p.click("Dupe_Btn");
    QCOMPARE(ReadBytes(tags), std::string("Apple\r\nzebra\r\n"));
    QCOMPARE(ReadBytes(p.path("home/.local/share/quipmill/quipmill.bak")),
             std::string("zebra\r\nApple\r\napple\r\n"));
    QVERIFY(fs::is_empty(p.path("prefix/bin")));
    QVERIFY(!PathExists(quip::JoinPath(p.location.programDir, "Quipmill.$$$")));
}

void InstalledWindowTest::starterThatCannotBeWrittenIsSaidAndTheStartStops() {
    Installed p;
    fs::create_directories(p.path("home/.config"));
    ::chmod(p.path("home/.config").c_str(), 0555);
    p.start();
    QCOMPARE(p.dialogs.texts(),
             (QStringList{QString::fromStdString("Unable to write to " + p.ini() + "."),
                          "No Backup File Specified In QUIPMILL.INI.  Unable To Continue!"}));
    QVERIFY(p.dialogs.boxes[0].errorBox);
    QVERIFY(p.main->quitRequested());
    QVERIFY(fs::is_empty(p.path("home/.config")));
}

void InstalledWindowTest::aFileNamedFirstIsTheCurrentTaglineFile() {
    const struct {
        const char* name;
        const char* parameter;  // a name in the test's folder, or as it stands
        bool opened;
    } cases[] = {{"an existing file", "other.tag", true},
                 {"a missing file", "missing.tag", false},
                 {"a folder", "folder", false},
                 {"a switch of no meaning", "/X", false}};
    for (const auto& c : cases) {
        ProgramFixture p;
        WriteBytes(p.path("default.tag"), "b\r\na\r\n");
        WriteBytes(p.path("other.tag"), "d\r\nc\r\n");
        WriteBytes(p.path("tags.bak"), "");
        fs::create_directory(p.path("folder"));
        p.writeIni(p.path("default.tag"), p.path("tags.bak"));
        const std::string parameter = c.parameter[0] == '/' ? c.parameter : p.path(c.parameter);
        p.start({QString::fromStdString(parameter)});
        QVERIFY2(p.dialogs.boxes.empty(), c.name);
        QVERIFY2(!p.main->quitRequested(), c.name);
        const std::string current = c.opened ? parameter : p.path("default.tag");
        QCOMPARE(p.main->currentTagFile(), current);
        QCOMPARE(p.main->panelText(0), QString::fromStdString(current).toUpper());
        // The operations work on it, as on a file chosen with Open.
        p.click("Sort_Btn");
        QCOMPARE(ReadBytes(p.path("other.tag")),
                 std::string(c.opened ? "c\r\nd\r\n" : "d\r\nc\r\n"));
        QCOMPARE(ReadBytes(p.path("default.tag")),
                 std::string(c.opened ? "b\r\na\r\n" : "a\r\nb\r\n"));
    }
}

QTEST_MAIN(InstalledWindowTest)
#include "installed_window_test.moc"
