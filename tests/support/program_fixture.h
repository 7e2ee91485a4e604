// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A program folder of its own for one window test: a QUIPMILL.INI laid as the
// test asks, the main window and the progress windows made as the program
// makes them, and the scripted dialogs that answer its boxes.

#include <QApplication>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <optional>
#include <string>

#include "scripted_dialogs.h"
#include "start/program_location.h"
#include "tempdir.h"
#include "windows/about_window.h"
#include "windows/config_window.h"
#include "windows/dedupe_window.h"
#include "windows/export_window.h"
#include "windows/font_fit.h"
#include "windows/main_window.h"
#include "windows/results_window.h"
#include "windows/search_window.h"
#include "windows/sort_window.h"

class ProgramFixture {
public:
    TempDir dir;
    ScriptedDialogs dialogs;
    std::unique_ptr<quip::TMain_Frm> main;
    std::unique_ptr<quip::TSort_Frm> sortWindow;
    std::unique_ptr<quip::TDeDupe_Frm> dedupeWindow;
    std::unique_ptr<quip::TSrch_Frm> searchWindow;
    std::unique_ptr<quip::TAbout_Frm> aboutWindow;
    std::unique_ptr<quip::TConfig_Frm> configWindow;
    std::unique_ptr<quip::TDump_Frm> dumpWindow;

    std::string path(const std::string& name) const { return dir.file(name); }

    // A settings file naming tagline and backup files in the folder ("" leaves a key out).
    void writeIni(const std::string& tagFile, const std::string& backupFile,
                  const std::string& extra = "") {
        std::string ini = "[Defaults]\r\n";
        if (!tagFile.empty()) {
            ini += "TagFile=" + tagFile + "\r\n";
        }
        ini += "[Backup]\r\n";
        if (!backupFile.empty()) {
            ini += "BackupFile=" + backupFile + "\r\n";
        }
        ini += extra;
        WriteBytes(path("QUIPMILL.INI"), ini);
    }

    // The program folder ("" for the test's folder) and, for an installed
    // program, where it keeps its files.
    std::string programDir;
    std::optional<quip::ProgramLocation> installed;

    // The font the windows are made in: the program's own unless a test says.
    QFont font = quip::DesignFont();

    // Makes the windows and shows the main window, as the program entry does;
    // attach may put a test's own windows in their place.
    void start(const QStringList& arguments = {}) {
        QApplication::setFont(font);
        main = std::make_unique<quip::TMain_Frm>(dialogs, arguments,
                                                 programDir.empty() ? dir.path() : programDir);
        if (installed) {
            main->runInstalled(*installed);
        }
        main->show();
        sortWindow = std::make_unique<quip::TSort_Frm>();
        dedupeWindow = std::make_unique<quip::TDeDupe_Frm>();
        searchWindow = std::make_unique<quip::TSrch_Frm>(*main);
        aboutWindow = std::make_unique<quip::TAbout_Frm>(*main);
        configWindow = std::make_unique<quip::TConfig_Frm>(*main);
        dumpWindow = std::make_unique<quip::TDump_Frm>(*main);
        quip::ToolWindows windows;
        windows.search = searchWindow.get();
        windows.about = aboutWindow.get();
        windows.config = configWindow.get();
        windows.dump = dumpWindow.get();
        windows.sort = sortWindow.get();
        windows.dedupe = dedupeWindow.get();
        attach(windows);
        main->setToolWindows(windows);
        // On a screen the start-up runs once the main window is on it, as
        // the program's event loop would run it.
        while (main->startingUp()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }

    // For a test that makes more windows: they are given to the main window too.
    std::function<void(quip::ToolWindows&)> attach = [](quip::ToolWindows&) {};

    void click(const char* button) {
        auto* b = main->findChild<QToolButton*>(button);
        QTest::mouseClick(b, Qt::LeftButton);
    }

    quip::ResultsWindow* scr() const { return main->results(); }
};
