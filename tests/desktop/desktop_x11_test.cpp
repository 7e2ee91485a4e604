// SPDX-License-Identifier: GPL-3.0-or-later
// The real program on a real X server with a window manager (Xvfb and
// openbox, started here on a display of their own): the captions the window
// manager shows, which window stays above which after a click on the main
// window, where the focus goes, where each window stands (its frame
// included) and the icon each carries. Skipped, with the reason, when Xvfb,
// openbox or the X tools are missing.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../e2e/program_run.h"

namespace {

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

bool OnPath(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// A command's standard output (the display is in the environment).
std::string Output(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[4096];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            out.append(buffer, n);
        }
        ::pclose(pipe);
    }
    return out;
}

void RunQuietly(const std::string& command) {
    (void)std::system((command + " >/dev/null 2>&1").c_str());
}

// Waits until the check holds; gives up after a while (a failure, not a time
// measured: long enough for a loaded machine of two processors).
bool Eventually(const std::function<bool()>& check) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!check()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

pid_t Spawn(const std::vector<std::string>& args, int keepFd = -1) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // gone with the test, however it ends
        std::FILE* quiet = std::freopen("/dev/null", "w", stderr);
        (void)quiet;
        if (keepFd != 1) {
            quiet = std::freopen("/dev/null", "w", stdout);
        }
        std::vector<char*> argv;
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

void Stop(pid_t pid) {
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

// Xvfb on a display it picks itself (other programs on this machine run
// their own), and openbox on it.
class XSession {
public:
    // Empty when it is up; else why not.
    std::string start() {
        for (const char* tool : {"Xvfb", "openbox", "xdotool", "xprop", "xwininfo"}) {
            if (!OnPath(tool)) {
                return std::string(tool) + " is not installed (Debian: xvfb, openbox, xdotool, " +
                       "x11-utils)";
            }
        }
        int fds[2];
        if (::pipe(fds) != 0) {
            return "no pipe";
        }
        m_xvfb = ::fork();
        if (m_xvfb == 0) {
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::close(fds[0]);
            ::dup2(fds[1], 1);
            std::FILE* quiet = std::freopen("/dev/null", "w", stderr);
            (void)quiet;
            const std::string screen =
                std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24";
            ::execlp("Xvfb", "Xvfb", "-displayfd", "1", "-screen", "0", screen.c_str(), "-nolisten",
                     "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (::poll(&p, 1, 120000) > 0) {
            char c = 0;
            if (::read(fds[0], &c, 1) != 1 || c == '\n') {
                break;
            }
            number += c;
        }
        ::close(fds[0]);
        if (number.empty()) {
            return "Xvfb did not start";
        }
        m_display = ":" + number;
        ::setenv("DISPLAY", m_display.c_str(), 1);
        m_openbox = Spawn({"openbox"});
        int ended = 0;
        const bool up = Eventually([&] {
            if (::waitpid(m_openbox, &ended, WNOHANG) == m_openbox) {
                m_openbox = -1;
                return true;  // no use waiting
            }
            return Output("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") !=
                   std::string::npos;
        });
        if (m_openbox < 0) {
            return "openbox ended at its start (wait status " + std::to_string(ended) + ") on " +
                   m_display;
        }
        if (!up) {
            return "openbox did not take " + m_display;
        }
        return {};
    }

    ~XSession() {
        Stop(m_openbox);
        Stop(m_xvfb);
    }

private:
    pid_t m_xvfb = -1;
    pid_t m_openbox = -1;
    std::string m_display;
};

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;       // the client area
    int left = 0, right = 0, top = 0, bottom = 0;  // the frame around it
};

int Field(const std::string& text, const std::string& name) {
    const std::size_t at = text.find(name);
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + name.size());
}

std::optional<Geometry> GeometryOf(const std::string& id) {
    const std::string extents = Output("xprop -id " + id + " _NET_FRAME_EXTENTS");
    const std::size_t eq = extents.find('=');
    if (eq == std::string::npos) {
        return std::nullopt;
    }
    Geometry g;
    if (std::sscanf(extents.c_str() + eq + 1, " %d, %d, %d, %d", &g.left, &g.right, &g.top,
                    &g.bottom) != 4) {
        return std::nullopt;
    }
    const std::string info = Output("xwininfo -id " + id);
    g.x = Field(info, "Absolute upper-left X:");
    g.y = Field(info, "Absolute upper-left Y:");
    g.width = Field(info, "Width:");
    g.height = Field(info, "Height:");
    return g;
}

// The frame's distance from where a centred frame would stand (the larger of
// the two directions).
int OffCentre(const Geometry& g) {
    const int frameWidth = g.width + g.left + g.right;
    const int frameHeight = g.height + g.top + g.bottom;
    const int dx = (g.x - g.left) - (kScreenWidth - frameWidth) / 2;
    const int dy = (g.y - g.top) - (kScreenHeight - frameHeight) / 2;
    return std::max(std::abs(dx), std::abs(dy));
}

// The visible window whose caption begins with the text ("" when none).
std::string FindWindow(const std::string& caption) {
    std::string found;
    Eventually([&] {
        std::istringstream ids(Output("xdotool search --onlyvisible --name '^" + caption + "'"));
        ids >> found;
        return !found.empty();
    });
    return found;
}

bool Visible(const std::string& caption) {
    return !Output("xdotool search --onlyvisible --name '^" + caption + "'").empty();
}

std::string Caption(const std::string& id) {
    const std::string name = Output("xprop -id " + id + " -notype _NET_WM_NAME");
    const std::size_t q = name.find('"');
    const std::size_t end = name.rfind('"');
    return q == std::string::npos || end <= q ? "" : name.substr(q + 1, end - q - 1);
}

long WindowNumber(const std::string& text) {
    const std::size_t at = text.find("0x");
    return at == std::string::npos ? -1 : std::strtol(text.c_str() + at, nullptr, 16);
}

long TransientFor(const std::string& id) {
    return WindowNumber(Output("xprop -id " + id + " WM_TRANSIENT_FOR"));
}

long ActiveWindow() {
    return WindowNumber(Output("xprop -root _NET_ACTIVE_WINDOW"));
}

// The managed windows, bottom first.
std::vector<long> Stacking() {
    const std::string list = Output("xprop -root _NET_CLIENT_LIST_STACKING");
    std::vector<long> ids;
    for (std::size_t at = list.find("0x"); at != std::string::npos; at = list.find("0x", at + 2)) {
        ids.push_back(std::strtol(list.c_str() + at, nullptr, 16));
    }
    return ids;
}

bool Above(long upper, long lower) {
    const std::vector<long> s = Stacking();
    const auto u = std::find(s.begin(), s.end(), upper);
    const auto l = std::find(s.begin(), s.end(), lower);
    return u != s.end() && l != s.end() && u > l;
}

std::string Icon(const std::string& id) {
    return Output("xprop -id " + id + " -notype 32c _NET_WM_ICON");
}

long Number(const std::string& id) {
    return std::strtol(id.c_str(), nullptr, 10);
}

void Click(const std::string& id, int x, int y) {
    RunQuietly("xdotool mousemove --window " + id + " " + std::to_string(x) + " " +
               std::to_string(y) + " click 1");
}

void Key(const std::string& keys) {
    RunQuietly("xdotool key " + keys);
}

class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string why = x.start();
        if (!why.empty()) {
            GTEST_SKIP() << why;
        }
        WriteBytes(program.file("tags.tag"), "alpha\r\nbeta\r\nAlpha\r\n");
        WriteBytes(program.file("tags.bak"), "");
        program.ini(program.file("tags.tag"), program.file("tags.bak"));
        // A runtime folder of the test's own: the copies other tests run
        // meanwhile are not counted as running on this screen.
        runtime = program.file("runtime");
        ::mkdir(runtime.c_str(), 0700);
        program.inChild = [this] {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::setenv("QT_QPA_PLATFORM", "xcb", 1);
            ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        };
        pid = program.start({});
        main = FindWindow("Quipmill for Windows v");
        ASSERT_FALSE(main.empty()) << "the main window did not come up";
        ASSERT_TRUE(Eventually([&] { return GeometryOf(main).has_value(); }));
        mainIcon = Icon(main);
        ASSERT_NE(mainIcon.find("_NET_WM_ICON = "), std::string::npos);
    }

    void TearDown() override { Stop(pid); }

    // What every window of the program shows the window manager.
    // owners: the windows it may be transient for (a box, for the window it
    // came up over).
    void ExpectOwnLook(const std::string& id, const std::string& caption,
                       const std::vector<long>& owners) {
        EXPECT_EQ(Caption(id), caption);
        const long owner = TransientFor(id);
        EXPECT_NE(std::find(owners.begin(), owners.end(), owner), owners.end())
            << caption << ": transient for " << owner << ", not a window of the program's";
        EXPECT_TRUE(Icon(id) == mainIcon) << caption << ": not the program's icon";
        std::optional<Geometry> g;
        ASSERT_TRUE(Eventually([&] { return (g = GeometryOf(id)).has_value(); }));
        EXPECT_TRUE(Eventually([&] { return OffCentre(*GeometryOf(id)) <= 1; }))
            << caption << " stands " << OffCentre(*g) << " px from the centre";
    }

    // A tool window or a box: stays above the main window when the main
    // window is clicked, and the focus comes back to it.
    void ExpectHeldAbove(const std::string& tool, const std::string& caption) {
        EXPECT_TRUE(Eventually([&] { return ActiveWindow() == Number(tool); }));
        Click(main, 12, 330);  // the main window's status bar, beside every tool window
        EXPECT_TRUE(Eventually([&] { return Above(Number(tool), Number(main)); }))
            << caption << " went behind the main window";
        EXPECT_TRUE(Eventually([&] { return ActiveWindow() == Number(tool); }))
            << caption << " did not get the focus back";
    }

    XSession x;
    ProgramFolder program;
    std::string runtime;
    pid_t pid = -1;
    std::string main;
    std::string mainIcon;
};

TEST_F(DesktopTest, MainWindowAndToolWindows) {
    EXPECT_EQ(Caption(main), "Quipmill for Windows v1.5");
    // The class the launcher's StartupWMClass names, so a dock matches the two.
    EXPECT_NE(Output("xprop -id " + main + " WM_CLASS").find("\"quipmill\", \"Quipmill\""),
              std::string::npos)
        << Output("xprop -id " + main + " WM_CLASS");
    EXPECT_TRUE(Eventually([&] { return OffCentre(*GeometryOf(main)) <= 1; }));

    const struct {
        const char* caption;
        int buttonX;  // the toolbar button that opens it
    } tools[] = {{"Search For Taglines", 104}, {"About Quipmill", 457}, {"Export Taglines", 248}};
    for (const auto& t : tools) {
        if (std::string(t.caption) == "Export Taglines") {
            Click(main, 100, 100);  // a line to export, typed into the results window
            RunQuietly("xdotool type --delay 20 'one line'");
        }
        // Twice: the second showing stands where the first did.
        for (int round = 0; round < 2; ++round) {
            Click(main, t.buttonX, 16);
            const std::string tool = FindWindow(t.caption);
            ASSERT_FALSE(tool.empty()) << t.caption << " did not come up";
            ExpectOwnLook(tool, t.caption, {Number(main)});
            ExpectHeldAbove(tool, t.caption);
            Key("Escape");
            EXPECT_TRUE(Eventually([&] { return !Visible(t.caption); }));
        }
    }
}

TEST_F(DesktopTest, ProgressWindowAndMessageBoxes) {
    // The de-dupe's last box comes up over its progress window.
    Click(main, 168, 16);
    const std::string box = FindWindow("Information");
    ASSERT_FALSE(box.empty()) << "no box at the end of the de-dupe";
    const std::string progress = FindWindow("Please Wait...");
    ASSERT_FALSE(progress.empty());
    ExpectOwnLook(progress, "Please Wait...", {Number(main)});
    ExpectOwnLook(box, "Information", {Number(main), Number(progress)});
    ExpectHeldAbove(box, "Information");
    EXPECT_TRUE(Above(Number(box), Number(progress)));
    Key("Return");

    // The Exit button's question.
    Click(main, 505, 16);
    const std::string question = FindWindow("Confirm");
    ASSERT_FALSE(question.empty());
    ExpectOwnLook(question, "Confirm", {Number(main)});
    ExpectHeldAbove(question, "Confirm");
    Key("Escape");

    // The standard error box: the tagline file gone.
    ::unlink(program.file("tags.tag").c_str());
    Click(main, 136, 16);
    const std::string error = FindWindow("Quipmill for Windows$");
    ASSERT_FALSE(error.empty());
    std::vector<long> owners = {Number(main)};
    std::istringstream sorting(Output("xdotool search --onlyvisible --name '^Please Wait'"));
    for (std::string id; sorting >> id;) {
        owners.push_back(Number(id));
    }
    ExpectOwnLook(error, "Quipmill for Windows", owners);
    ExpectHeldAbove(error, "Quipmill for Windows");
    Key("Return");
}

// A signal that asks the program to end while a box or a file dialog waits
// on the screen: it is answered as Esc would answer it, the handler goes on
// by that answer, no later box waits, and the program ends.
TEST(StoppedWhileABoxWaits, TheBoxIsAnsweredAndTheProgramEnds) {
    XSession x;
    if (const std::string why = x.start(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const std::string stopped = "; no operation was cut short.\n";
    const struct {
        const char* name;
        std::vector<std::string> args;
        bool backupThere;
        bool tagFileThere;
        int clickX;           // the toolbar button clicked first; 0 for none
        const char* waiting;  // the caption of what waits
        int signal;
        int status;
        std::string err;
        std::string tagFileAfter;
    } cases[] = {
        {"/S, the start's warning",
         {"/S"},
         false,
         true,
         0,
         "Warning",
         SIGTERM,
         1,
         "Quipmill for Windows: Stopped by signal SIGTERM" + stopped,
         "b\r\na\r\nb\r\n"},
        {"/D, a second warning after the one answered",
         {"/D"},
         false,
         false,
         0,
         "Warning",
         SIGINT,
         1,
         "Warning: Tagline File Specified In QUIPMILL.INI Can Not Be Found!\n"
         "Quipmill for Windows: Stopped by signal SIGINT" +
             stopped,
         ""},
        {"the windows, the start's warning", {}, true, false, 0, "Warning", SIGHUP, 0, "", ""},
        {"the windows, Exit's question",
         {},
         true,
         true,
         505,
         "Confirm",
         SIGTERM,
         0,
         "",
         "b\r\na\r\nb\r\n"},
        {"the windows, the Open dialog",
         {},
         true,
         true,
         24,
         "Open Tagline File",
         SIGINT,
         0,
         "",
         "b\r\na\r\nb\r\n"},
        {"the windows, the de-dupe's last box",
         {},
         true,
         true,
         168,
         "Information",
         SIGTERM,
         0,
         "",
         "a\r\nb\r\n"},
    };
    for (const auto& c : cases) {
        ProgramFolder program;
        if (c.tagFileThere) {
            WriteBytes(program.file("tags.tag"), "b\r\na\r\nb\r\n");
        }
        if (c.backupThere) {
            WriteBytes(program.file("tags.bak"), "");
        }
        program.ini(program.file("tags.tag"), program.file("tags.bak"));
        // Standard error is compared whole: a sanitized build's leak checker
        // leaves out what the system's D-Bus library keeps on the X platform.
        const std::string suppressions = program.file("leaks.supp");
        WriteBytes(suppressions, "leak:libdbus-1.so\n");
        program.inChild = [suppressions] {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            DefaultSignals();
            ::setenv("QT_QPA_PLATFORM", "xcb", 1);
            ::setenv("LSAN_OPTIONS", ("print_suppressions=0:suppressions=" + suppressions).c_str(),
                     1);
        };
        const pid_t pid = program.start(c.args);
        if (c.clickX != 0) {
            const std::string main = FindWindow("Quipmill for Windows v");
            ASSERT_FALSE(main.empty()) << c.name;
            ASSERT_TRUE(Eventually([&] { return GeometryOf(main).has_value(); })) << c.name;
            Click(main, c.clickX, 16);
        }
        ASSERT_FALSE(FindWindow(c.waiting).empty()) << c.name << ": nothing waits";
        ::kill(pid, c.signal);
        EXPECT_EQ(WaitForChild(pid, std::chrono::seconds(120)), c.status) << c.name;
        EXPECT_EQ(ReadBytes(program.file("stderr.txt")), c.err) << c.name;
        if (c.tagFileThere) {
            EXPECT_EQ(ReadBytes(program.file("tags.tag")), c.tagFileAfter) << c.name;
        }
        // The backup the start's warning promised is there: the warning was
        // answered, and the start went on by that answer.
        EXPECT_TRUE(PathExists(program.file("tags.bak"))) << c.name;
    }
}

TEST_F(DesktopTest, TheMainWindowHasTheFocusAfterEverySearchBox) {
    // The window manager gave the focus to no window now and then: each
    // round must end with the main window active.
    for (int round = 0; round < 20; ++round) {
        Click(main, 104, 16);
        ASSERT_FALSE(FindWindow("Search For Taglines").empty()) << "round " << round;
        RunQuietly("xdotool type --delay 20 alpha");
        Key("Return");
        const std::string box = FindWindow("Information");
        ASSERT_FALSE(box.empty()) << "round " << round;
        EXPECT_TRUE(Eventually([&] { return ActiveWindow() == Number(box); })) << "round " << round;
        Key("Return");
        ASSERT_TRUE(Eventually([] { return !Visible("Information"); })) << "round " << round;
        ASSERT_TRUE(Eventually([] { return !Visible("Search For Taglines"); }))
            << "round " << round;
        EXPECT_TRUE(Eventually([&] { return ActiveWindow() == Number(main); }))
            << "round " << round << ": the focus is on " << ActiveWindow();
    }
}

TEST_F(DesktopTest, ASecondCopyStandsOffTheFirstAndItsBoxIsOnTop) {
    // The first copy is busy with its about box; the program folder is held
    // as another copy's sort holds it, so the second copy's sort fails.
    Click(main, 457, 16);
    const std::string about = FindWindow("About Quipmill");
    ASSERT_FALSE(about.empty());
    ASSERT_TRUE(Eventually([&] { return ActiveWindow() == Number(about); }));
    const int folder = ::open(program.file("").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    ASSERT_EQ(::flock(folder, LOCK_EX | LOCK_NB), 0);

    const pid_t second = program.start({"/S"});
    std::string secondMain;
    ASSERT_TRUE(Eventually([&] {
        std::istringstream ids(
            Output("xdotool search --onlyvisible --name '^Quipmill for Windows v'"));
        for (std::string id; ids >> id;) {
            if (id != main) {
                secondMain = id;
            }
        }
        return !secondMain.empty();
    })) << "the second copy's main window did not come up";
    const std::string box = FindWindow("Quipmill for Windows$");
    ASSERT_FALSE(box.empty()) << "no box for the held folder";
    EXPECT_EQ(Caption(box), "Quipmill for Windows");
    EXPECT_EQ(TransientFor(box), Number(secondMain));
    for (const std::string& under : {secondMain, main, about}) {
        EXPECT_TRUE(Eventually([&] { return Above(Number(box), Number(under)); }))
            << "the box is under " << under;
    }
    EXPECT_TRUE(Eventually([&] { return ActiveWindow() == Number(box); }));
    const std::optional<Geometry> first = GeometryOf(main);
    const std::optional<Geometry> other = GeometryOf(secondMain);
    ASSERT_TRUE(first && other);
    EXPECT_GE(other->x - first->x, 10);
    EXPECT_GE(other->y - first->y, 10);

    Key("Return");
    int status = 0;
    EXPECT_TRUE(Eventually([&] { return ::waitpid(second, &status, WNOHANG) == second; }));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    ::close(folder);
}

}  // namespace
