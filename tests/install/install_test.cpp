// SPDX-License-Identifier: GPL-3.0-or-later
// The program as `cmake --install` lays it down and as its Debian package
// holds it: an installed copy keeps every file in the user's folders (its
// bin folder read-only), a portable copy keeps today's rules, and the
// terminal's commands need no display.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "core/profile.h"
#include "quipmill_version.h"
#include "start/program_location.h"
#include "tempdir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// What --version prints: the version, then the licence.
std::string VersionText() {
    return "quipmill " + std::string(quip::kVersion) +
           "\nLicense GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

// A program started with the environment of the test, less the variables
// named with an empty value and with the others set; its output goes to
// files in folder named after tag.
struct Started {
    pid_t pid = -1;
    std::string outPath;
    std::string errPath;
};

Started StartProgram(const std::vector<std::string>& argv,
                     const std::map<std::string, std::string>& env, const std::string& folder,
                     const std::string& tag = "") {
    std::vector<std::string> entries;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (env.count(entry.substr(0, entry.find('='))) == 0) {
            entries.push_back(entry);
        }
    }
    for (const auto& [name, value] : env) {
        if (!value.empty()) {
            entries.push_back(name + "=" + value);
        }
    }
    Started started{-1, folder + "/.stdout" + tag, folder + "/.stderr" + tag};
    started.pid = ::fork();
    if (started.pid == 0) {
        const int out = ::open(started.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(started.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        ::dup2(err, 2);
        std::vector<char*> args;
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& e : entries) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        ::execve(argv[0].c_str(), args.data(), envp.data());
        ::_exit(127);
    }
    return started;
}

// Waits for a started program; its output files are removed. One that does
// not end within the limit (only a hang reaches it) is stopped.
Result Finish(const Started& started, std::chrono::milliseconds limit = std::chrono::seconds(120)) {
    Result r;
    r.status = WaitForChild(started.pid, limit);
    r.out = ReadBytes(started.outPath);
    r.err = ReadBytes(started.errPath);
    fs::remove(started.outPath);
    fs::remove(started.errPath);
    return r;
}

// Runs a program as StartProgram starts it, to its end.
Result RunProgram(const std::vector<std::string>& argv,
                  const std::map<std::string, std::string>& env, const std::string& folder,
                  std::chrono::milliseconds limit = std::chrono::seconds(120)) {
    return Finish(StartProgram(argv, env, folder), limit);
}

// Every name under a folder with its size and last change: what a run wrote.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        struct stat st {};
        ::lstat(entry.path().c_str(), &st);
        names[entry.path().string()] =
            std::to_string(st.st_size) + "@" + std::to_string(st.st_mtim.tv_sec) + "." +
            std::to_string(st.st_mtim.tv_nsec) + " " + std::to_string(st.st_mode);
    }
    return names;
}

// Whether a tool is there; folder takes the run's output meanwhile.
bool Have(const char* tool, const std::string& folder) {
    return RunProgram({"/bin/sh", "-c", std::string("command -v ") + tool}, {}, folder).status == 0;
}

class Installed : public ::testing::Test {
protected:
    TempDir dir;
    std::string prefix = dir.file("prefix");
    std::string home = dir.file("home");
    std::string config = dir.file("home/config");
    std::string data = dir.file("home/data");

    void SetUp() override {
        fs::create_directories(home);
        const Result r = RunProgram(
            {CMAKE_COMMAND, "--install", QUIPMILL_BUILD_DIR, "--prefix", prefix}, {}, dir.path());
        ASSERT_EQ(r.status, 0) << r.out << r.err;
    }

    // The user's folders, and no display unless the offscreen platform.
    std::map<std::string, std::string> user(bool offscreen) const {
        return {{"HOME", home},
                {"XDG_CONFIG_HOME", config},
                {"XDG_DATA_HOME", data},
                {"XDG_RUNTIME_DIR", dir.path()},
                {"DISPLAY", ""},
                {"WAYLAND_DISPLAY", ""},
                {"QT_QPA_PLATFORM", offscreen ? "offscreen" : ""}};
    }
    Result quipmill(const std::string& program, std::vector<std::string> args,
                    bool offscreen = true) {
        args.insert(args.begin(), program);
        return RunProgram(args, user(offscreen), home);
    }
    std::string installed() const { return prefix + "/bin/quipmill"; }
    std::string ini() const { return config + "/quipmill/QUIPMILL.INI"; }
};

// The width and height a PNG file's header gives, or {0, 0}.
std::pair<unsigned, unsigned> PngSize(const std::string& bytes) {
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
        bytes.compare(12, 4, "IHDR") != 0) {
        return {0, 0};
    }
    auto number = [&bytes](std::size_t at) {
        unsigned n = 0;
        for (std::size_t i = at; i < at + 4; ++i) {
            n = n << 8 | static_cast<unsigned char>(bytes[i]);
        }
        return n;
    };
    return {number(16), number(20)};
}

// The lines of a checker's output that report something of the kinds given
// (E error, W warning, I info, P pedantic, X experimental, N note).
std::string Findings(const Result& r, const std::string& kinds = "EWIPXN") {
    std::string found;
    std::size_t at = 0;
    const std::string text = r.out + r.err;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end;
        const std::string line = text.substr(at, end - at);
        if (line.size() > 2 && line[1] == ':' && kinds.find(line[0]) != std::string::npos) {
            found += line + "\n";
        }
        at = end + 1;
    }
    return found;
}

TEST_F(Installed, TheInstallLaysDownTheProgramAndWhatTheDesktopNeeds) {
    const std::string id = QUIPMILL_APP_ID;
    const std::string desktop = prefix + "/share/applications/" + id + ".desktop";
    const std::string metainfo = prefix + "/share/metainfo/" + id + ".metainfo.xml";
    const std::string manual = prefix + "/share/man/man1/quipmill.1.gz";
    const std::string mime = prefix + "/share/mime/packages/" + id + ".xml";
    const std::string doc = prefix + "/share/doc/quipmill/";
    for (const std::string& file :
         {installed(), desktop, metainfo, manual, mime, prefix + "/share/quipmill/installed"}) {
        EXPECT_TRUE(fs::is_regular_file(file)) << file;
    }
    EXPECT_EQ(ReadBytes(doc + "README.md"), ReadBytes(QUIPMILL_SOURCE_DIR "/README.md"));
    // What only a Debian package holds (debian/'s changelog, copyright and
    // lintian's overrides) stays out of a plain install.
    for (const auto& entry : fs::recursive_directory_iterator(prefix)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name.rfind("changelog", 0) != 0 && name != "copyright" && name != "lintian")
            << entry.path();
    }
    EXPECT_EQ(ReadBytes(prefix + "/share/icons/hicolor/scalable/apps/" + id + ".svg"),
              ReadBytes(QUIPMILL_ICON));
    for (unsigned size : {16u, 32u, 48u, 64u, 128u, 256u}) {
        const std::string png = prefix + "/share/icons/hicolor/" + std::to_string(size) + "x" +
                                std::to_string(size) + "/apps/" + id + ".png";
        EXPECT_EQ(PngSize(ReadBytes(png)), std::make_pair(size, size)) << png;
    }
    EXPECT_EQ(::access(installed().c_str(), X_OK), 0);

    // The launcher claims tagline files only (never every text file, which
    // would make the program the opener its own Edit button starts).
    const std::string launcher = ReadBytes(desktop);
    for (const std::string& line : std::vector<std::string>{
             "[Desktop Entry]\n", "\nType=Application\n", "\nExec=quipmill %f\n",
             "\nTryExec=quipmill\n", "\nIcon=" + id + "\n", "\nCategories=Utility;TextTools;\n",
             "\nMimeType=text/x-tagline;\n", "\nStartupNotify=true\n",
             "\nStartupWMClass=Quipmill\n", "\nActions=sort;dedupe;\n", "\n[Desktop Action sort]\n",
             "\nExec=quipmill /S\n", "\n[Desktop Action dedupe]\n", "\nExec=quipmill /D\n"}) {
        EXPECT_NE(launcher.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(launcher.find("text/plain"), std::string::npos);
    const std::string meta = ReadBytes(metainfo);
    for (const std::string& part :
         {"<release version=\"" + std::string(quip::kVersion) + "\"",
          std::string("<project_license>GPL-3.0-or-later</project_license>"),
          std::string("<url type=\"homepage\">"), std::string("<screenshot type=\"default\">")}) {
        EXPECT_NE(meta.find(part), std::string::npos) << part;
    }

    // The manual page, as man reads it.
    const std::string page = dir.file("quipmill.1");
    ASSERT_EQ(
        RunProgram({"/bin/sh", "-c", "gzip -dc '" + manual + "' > '" + page + "'"}, {}, dir.path())
            .status,
        0);
    const std::string text = ReadBytes(page);
    EXPECT_NE(text.find("0 3 * * 0 quipmill /D"), std::string::npos);
    for (const char* section :
         {"\n.SH ENVIRONMENT\n", "\n.SH AUTHOR\n", "\n.SH REPORTING BUGS\n", "\n.SH COPYRIGHT\n"}) {
        EXPECT_NE(text.find(section), std::string::npos) << section;
    }

    // The distributions' own checkers find nothing to say.
    if (Have("appstreamcli", dir.path())) {
        const Result valid = RunProgram(
            {"/usr/bin/env", "appstreamcli", "validate", "--pedantic", "--no-net", metainfo}, {},
            dir.path());
        EXPECT_EQ(valid.status, 0) << valid.out << valid.err;
        EXPECT_EQ(Findings(valid), "") << valid.out;
    }
    if (Have("desktop-file-validate", dir.path())) {
        const Result valid =
            RunProgram({"/usr/bin/env", "desktop-file-validate", desktop}, {}, dir.path());
        EXPECT_EQ(valid.status, 0) << valid.out << valid.err;
        EXPECT_EQ(valid.out + valid.err, "");
    }
    if (Have("groff", dir.path())) {
        // Every macro known, every line set without a warning.
        const Result typeset =
            RunProgram({"/usr/bin/env", "groff", "-man", "-ww", "-z", page}, {}, dir.path());
        EXPECT_EQ(typeset.status, 0);
        EXPECT_EQ(typeset.err, "");
    }
    if (Have("mandoc", dir.path())) {
        const Result lint =
            RunProgram({"/usr/bin/env", "mandoc", "-T", "lint", "-W", "all", page}, {}, dir.path());
        EXPECT_EQ(lint.status, 0) << lint.out << lint.err;
        EXPECT_EQ(lint.out + lint.err, "");
    }
    // The MIME database gives *.tag files the type, a kind of plain text.
    if (Have("update-mime-database", dir.path())) {
        const std::string mimeRoot = dir.file("mime");
        fs::create_directories(mimeRoot + "/packages");
        fs::copy_file(mime, mimeRoot + "/packages/" + id + ".xml");
        const Result made =
            RunProgram({"/usr/bin/env", "update-mime-database", mimeRoot}, {}, dir.path());
        EXPECT_EQ(made.status, 0) << made.out << made.err;
        EXPECT_NE(ReadBytes(mimeRoot + "/globs").find("text/x-tagline:*.tag\n"), std::string::npos);
        EXPECT_NE(ReadBytes(mimeRoot + "/subclasses").find("text/x-tagline text/plain\n"),
                  std::string::npos);
    }
}

TEST_F(Installed, KeepsEveryFileInTheUsersFoldersAndNothingBesideItself) {
    ::chmod((prefix + "/bin").c_str(), 0555);
    const auto before = Snapshot(prefix);

    // The first start writes the starter settings and, unattended, shows no
    // box: with no tagline file named yet, the sort reports that.
    Result first = quipmill(installed(), {"/S"});
    EXPECT_EQ(first.status, 1);
    EXPECT_EQ(first.err.find("Information:"), std::string::npos) << first.err;
    EXPECT_NE(first.err.find("Error: No Tagline File Selected!\n"), std::string::npos) << first.err;
    ASSERT_TRUE(fs::is_regular_file(ini()));
    const std::string backup = data + "/quipmill/quipmill.bak";
    EXPECT_EQ(quip::ProfileFile(ini()).read("Backup", "BackupFile"), backup);
    EXPECT_TRUE(fs::is_regular_file(backup));

    // A tagline file named in those settings (as Configure saves it): sorted,
    // then de-duped, with the backup in the data folder.
    const std::string tags = home + "/tags.tag";
    WriteBytes(tags, "pear\r\nApple\r\npear\r\napple\r\n");
    quip::ProfileFile(ini()).write("Defaults", "TagFile", tags);
    Result sort = quipmill(installed(), {"/S"});
    EXPECT_EQ(sort.status, 0) << sort.err;
    EXPECT_EQ(ReadBytes(tags), "Apple\r\napple\r\npear\r\npear\r\n");
    EXPECT_EQ(ReadBytes(backup), "pear\r\nApple\r\npear\r\napple\r\n");
    Result dedupe = quipmill(installed(), {"/D"});
    EXPECT_EQ(dedupe.status, 0) << dedupe.err;
    EXPECT_EQ(ReadBytes(tags), "Apple\r\npear\r\n");

    // Nothing was written in the install; the settings' folder holds the
    // settings file and nothing left over.
    EXPECT_EQ(Snapshot(prefix), before);
    std::vector<std::string> inConfig;
    for (const auto& entry : fs::directory_iterator(config + "/quipmill")) {
        inConfig.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(inConfig, std::vector<std::string>{"QUIPMILL.INI"});
}

// Copies started at the same moment, none with settings yet: each ends up
// reading the one starter file, and none says more than a start with
// settings and no tagline file says.
TEST_F(Installed, CopiesStartedTogetherShareOneStarterFile) {
    const std::string backup = data + "/quipmill/quipmill.bak";
    for (int round = 0; round < 20; ++round) {
        fs::remove_all(config);
        fs::remove_all(data);
        std::vector<Started> copies;
        for (int copy = 0; copy < 3; ++copy) {
            copies.push_back(
                StartProgram({installed(), "/S"}, user(true), home, std::to_string(copy)));
        }
        for (const Started& copy : copies) {
            const Result r = Finish(copy);
            EXPECT_EQ(r.status, 1) << "round " << round;
            EXPECT_EQ(r.err, "Error: No Tagline File Selected!\n") << "round " << round;
        }
        EXPECT_EQ(ReadBytes(ini()), quip::StarterSettingsText(backup)) << "round " << round;
        EXPECT_TRUE(fs::is_regular_file(backup)) << "round " << round;
        std::vector<std::string> inConfig;
        for (const auto& entry : fs::directory_iterator(config + "/quipmill")) {
            inConfig.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(inConfig, std::vector<std::string>{"QUIPMILL.INI"}) << "round " << round;
    }
}

// XDG_CONFIG_HOME or XDG_DATA_HOME naming a file: the one box says so and
// the run ends; nothing is written anywhere.
TEST_F(Installed, AUserFolderThatIsAFileIsSaidSo) {
    const std::string file = home + "/a file";
    WriteBytes(file, "mine");
    const struct {
        const char* variable;
        std::string config;
        std::string data;
    } cases[] = {{"XDG_CONFIG_HOME", file, data}, {"XDG_DATA_HOME", config, file}};
    for (const auto& c : cases) {
        for (const char* sw : {"/S", "/D"}) {
            // As cron runs it: no display, no platform, no runtime folder.
            auto env = user(false);
            env["XDG_RUNTIME_DIR"] = "";
            env["XDG_CONFIG_HOME"] = c.config;
            env["XDG_DATA_HOME"] = c.data;
            const Result r = RunProgram({installed(), sw}, env, home);
            EXPECT_EQ(r.status, 1) << c.variable << " " << sw;
            EXPECT_EQ(r.err, "Error: " + std::string(c.variable) + " Names " + file +
                                 ", Which Is Not A Folder.  Unable To Continue!\n")
                << c.variable << " " << sw;
            EXPECT_EQ(ReadBytes(file), "mine");
            EXPECT_FALSE(fs::exists(config)) << c.variable;
            EXPECT_FALSE(fs::exists(data)) << c.variable;
        }
    }
}

TEST_F(Installed, APortableCopyWithoutSettingsStillStopsWithItsBox) {
    // The same program in a folder of its own: its settings file would lie
    // beside it, and without one it stops at once.
    const std::string portable = dir.file("portable/quipmill");
    fs::create_directories(dir.file("portable"));
    fs::copy_file(installed(), portable);
    const Result r = quipmill(portable, {"/S"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Error: No Backup File Specified In QUIPMILL.INI.  Unable To Continue!\n"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(config));
    EXPECT_FALSE(fs::exists(data));
}

TEST_F(Installed, TerminalCommandsNeedNoDisplay) {
    const std::string tags = home + "/tags.tag";
    WriteBytes(tags, "\r\nOnly this one\r\n\r\n");
    const struct {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string out;  // "" : nothing
        std::string err;  // part of it; "" : nothing at all
    } cases[] = {
        {"--version", {"--version"}, 0, VersionText(), ""},
        {"--pick FILE", {"--pick", tags}, 0, "Only this one\n", ""},
        {"--pick, no settings yet", {"--pick"}, 1, "", "quipmill: no tagline file"},
        {"--pick, a missing file", {"--pick", home + "/none.tag"}, 1, "", "File not found"},
        {"--pick --cycle", {"--pick", "--cycle", tags}, 0, "Only this one\n", ""},
    };
    for (const auto& c : cases) {
        const Result r = quipmill(installed(), c.args, false);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.out, c.out) << c.name;
        if (c.err.empty()) {
            EXPECT_EQ(r.err, "") << c.name;
        } else {
            EXPECT_NE(r.err.find(c.err), std::string::npos) << c.name << ": " << r.err;
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.name << ": one line";
        }
    }
    const Result help = quipmill(installed(), {"--help"}, false);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Settings file: " + ini() + "\n"), std::string::npos) << help.out;
    // Asking writes nothing: no starter settings. The cycle's state is the
    // user's, in the XDG state folder.
    EXPECT_FALSE(fs::exists(config));
    EXPECT_TRUE(fs::exists(home + "/.local/state/quipmill/cycle.lock"));
}

// Makes the Debian package of the build folder with CPack into folder; gives
// the package's path, "" when it failed.
std::string MakePackage(const std::string& folder, const std::map<std::string, std::string>& env,
                        const std::string& runIn) {
    const Result made =
        RunProgram({CPACK_COMMAND, "-G", "DEB", "--config",
                    std::string(QUIPMILL_BUILD_DIR) + "/CPackConfig.cmake", "-B", folder},
                   env, runIn);
    EXPECT_EQ(made.status, 0) << made.out << made.err;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".deb") {
            return entry.path().string();
        }
    }
    return "";
}

// The usual uninstall of a `cmake --install` (every file its manifest names
// removed) removes what it laid down, also after a package was made from the
// same build folder.
TEST_F(Installed, TheManifestStillNamesTheInstallAfterAPackageIsMade) {
    if (!Have("dpkg-deb", dir.path())) {
        GTEST_SKIP() << "no dpkg-deb (apt-get install dpkg-dev)";
    }
    ASSERT_NE(MakePackage(dir.file("package"), {}, dir.path()), "");
    const std::string manifest =
        ReadBytes(std::string(QUIPMILL_BUILD_DIR) + "/install_manifest.txt");
    std::size_t files = 0;
    for (std::size_t at = 0; at < manifest.size();) {
        const std::size_t end = manifest.find('\n', at);
        const std::string file = manifest.substr(at, end - at);
        at = end == std::string::npos ? manifest.size() : end + 1;
        EXPECT_EQ(file.rfind(prefix + "/", 0), 0u) << file;
        EXPECT_TRUE(fs::remove(file)) << file;
        ++files;
    }
    EXPECT_GT(files, 10u);
    for (const auto& entry : fs::recursive_directory_iterator(prefix)) {
        EXPECT_TRUE(entry.is_directory()) << entry.path() << " was left by the uninstall";
    }
}

// Two package builds of the same sources give the same bytes.
TEST(DebianPackage, IsReproducible) {
    TempDir dir;
    if (!Have("dpkg-deb", dir.path())) {
        GTEST_SKIP() << "no dpkg-deb (apt-get install dpkg-dev)";
    }
    const std::map<std::string, std::string> epoch = {{"SOURCE_DATE_EPOCH", "1766577600"}};
    const std::string first = MakePackage(dir.file("first"), epoch, dir.path());
    const std::string second = MakePackage(dir.file("second"), epoch, dir.path());
    ASSERT_NE(first, "");
    ASSERT_NE(second, "");
    EXPECT_TRUE(ReadBytes(first) == ReadBytes(second)) << first << " and " << second << " differ";
}

// The Debian package, unpacked into a root of its own: its program runs
// installed from there.
TEST(DebianPackage, ItsUnpackedProgramRunsInstalled) {
    TempDir dir;
    for (const char* tool : {"dpkg-deb", "dpkg-shlibdeps"}) {
        if (!Have(tool, dir.path())) {
            GTEST_SKIP() << "no " << tool << " (apt-get install dpkg-dev)";
        }
    }
    const std::string deb = MakePackage(dir.file("package"), {}, dir.path());
    // A native package: the project's version, no Debian revision.
    ASSERT_EQ(
        fs::path(deb).filename().string().rfind("quipmill_" + std::string(quip::kVersion) + "_", 0),
        0u)
        << deb;

    // A package a distribution could ship: lintian has no error, warning or
    // pedantic note (the exceptions are justified in the package's overrides).
    if (Have("lintian", dir.path())) {
        const Result lint =
            RunProgram({"/usr/bin/env", "lintian", "--pedantic", "--tag-display-limit", "0", deb},
                       {}, dir.path());
        EXPECT_EQ(Findings(lint, "EWPX"), "") << lint.out << lint.err;
        EXPECT_EQ(lint.out.find("hardening-"), std::string::npos) << lint.out;
    }
    for (const auto& [field, value] : std::vector<std::pair<std::string, std::string>>{
             {"Version", std::string(quip::kVersion) + "\n"},
             {"Recommends", "xdg-utils, qt6-translations-l10n\n"},
             {"Homepage", "https://quipmill.github.io/\n"},
             {"Maintainer", "Quipmill developers <developers@quipmill.github.io>\n"}}) {
        EXPECT_EQ(RunProgram({"/usr/bin/env", "dpkg-deb", "-f", deb, field}, {}, dir.path()).out,
                  value)
            << field;
    }

    const Result depends =
        RunProgram({"/usr/bin/env", "dpkg-deb", "-f", deb, "Depends"}, {}, dir.path());
    for (const char* package : {QUIPMILL_SVG_PLUGIN_PACKAGE, "libqt6widgets6", "libicu"}) {
        EXPECT_NE(depends.out.find(package), std::string::npos) << depends.out;
    }
    const std::string root = dir.file("root");
    ASSERT_EQ(RunProgram({"/usr/bin/env", "dpkg-deb", "-x", deb, root}, {}, dir.path()).status, 0);
    const std::string program = root + "/usr/bin/quipmill";
    // The package holds what a plain install leaves out, from debian/.
    EXPECT_EQ(ReadBytes(root + "/usr/share/doc/quipmill/copyright"),
              ReadBytes(QUIPMILL_SOURCE_DIR "/debian/copyright"));
    EXPECT_EQ(ReadBytes(root + "/usr/share/lintian/overrides/quipmill"),
              ReadBytes(QUIPMILL_SOURCE_DIR "/debian/quipmill.lintian-overrides"));
    for (const char* file : {"changelog.gz", "README.md"}) {
        EXPECT_TRUE(fs::is_regular_file(root + "/usr/share/doc/quipmill/" + file)) << file;
    }

    const std::string home = dir.file("home");
    fs::create_directories(home + "/config/quipmill");
    const std::map<std::string, std::string> env = {{"HOME", home},
                                                    {"XDG_CONFIG_HOME", home + "/config"},
                                                    {"XDG_DATA_HOME", home + "/data"},
                                                    {"XDG_RUNTIME_DIR", dir.path()},
                                                    {"DISPLAY", ""},
                                                    {"QT_QPA_PLATFORM", ""}};
    const Result version = RunProgram({program, "--version"}, env, dir.path());
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, VersionText());

    // Settings in the user's folder, none beside the program: a sort there
    // can only come from an installed start.
    const std::string tags = home + "/tags.tag";
    WriteBytes(tags, "b\r\na\r\n");
    WriteBytes(home + "/config/quipmill/QUIPMILL.INI",
               "[Defaults]\nTagFile=" + tags + "\n[Backup]\nBackupFile=" + home + "/tags.bak\n");
    auto offscreen = env;
    offscreen["QT_QPA_PLATFORM"] = "offscreen";
    const Result sort = RunProgram({program, "/S"}, offscreen, dir.path());
    EXPECT_EQ(sort.status, 0) << sort.err;
    EXPECT_EQ(ReadBytes(tags), "a\r\nb\r\n");
    EXPECT_EQ(ReadBytes(home + "/tags.bak"), "b\r\na\r\n");
}

// The files of the checkout, without any build folder, copied into source;
// gives their names (relative to source), empty when the copy failed.
std::vector<std::string> CopyCheckout(const std::string& source, const std::string& runIn) {
    fs::create_directories(source);
    const Result copied = RunProgram(
        {"/bin/sh", "-c",
         "cd '" + std::string(QUIPMILL_SOURCE_DIR) +
             "' && git -c safe.directory='*' ls-files -z --cached --others --exclude-standard | "
             "xargs -0 cp --parents -t '" +
             source + "'"},
        {}, runIn);
    EXPECT_EQ(copied.status, 0) << copied.err;
    std::vector<std::string> names;
    if (copied.status == 0) {
        for (const auto& entry : fs::recursive_directory_iterator(source)) {
            if (!entry.is_directory()) {
                names.push_back(fs::relative(entry.path(), source).string());
            }
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Runs dpkg-buildpackage with args in source (its results land beside it);
// gives whether it succeeded, the end of its output in the failure.
::testing::AssertionResult BuildPackage(const std::string& source, const std::string& args,
                                        const std::string& runIn) {
    // The whole program built anew: many minutes on a loaded machine of two processors.
    const Result built =
        RunProgram({"/bin/sh", "-c", "cd '" + source + "' && dpkg-buildpackage -us -uc " + args},
                   {}, runIn, std::chrono::minutes(20));
    if (built.status == 0) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << built.out.substr(built.out.size() > 4000 ? built.out.size() - 4000 : 0) << built.err;
}

// The tools the debian/ folder's builds need, or why a test skips.
std::string MissingPackageTools(const std::string& folder) {
    for (const char* tool : {"dpkg-buildpackage", "dh", "git", "lintian"}) {
        if (!Have(tool, folder)) {
            return std::string("no ") + tool + " (apt-get install dpkg-dev debhelper git lintian)";
        }
    }
    return "";
}

// The debian/ folder: dpkg-buildpackage builds the package from a copy of
// the sources with the distribution's flags, and lintian finds nothing.
TEST(DebianSource, BuildsAPackageLintianAccepts) {
    TempDir dir;
    if (const std::string why = MissingPackageTools(dir.path()); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const std::string source = dir.file("quipmill");
    ASSERT_FALSE(CopyCheckout(source, dir.path()).empty());
    ASSERT_TRUE(fs::is_regular_file(source + "/debian/control"));
    ASSERT_TRUE(BuildPackage(
        source,
        "-b -j" + std::to_string(std::max(1u, std::min(8u, std::thread::hardware_concurrency()))),
        dir.path()));
    // A native package: the project's version, no Debian revision.
    std::string found;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("quipmill_" + std::string(quip::kVersion) + "_", 0) == 0 &&
            entry.path().extension() == ".deb") {
            found = entry.path().string();
        }
    }
    ASSERT_NE(found, "");
    const Result lint =
        RunProgram({"/usr/bin/env", "lintian", "--pedantic", "--tag-display-limit", "0", found}, {},
                   dir.path());
    EXPECT_EQ(Findings(lint, "EWPX"), "") << lint.out << lint.err;
    EXPECT_EQ(lint.out.find("hardening-"), std::string::npos) << lint.out;

    // debhelper, not the install rules, brings what only the package holds.
    const Result contents =
        RunProgram({"/usr/bin/env", "dpkg-deb", "--contents", found}, {}, dir.path());
    for (const char* file :
         {"./usr/share/doc/quipmill/README.md.gz", "./usr/share/doc/quipmill/changelog.gz",
          "./usr/share/doc/quipmill/copyright", "./usr/share/lintian/overrides/quipmill"}) {
        EXPECT_NE(contents.out.find(std::string(" ") + file + "\n"), std::string::npos)
            << file << "\n"
            << contents.out;
    }
}

// dpkg-buildpackage -S: a native source package (no revision, no upstream
// tarball) whose tarball gives back the checkout and nothing more, build
// folders left out, that lintian accepts, naming its autopkgtest.
TEST(DebianSource, BuildsASourcePackageOfTheCheckout) {
    TempDir dir;
    if (const std::string why = MissingPackageTools(dir.path()); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const std::string source = dir.file("quipmill");
    const std::vector<std::string> checkout = CopyCheckout(source, dir.path());
    ASSERT_FALSE(checkout.empty());
    // What the project's scripts and a build leave in the tree.
    for (const char* leftover :
         {"build/CMakeCache.txt", "build-asan/quipmill", "src/.editor.swp"}) {
        fs::create_directories(fs::path(source + "/" + leftover).parent_path());
        WriteBytes(source + "/" + leftover, "left over");
    }
    ASSERT_TRUE(BuildPackage(source, "-S", dir.path()));

    const std::string base = dir.file("quipmill_" + std::string(quip::kVersion));
    const std::string dsc = "\n" + ReadBytes(base + ".dsc");
    for (const std::string& line : {std::string("\nFormat: 3.0 (native)\n"),
                                    "\nVersion: " + std::string(quip::kVersion) + "\n",
                                    std::string("\nTestsuite: autopkgtest\n")}) {
        EXPECT_NE(dsc.find(line), std::string::npos) << line << dsc;
    }
    EXPECT_TRUE(fs::is_regular_file(base + ".tar.xz"));
    const Result lint = RunProgram({"/usr/bin/env", "lintian", "--pedantic", "--tag-display-limit",
                                    "0", base + "_source.changes"},
                                   {}, dir.path());
    EXPECT_EQ(Findings(lint, "EWPX"), "") << lint.out << lint.err;

    // Unpacked, the source package is the checkout less git's own files.
    const std::string unpacked = dir.file("unpacked");
    const Result x =
        RunProgram({"/usr/bin/env", "dpkg-source", "-x", base + ".dsc", unpacked}, {}, dir.path());
    ASSERT_EQ(x.status, 0) << x.out << x.err;
    std::vector<std::string> expected;
    for (const std::string& name : checkout) {
        if (fs::path(name).filename().string().rfind(".git", 0) != 0) {
            expected.push_back(name);
        }
    }
    std::vector<std::string> got;
    for (const auto& entry : fs::recursive_directory_iterator(unpacked)) {
        if (!entry.is_directory()) {
            const std::string name = fs::relative(entry.path(), unpacked).string();
            got.push_back(name);
            EXPECT_EQ(ReadBytes(entry.path().string()), ReadBytes(source + "/" + name)) << name;
        }
    }
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);
}

}  // namespace
