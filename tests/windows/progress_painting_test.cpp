// SPDX-License-Identifier: GPL-3.0-or-later
// The progress windows of the sort and the de-dupe on a real X server with a
// window manager: each step's text is on screen, drawn, before the step's
// work begins, and so is the de-dupe window's first look. The test starts its
// own Xvfb (on a display it asks for) and openbox; without them it skips.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QTest>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "program_fixture.h"
#include "windows/paint_now.h"

namespace {

// Why the test cannot run here, or "" when the X server is up.
QString g_skipReason;

bool OnPath(const char* program) {
    const std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Waits until the check holds; gives up after a while (a failure, not a time
// measured: long enough for a loaded machine of two processors).
bool Eventually(const char* shellCheck) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::system(shellCheck) != 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A program of the test's own, its output thrown away (keepFd stays open for
// it), killed with the test however the test ends.
pid_t Spawn(const std::vector<std::string>& argv, int keepFd = -1) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int devNull = ::open("/dev/null", O_WRONLY);
        ::dup2(devNull, 1);
        ::dup2(devNull, 2);
        std::vector<char*> args;
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        for (int fd = 3; fd < 256; ++fd) {
            if (fd != keepFd) {
                ::close(fd);
            }
        }
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    return pid;
}

// An X server and a window manager of the test's own, for its whole run:
// up, taking clients, before the test's first window. Made before any thread
// of the test's runs.
class Desktop {
public:
    Desktop() {
        for (const char* program : {"Xvfb", "openbox", "xprop"}) {
            if (!OnPath(program)) {
                g_skipReason =
                    QString("%1 is not installed (openbox, x11-utils, xvfb)").arg(program);
                return;
            }
        }
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) {
            g_skipReason = "no pipe for Xvfb's display number";
            return;
        }
        m_server = Spawn({"Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-screen", "0",
                          "1024x768x24", "-nolisten", "tcp"},
                         pipeFds[1]);
        ::close(pipeFds[1]);
        std::string number;
        pollfd ready{pipeFds[0], POLLIN, 0};
        char c = 0;
        while (m_server > 0 && ::poll(&ready, 1, 120000) > 0 && ::read(pipeFds[0], &c, 1) == 1 &&
               c != '\n') {
            number += c;
        }
        ::close(pipeFds[0]);
        if (number.empty()) {
            g_skipReason = "Xvfb did not start";
            return;
        }
        m_display = ":" + number;
        ::setenv("DISPLAY", m_display.c_str(), 1);
        // This desktop has no session bus; Qt is not to look for one.
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
        if (!Eventually("xprop -root >/dev/null 2>&1")) {
            g_skipReason = "Xvfb takes no clients";
            return;
        }
        m_windowManager = Spawn({"openbox", "--sm-disable"});
        // The window manager is there once it names its check window on the root.
        if (!Eventually("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window")) {
            g_skipReason = "openbox did not start";
            return;
        }
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    ~Desktop() {
        for (pid_t pid : {m_windowManager, m_server}) {
            if (pid > 0) {
                ::kill(pid, SIGTERM);
                ::waitpid(pid, nullptr, 0);
            }
        }
    }
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

private:
    pid_t m_server = -1;
    pid_t m_windowManager = -1;
    std::string m_display;
};

// Whether what the X server holds of the window is what the window draws now.
bool OnScreenAsDrawn(QWidget* window) {
    const QImage shown = QGuiApplication::primaryScreen()
                             ->grabWindow(window->winId())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    const QImage drawn = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    return !shown.isNull() && shown == drawn;
}

// Stands between an operation and the sort's window: at each new step, and at
// the end, it looks whether the step before was on screen all along.
class SortSteps : public quip::SortProgress {
public:
    explicit SortSteps(quip::TSort_Frm& window) : m_window(window) {}
    QStringList seen;  // "<step>: on screen" or "<step>: not on screen"

    void showProgress() override {
        m_step.clear();
        m_window.showProgress();
    }
    void setStep(std::string_view text) override {
        look();
        m_window.setStep(text);
        m_step = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    }
    void hideProgress() override {
        look();
        m_window.hideProgress();
    }

private:
    void look() {
        if (!m_step.isEmpty()) {
            seen << m_step + (OnScreenAsDrawn(&m_window) ? ": on screen" : ": not on screen");
        }
    }
    quip::TSort_Frm& m_window;
    QString m_step;
};

// The de-dupe's window: its first look is on screen when the work begins.
class DedupeFirstLook : public quip::DedupeProgress {
public:
    explicit DedupeFirstLook(quip::TDeDupe_Frm& window) : m_window(window) {}
    bool firstLookOnScreen = false;

    void showProgress() override {
        m_window.showProgress();
        firstLookOnScreen = OnScreenAsDrawn(&m_window);
    }
    void setMaximum(int maximum) override { m_window.setMaximum(maximum); }
    void step() override { m_window.step(); }
    void setFound(int duplicates) override { m_window.setFound(duplicates); }
    void hideProgress() override { m_window.hideProgress(); }

private:
    quip::TDeDupe_Frm& m_window;
};

// What is proved is that a step is on screen once the window manager has
// shown its window, however long that takes on a busy machine: while the
// steps are looked at, the program waits for it longer than the two seconds
// it gives a user.
class PatientPainting {
public:
    PatientPainting() : m_before(quip::SetLongestPaintWait(2 * 60 * 1000)) {}
    ~PatientPainting() { quip::SetLongestPaintWait(m_before); }
    PatientPainting(const PatientPainting&) = delete;
    PatientPainting& operator=(const PatientPainting&) = delete;

private:
    int m_before;
};

std::string ManyLines() {
    std::string bytes;
    for (int i = 0; i < 20000; ++i) {
        bytes += "tagline number " + std::to_string((i * 7919) % 20000) + "\r\n";
    }
    return bytes;
}

}  // namespace

// The application, and with it Qt's threads, comes up in initTestCase: after
// Qt Test has set its environment variables, never beside them.
class ProgressPaintingTest : public QObject {
    Q_OBJECT

public:
    ProgressPaintingTest(int& argc, char** argv) : m_argc(argc), m_argv(argv) {}

private slots:
    void initTestCase();
    void cleanupTestCase() { m_app.reset(); }
    void init() {
        if (!g_skipReason.isEmpty()) {
            QSKIP(qPrintable(g_skipReason));
        }
    }
    void sortStepsAreOnScreenBeforeTheirWork();
    void dedupeFirstLookIsOnScreen();

private:
    int& m_argc;
    char** m_argv;
    std::unique_ptr<QApplication> m_app;
};

void ProgressPaintingTest::initTestCase() {
    if (!g_skipReason.isEmpty()) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    m_app = std::make_unique<QApplication>(m_argc, m_argv);
    if (g_skipReason.isEmpty()) {
        // The window manager may miss a window shown while it is still
        // starting: a first window is shown, a new one every 10 s, until one
        // comes up (for two minutes at most: a busy machine may be slow).
        bool shown = false;
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!shown && std::chrono::steady_clock::now() < until) {
            QWidget first;
            first.show();
            shown = QTest::qWaitForWindowExposed(&first, 10000);
        }
        if (!shown) {
            g_skipReason = "openbox shows no window";
        }
    }
}

void ProgressPaintingTest::sortStepsAreOnScreenBeforeTheirWork() {
    ProgramFixture p;
    WriteBytes(p.path("tags.tag"), ManyLines());
    WriteBytes(p.path("tags.bak"), "");
    p.writeIni(p.path("tags.tag"), p.path("tags.bak"));
    std::unique_ptr<SortSteps> steps;
    p.attach = [&](quip::ToolWindows& windows) {
        steps = std::make_unique<SortSteps>(*p.sortWindow);
        windows.sort = steps.get();
    };
    p.start();
    const PatientPainting patient;
    // Every sort, the first and a later one alike.
    for (int run = 0; run < 2; ++run) {
        steps->seen.clear();
        p.click("Sort_Btn");
        QCOMPARE(steps->seen, (QStringList{"Loading...: on screen", "Sorting...: on screen",
                                           "Writing...: on screen"}));
    }
    QVERIFY(p.dialogs.boxes.empty());
}

void ProgressPaintingTest::dedupeFirstLookIsOnScreen() {
    ProgramFixture p;
    WriteBytes(p.path("tags.tag"), ManyLines() + ManyLines());
    WriteBytes(p.path("tags.bak"), "");
    p.writeIni(p.path("tags.tag"), p.path("tags.bak"));
    std::unique_ptr<DedupeFirstLook> look;
    p.attach = [&](quip::ToolWindows& windows) {
        look = std::make_unique<DedupeFirstLook>(*p.dedupeWindow);
        windows.dedupe = look.get();
    };
    p.start();
    const PatientPainting patient;
    for (int run = 0; run < 2; ++run) {
        look->firstLookOnScreen = false;
        p.click("Dupe_Btn");
        QVERIFY2(look->firstLookOnScreen, qPrintable(QString("run %1").arg(run + 1)));
    }
    QCOMPARE(p.dialogs.texts().size(), 2);
}

// Status 77: skipped, the X server or the window manager missing.
int main(int argc, char** argv) {
    Desktop desktop;
    ProgressPaintingTest test(argc, argv);
    const int status = QTest::qExec(&test, argc, argv);
    return status == 0 && !g_skipReason.isEmpty() ? 77 : status;
}

#include "progress_painting_test.moc"
