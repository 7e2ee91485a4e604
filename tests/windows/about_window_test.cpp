// SPDX-License-Identifier: GPL-3.0-or-later
// The About button and its box: what it shows, and every way of closing it
// gives the main window back.

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "core/osinfo.h"
#include "own_process.h"
#include "program_fixture.h"
#include "quipmill_version.h"
#include "windows/about_window.h"

namespace {

class Program : public ProgramFixture {
public:
    std::unique_ptr<quip::TAbout_Frm> about;

    Program() {
        WriteBytes(path("tags.bak"), "");
        writeIni("", path("tags.bak"));
        attach = [this](quip::ToolWindows& windows) {
            about = std::make_unique<quip::TAbout_Frm>(*main);
            windows.about = about.get();
        };
        start();
    }

    QString label(const char* name) const { return about->findChild<QLabel*>(name)->text(); }
};

}  // namespace

class AboutWindowTest : public QObject {
    Q_OBJECT

private slots:
    void showsVersionSystemAndMemory();
    void memoryIsGroupedByTheUsersSeparator();
    void closingGivesTheMainWindowBack_data();
    void closingGivesTheMainWindowBack();
};

void AboutWindowTest::showsVersionSystemAndMemory() {
    Program p;
    p.click("Abt_Btn");
    QVERIFY(p.about->isVisible());
    QVERIFY(!p.main->takesInput());
    QCOMPARE(p.about->windowTitle(), QString("About Quipmill"));
    QCOMPARE(p.label("Label1"), QString("v") + quip::kVersion);
    // The copyright line names the licence the program is released under.
    QCOMPARE(p.label("Label2"),
             QString("Copyright (c) 2026 Quipmill developers.  GNU GPL v3 or later."));
    QVERIFY2(p.label("OS").startsWith("Linux "), qPrintable(p.label("OS")));
    QCOMPARE(p.label("PhysMem"), QString::fromStdString(quip::KilobytesText(
                                     quip::TotalPhysicalMemory(), quip::UserThousandsSeparator())));
    // However long the value, it ends at the same place.
    const QLabel* memory = p.about->findChild<QLabel*>("PhysMem");
    QCOMPARE(memory->x() + memory->width(), 265);
    QVERIFY(memory->width() >= memory->sizeHint().width());
}

// The separator is the user's. The locale comes from the environment the
// test's process is started in (the case runs in a process of its own): Qt's
// threads read the environment, so no test changes it while it runs.
void AboutWindowTest::memoryIsGroupedByTheUsersSeparator() {
    if (qgetenv("LC_ALL") != "de_DE.UTF-8") {
        RunAloneInAProcessOfItsOwn({"LC_ALL=de_DE.UTF-8"});
        return;
    }
    Program p;
    p.click("Abt_Btn");
    QCOMPARE(p.label("PhysMem"),
             QString::fromStdString(quip::KilobytesText(quip::TotalPhysicalMemory(), ".")));
}

void AboutWindowTest::closingGivesTheMainWindowBack_data() {
    QTest::addColumn<QString>("how");
    for (const char* how : {"OK", "Enter", "Esc", "close box"}) {
        QTest::newRow(how) << QString(how);
    }
}

void AboutWindowTest::closingGivesTheMainWindowBack() {
    QFETCH(QString, how);
    Program p;
    p.click("Abt_Btn");
    if (how == "OK") {
        QTest::mouseClick(p.about->findChild<QPushButton*>("OKButton"), Qt::LeftButton);
    } else if (how == "close box") {
        p.about->close();
    } else {
        QTest::keyClick(p.about.get(), how == "Enter" ? Qt::Key_Return : Qt::Key_Escape);
    }
    QVERIFY(!p.about->isVisible());
    QVERIFY(p.main->takesInput());
}

QTEST_MAIN(AboutWindowTest)
#include "about_window_test.moc"
