// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/profile.h"
#include "core/settings.h"
#include "ops/host.h"
#include "start/commandline.h"
#include "start/program_location.h"
#include "windows/dialogs.h"
#include "windows/tool_host.h"

namespace Ui {
class TMain_Frm;
}

namespace quip {

class ResultsWindow;

// The windows that live beside the main window, created after it.
struct ToolWindows {
    QWidget* search = nullptr;
    SortProgress* sort = nullptr;
    DedupeProgress* dedupe = nullptr;
    QWidget* about = nullptr;
    QWidget* config = nullptr;
    QWidget* dump = nullptr;
};

// The main window: the toolbar, the results window and the status bar. It owns
// the settings in memory and runs every operation.
class TMain_Frm : public QWidget,
                  public FileContext,
                  public Feedback,
                  public ResultLines,
                  public ProgressWindows,
                  public ToolWindowHost {
    Q_OBJECT

public:
    // arguments: the program's parameters, without the program name and
    // without the options Qt took for itself.
    TMain_Frm(Dialogs& dialogs, const QStringList& arguments, std::string programDir,
              QWidget* parent = nullptr);
    ~TMain_Frm() override;

    // The search window, the export dialog and the about box take the main
    // window's input while they are up; they and the progress windows stay
    // above it.
    void setToolWindows(const ToolWindows& windows);
    // An installed program: a start that finds no settings file writes the
    // starter one first (its backup file in the location's data folder) and
    // says so; one whose folders cannot be made says why and stops.
    void runInstalled(ProgramLocation location) { m_installed = std::move(location); }

    // True once QuitProgram has run; the entry ends the program then.
    bool quitRequested() const { return m_quitRequested; }
    // For an unattended run: whether an error box was shown.
    bool errorShown() const { return m_errorShown; }
    // An unattended run: the first parameter is /S or /D. It is known from
    // the start, before the switch is parsed at the end of the first FormShow.
    bool isUnattendedRun() const;

    // The end of the pipe on which the program learns of a signal that asks it
    // to end (core/signals.h): it then ends as for a close by the frame,
    // once the running operation has come to its end.
    void watchStopSignals(int pipe);

    QString panelText(int panel) const;
    ResultsWindow* results() const;
    const std::string& openDialogFileName() const { return m_openDialogFileName; }
    bool useDefaultTagFile() const { return m_useDefaultTagFile; }

    // FileContext
    bool tagFileSelected() const override;
    std::string currentTagFile() const override;
    const Settings& settings() const override { return m_settings; }
    std::string programDir() const override { return m_programDir; }
    bool unattended() const override { return m_unattended; }
    // Feedback
    void setActivity(std::string_view text) override;
    void setBusyCursor(bool busy) override;
    void processEvents(EventPass pass) override;
    Answer message(MessageKind kind, std::string_view text) override;
    // ResultLines
    int resultLineCount() override;
    void appendResult(std::string_view line) override;
    std::vector<std::string> resultLines() override;
    void removeFirstResults(int count) override;
    void clearResults() override;
    // ProgressWindows
    SortProgress& sortProgress() override;
    DedupeProgress& dedupeProgress() override;
    // ToolWindowHost
    void setMainEnabled(bool enabled) override;
    // False while a tool window has the main window out of use: it then
    // takes no input, and looks as it always does.
    bool takesInput() const;
    // Every toolbar button's handler, and the tool windows' OK, run here:
    // inside guardFailures, one at a time. A click that would start another
    // while one runs (at one of its event passes) starts nothing; a close of
    // the program asked for meanwhile takes effect when it ends.
    void runGuarded(const std::function<void()>& handler) override;

    // For the configuration dialog: the settings file it saves to.
    const ProfileFile& iniFile() const { return *m_iniFile; }

    // True from the first showing until its start-up work is done (on a
    // screen that work waits until the window is on it).
    bool startingUp() const { return m_inFormShow; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormCreate(const QStringList& arguments);
    // The start-up work of the first showing: FormShow, then a close asked for meanwhile.
    void startUp();
    void FormShow();
    void QuitProgram();
    void StopSignalArrived();
    void CreateMissingBackupFile();
    void TidyDefaultTagFile();
    void ParseSwitch();
    void CommandLineAction();
    bool WriteMissingStarterSettings();  // main_window_start.cpp
    void OpenStartFile();                // main_window_start.cpp

    void Open_BtnClick();
    void OpenDialogSelectionChange(const QString& path);
    void OpenDroppedFile(const QString& path);  // main_window_drop.cpp
    void Merge_BtnClick();                      // main_window_merge.cpp
    void Srch_BtnClick();
    void Sort_BtnClick();
    void Dupe_BtnClick();
    void Clr_BtnClick();
    void Dump_BtnClick();
    void Edit_BtnClick();  // main_window_edit.cpp
    void Conf_BtnClick();
    void Abt_BtnClick();
    void Exit_BtnClick();

    void createToolbar();
    void createStatusBar();
    // Panel 0: the file's name as the rules give it, elided in the middle
    // when too long, whole in the panel's hint.
    void showFileName(const QString& shown);
    // Panel 0 while a close waits for the running operation to end.
    void showExiting(bool exiting);
    void createDropTarget();  // main_window_drop.cpp
    // Runs a handler and turns a failure it raises into the standard error
    // box (a lack of memory as "Not enough memory"), after the results it
    // appended are shown. An unattended run ends after its failure.
    void guardFailures(const std::function<void()>& handler);
    void flushResults();
    // A box that cannot be seen (no screen, unattended run), and every box
    // once a signal has asked the program to end, is written to standard
    // error as one line and answered as its default button would be.
    bool boxesGoToStandardError() const;
    void showErrorBox(const QString& text);

    std::unique_ptr<Ui::TMain_Frm> m_ui;
    Dialogs& m_dialogs;
    ToolWindows m_windows;
    QLabel* m_panels[2] = {nullptr, nullptr};

    // Start-up state.
    std::string m_programDir;
    std::optional<ProfileFile> m_iniFile;
    std::optional<ProgramLocation> m_installed;
    QString m_commandSwitch;
    bool m_unattended = false;
    StartupAction m_startupAction = StartupAction::None;
    bool m_quitRequested = false;
    bool m_errorShown = false;

    Settings m_settings;
    bool m_useDefaultTagFile = false;
    std::string m_openDialogFileName;

    bool m_operationRunning = false;
    bool m_inFormShow = false;
    int m_openFilterIndex = 0;
    // The merge's file dialog keeps its filter and first file between picks.
    int m_mergeFilterIndex = 0;
    QString m_mergeFileName;
    bool m_closeWhenDone = false;
    // The close was the user's (not a stop signal): ask before results go.
    bool m_askBeforeClosing = false;
    // Exit was asked for while an operation ran: ask once it is done.
    bool m_exitAskedMeanwhile = false;
    bool m_exitingShown = false;
    QString m_fileNameShown;
    int m_busyDepth = 0;
    std::vector<std::string> m_pendingResults;
    std::chrono::steady_clock::time_point m_lastEventPass{};
};

}  // namespace quip
