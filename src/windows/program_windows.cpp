// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/program_windows.h"

#include <QApplication>
#include <QFontMetrics>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/copies.h"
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
#include "windows/placement.h"
#include "windows/program_look.h"
#include "windows/search_window.h"
#include "windows/sort_window.h"
#include "windows/text.h"
#include "windows/translations.h"

namespace quip {
namespace {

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

// The main window and the tool windows it uses. The main window comes first
// and is shown at once; the others are made once it is up, and stay hidden
// until used.
class ProgramWindows {
public:
    ProgramWindows(const QStringList& arguments, const ProgramLocation& location, int stopSignals)
        : m_main(m_dialogs, arguments, location.programDir) {
        if (location.installed) {
            m_main.runInstalled(location);
        }
        m_main.watchStopSignals(stopSignals);
        // A second copy's main window stands off the first's, not over it.
        if (const QString platform = QGuiApplication::platformName();
            platform == "xcb" || platform == "wayland") {
            const int copy = TakeCopyNumber(
                qEnvironmentVariable(platform == "xcb" ? "DISPLAY" : "WAYLAND_DISPLAY")
                    .toStdString());
            const int step = 2 * QFontMetrics(QApplication::font()).height();
            PlaceOffCentre(&m_main, QPoint(copy * step, copy * step));
        }
        m_main.show();

        ToolWindows windows;
        windows.search = &m_search.emplace(m_main);
        windows.sort = &m_sort.emplace();
        windows.dedupe = &m_dedupe.emplace();
        windows.about = &m_about.emplace(m_main);
        windows.config = &m_config.emplace(m_main);
        windows.dump = &m_dump.emplace(m_main);
        m_main.setToolWindows(windows);
    }

    TMain_Frm& main() { return m_main; }

private:
    QtDialogs m_dialogs;
    TMain_Frm m_main;
    std::optional<TSrch_Frm> m_search;
    std::optional<TSort_Frm> m_sort;
    std::optional<TDeDupe_Frm> m_dedupe;
    std::optional<TAbout_Frm> m_about;
    std::optional<TConfig_Frm> m_config;
    std::optional<TDump_Frm> m_dump;
};

}  // namespace

int RunProgramWindows(int argc, char* argv[], const ProgramLocation& location, bool unattended,
                      int stopSignals, const TerminalCommand& terminalCommand) {
    if (unattended) {
        qInstallMessageHandler(KeepQtMessagesOut);
    }
    QApplication app(argc, argv);
    // No display name: Qt would append it to every window's caption, and each
    // window carries exactly its own. The name is the class of the windows'
    // WM_CLASS, which the launcher's StartupWMClass names.
    QApplication::setApplicationName(QStringLiteral("Quipmill"));
    // Qt's own dialogs (the file pickers) speak the user's language; the
    // program's own texts stay as they are.
    LoadQtTranslations();
    QApplication::setQuitOnLastWindowClosed(false);
    // Docks and task bars match the windows with the installed launcher.
    QGuiApplication::setDesktopFileName(kDesktopFileName);
    // After Qt's own options (quipmill -platform offscreen --pick) the same commands.
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    std::vector<std::string> words;
    for (const QString& argument : arguments) {
        words.push_back(LocalBytes(argument));
    }
    if (const std::optional<int> status = terminalCommand(words)) {
        return *status;
    }
    // The windows are laid out for an 8-point MS Sans Serif, and scale to
    // a larger font the desktop asks for.
    QApplication::setFont(ProgramFont(QApplication::font()));
    // Every window carries the program's icon, the file pickers too.
    QApplication::setWindowIcon(ProgramIcon());

    // Qt has taken its own options (such as -platform) out of the arguments.
    ProgramWindows windows(arguments, location, stopSignals);
    TMain_Frm& main = windows.main();
    const int status = main.quitRequested() ? 0 : QApplication::exec();
    if (main.isUnattendedRun()) {
        // A script learns that its run was stopped, and that what ran was
        // not cut off half way.
        if (const int signal = StopSignalReceived(); signal != 0) {
            WriteBoxLine(kAppTitle,
                         QString::fromStdString("Stopped by signal " + StopSignalName(signal) +
                                                "; no operation was cut short."));
            return 1;
        }
        if (main.errorShown()) {
            return 1;
        }
    }
    return status;
}

}  // namespace quip
