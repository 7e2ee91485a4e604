// SPDX-License-Identifier: GPL-3.0-or-later
// Program entry: answers the terminal's commands, or names the application,
// creates its windows (the main window first, shown at once), and runs the
// event loop.

#include <QApplication>
#include <QFontMetrics>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/commandline.h"
#include "app/program_location.h"
#include "app/terminal_commands.h"
#include "core/copies.h"
#include "core/files.h"
#include "core/signals.h"
#include "core/texts.h"
#include "quipmill_install.h"
#include "windows/about_window.h"
#include "windows/config_window.h"
#include "windows/dedupe_window.h"
#include "windows/dialogs.h"
#include "windows/export_window.h"
#include "windows/font_fit.h"
#include "windows/main_window.h"
#include "windows/search_window.h"
#include "windows/sort_window.h"
#include "windows/text.h"
#include "windows/translations.h"
#include "windows/window_util.h"

namespace {

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// An unattended run's standard error carries the program's own lines only,
// so a scheduled job mails nothing when all went well: Qt's notes (such as
// the one on a missing XDG_RUNTIME_DIR) are left out. A fatal message still
// shows, since Qt ends the program after it.
void KeepQtMessagesOut(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        std::fflush(stderr);
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    // A portable copy keeps its settings beside itself, an installed one in
    // the user's configuration folder.
    const quip::ProgramLocation location =
        quip::LocateProgram(quip::ExecutableFolder(), quip::UserFoldersFromEnvironment());
    const std::string settingsFile = quip::JoinPath(location.programDir, quip::kSettingsFileName);
    // --help, --version and --pick answer before Qt starts: no window, no display.
    if (const auto status = quip::RunTerminalCommand(
            std::vector<std::string>(argv + 1, argv + argc), settingsFile, stdout, stderr)) {
        return *status;
    }

    // An unattended run (cron's "quipmill /D") needs no screen: without a
    // display, and with no platform asked for, it takes the offscreen one,
    // where its boxes are lines on standard error.
    const std::vector<std::string> words(argv + 1, argv + argc);
    if (quip::ParseSwitchText(quip::FirstProgramParameter(words)) != quip::StartupAction::None) {
        qInstallMessageHandler(KeepQtMessagesOut);
        if (quip::TakesOffscreenPlatform(words, {Variable("DISPLAY"), Variable("WAYLAND_DISPLAY"),
                                                 Variable("QT_QPA_PLATFORM")})) {
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        }
    }

    // Before anything else: from here on a signal that asks the program to
    // end is only noted, and the windows act on it between the file steps.
    const int stopSignals = quip::InstallStopSignals();
    QApplication app(argc, argv);
    // No display name: Qt would append it to every window's caption, and each
    // window carries exactly its own. The name is the class of the windows'
    // WM_CLASS, which the launcher's StartupWMClass names.
    QApplication::setApplicationName(QStringLiteral("Quipmill"));
    // Qt's own dialogs (the file pickers) speak the user's language; the
    // program's own texts stay as they are.
    quip::LoadQtTranslations();
    QApplication::setQuitOnLastWindowClosed(false);
    // Docks and task bars match the windows with the installed launcher.
    QGuiApplication::setDesktopFileName(quip::kDesktopFileName);
    // After Qt's own options (quipmill -platform offscreen --pick) the same commands.
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (!arguments.isEmpty() && quip::IsTerminalCommand(quip::LocalBytes(arguments.first()))) {
        std::vector<std::string> args;
        for (const QString& argument : arguments) {
            args.push_back(quip::LocalBytes(argument));
        }
        return *quip::RunTerminalCommand(args, settingsFile, stdout, stderr);
    }
    // The windows are laid out for an 8-point MS Sans Serif, and scale to
    // a larger font the desktop asks for.
    QApplication::setFont(quip::ProgramFont(QApplication::font()));

    quip::QtDialogs dialogs;
    // Qt has taken its own options (such as -platform) out of the arguments.
    quip::TMain_Frm main(dialogs, arguments, location.programDir);
    if (location.installed) {
        main.runInstalled(location);
    }
    main.watchStopSignals(stopSignals);
    // Every window carries the program's icon, the file pickers too.
    QApplication::setWindowIcon(quip::ProgramIcon());
    // A second copy's main window stands off the first's, not over it.
    if (const QString platform = QGuiApplication::platformName();
        platform == "xcb" || platform == "wayland") {
        const int copy = quip::TakeCopyNumber(
            qEnvironmentVariable(platform == "xcb" ? "DISPLAY" : "WAYLAND_DISPLAY").toStdString());
        const int step = 2 * QFontMetrics(QApplication::font()).height();
        quip::PlaceOffCentre(&main, QPoint(copy * step, copy * step));
    }
    main.show();

    // The other windows, made once the main window is up, and hidden until used.
    quip::ToolWindows windows;
    quip::TSrch_Frm searchWindow(main);
    windows.search = &searchWindow;
    quip::TSort_Frm sortWindow;
    windows.sort = &sortWindow;
    quip::TDeDupe_Frm dedupeWindow;
    windows.dedupe = &dedupeWindow;
    quip::TAbout_Frm aboutWindow(main);
    windows.about = &aboutWindow;
    quip::TConfig_Frm configWindow(main);
    windows.config = &configWindow;
    quip::TDump_Frm dumpWindow(main);
    windows.dump = &dumpWindow;
    main.setToolWindows(windows);

    const int status = main.quitRequested() ? 0 : QApplication::exec();
    if (main.isUnattendedRun()) {
        // A script learns that its run was stopped, and that what ran was
        // not cut off half way.
        if (const int signal = quip::StopSignalReceived(); signal != 0) {
            quip::WriteBoxLine(
                quip::kAppTitle,
                QString::fromStdString("Stopped by signal " + quip::StopSignalName(signal) +
                                       "; no operation was cut short."));
            return 1;
        }
        if (main.errorShown()) {
            return 1;
        }
    }
    return status;
}
