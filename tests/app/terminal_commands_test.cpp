// The commands that answer on the terminal: what they write and their status.

#include "app/terminal_commands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "quipmill_version.h"
#include "tempdir.h"

namespace {

// Runs the command-line entry point in-process and checks its exit status and the exact text it
// sends to each stream. RunCommand() hands it two temporary files in place of the terminal, and
// Contents() reads them back once the command has returned. The status is optional: a value means
// the command was answered on the terminal, an empty one that the arguments are meant for the
// windows. The tests cover the answered commands, the arguments passed on to the windows, and an
// output that refuses to be written.
struct Answer {
    std::optional<int> status;
    std::string out;
    std::string err;
};

// Rewinds first, because the command leaves the position at the end of what it wrote, then reads
// blocks of up to 4096 bytes until fread returns 0. It also closes the file, so a stream can be
// passed here only once.
std::string Contents(std::FILE* file) {
    std::string text;
    std::rewind(file);
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        text.append(buffer, got);
    }
    std::fclose(file);
    return text;
}

Answer RunCommand(const std::vector<std::string>& args, const std::string& settingsFile) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    Answer answer;
    // Must come before both Contents() calls, which close the streams the command writes to.
    answer.status = quip::RunTerminalCommand(args, settingsFile, out, err);
    answer.out = Contents(out);
    answer.err = Contents(err);
    return answer;
}

TEST(TerminalCommands, WhatEachWritesAndItsStatus) {
    TempDir dir;
    const std::string ini = dir.file("QUIPMILL.INI");
    const std::string tags = dir.file("tags.tag");
    const std::string empty = dir.file("empty.tag");
    // Just one line has text, so --pick has a single possible result however it chooses, and the
    // empty lines around it must never be picked.
    WriteBytes(tags, "\r\nThe one tagline\r\n\r\n");
    WriteBytes(empty, "\r\n\r\n");
    // Unix line ends are read as such; in a file with CRs an LF stays in its line.
    const std::string unix = dir.file("unix.tag");
    WriteBytes(unix, "\n\nOnly this one\n\n");
    const std::string mixed = dir.file("mixed.tag");
    WriteBytes(mixed, "\r\nOne\nline\r\n");
    // Lies in a folder that is not created. The cases that name a FILE use this path to show that
    // --pick then needs no settings file.
    const std::string noIni = dir.file("none/QUIPMILL.INI");
    const std::string iniWithTags = dir.file("with.ini");
    WriteBytes(iniWithTags, "[Defaults]\r\nTagFile=" + tags + "\r\n");
    const std::string iniWithout = dir.file("without.ini");
    WriteBytes(iniWithout, "[Defaults]\r\nTagFile=\r\n");

    // The failing rows expect status 1, nothing on the output and the reason on the error stream,
    // so a script that reads the output never takes a message for a tagline.
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string settingsFile;
        int status;
        std::string out;  // exact
        std::string err;  // exact
    } cases[] = {
        {"--version", {"--version"}, ini, 0, std::string("quipmill ") + quip::kVersion + "\n", ""},
        {"--pick FILE", {"--pick", tags}, noIni, 0, "The one tagline\n", ""},
        {"--pick, the default tagline file", {"--pick"}, iniWithTags, 0, "The one tagline\n", ""},
        {"--pick, LF line ends", {"--pick", unix}, noIni, 0, "Only this one\n", ""},
        {"--pick, an LF inside a CR LF line", {"--pick", mixed}, noIni, 0, "One\nline\n", ""},
        {"--pick, no settings file",
         {"--pick"},
         noIni,
         1,
         "",
         "quipmill: no tagline file: name one (--pick FILE), or as TagFile in " + noIni + "\n"},
        {"--pick, no default tagline file",
         {"--pick"},
         iniWithout,
         1,
         "",
         "quipmill: no tagline file: name one (--pick FILE), or as TagFile in " + iniWithout +
             "\n"},
        {"--pick, a file without a tagline",
         {"--pick", empty},
         ini,
         1,
         "",
         "quipmill: " + empty + ": holds no tagline\n"},
        {"--pick, a missing file",
         {"--pick", dir.file("gone.tag")},
         ini,
         1,
         "",
         "quipmill: " + dir.file("gone.tag") + ": File not found\n"},
        {"--pick, a settings file that is a folder",
         {"--pick"},
         dir.path(),
         1,
         "",
         "quipmill: cannot read " + dir.path() + ": File access denied\n"},
        {"--pick, two files",
         {"--pick", tags, tags},
         ini,
         1,
         "",
         "quipmill: --pick takes one tagline file at most\n"},
        {"--pick, an empty name",
         {"--pick", ""},
         ini,
         1,
         "",
         "quipmill: no tagline file: the name given is empty\n"},
    };
    for (const auto& c : cases) {
        const Answer answer = RunCommand(c.args, c.settingsFile);
        // ASSERT ends the test here when there is no status, because reading an empty optional on
        // the next line would be undefined.
        ASSERT_TRUE(answer.status.has_value()) << c.name;
        EXPECT_EQ(*answer.status, c.status) << c.name;
        EXPECT_EQ(answer.out, c.out) << c.name;
        EXPECT_EQ(answer.err, c.err) << c.name;
    }
}

TEST(TerminalCommands, HelpNamesTheOptionsAndTheSettingsFileInUse) {
    const Answer answer = RunCommand({"--help"}, "/home/someone/.config/quipmill/QUIPMILL.INI");
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(answer.err, "");
    // Only these parts are looked for, so the rest of the help text can be reworded freely. The
    // settings path is shown as it was passed in; the test creates no such file.
    for (const char* part :
         {"--pick [FILE]", "--version", "/S", "/D", "Keys of the window: see quipmill(1), KEYS.\n",
          "Settings file: /home/someone/.config/quipmill/QUIPMILL.INI\n"}) {
        EXPECT_NE(answer.out.find(part), std::string::npos) << part;
    }
}

// Options match only in their exact spelling and case, so --PICK and --help-me are not commands.
// The last row shows that the first argument decides: a --help after /S is not answered on the
// terminal.
TEST(TerminalCommands, EverythingElseStartsTheWindows) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{},
                                               {"/S"},
                                               {"/d"},
                                               {"tags.tag"},
                                               {"--PICK"},
                                               {"-pick"},
                                               {"--help-me"},
                                               {"/S", "--help"}}) {
        // The check needs no particular settings file. The label tests for an empty list first,
        // since front() may not be called on one.
        EXPECT_FALSE(RunCommand(args, "QUIPMILL.INI").status.has_value())
            << (args.empty() ? "" : args.front());
    }
}

TEST(TerminalCommands, AnOutputThatCannotBeWrittenIsAFailure) {
    // /dev/full takes no byte: the tagline never reaches its reader.
    TempDir dir;
    WriteBytes(dir.file("tags.tag"), "One\r\n");
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    std::FILE* err = std::tmpfile();
    // Opening /dev/full succeeds, and the few bytes of "One" can sit in the stream's buffer
    // without an error. The status is returned before the test closes the stream, so the command
    // has to flush its output itself to notice the failure and return 1.
    EXPECT_EQ(quip::RunTerminalCommand({"--pick", dir.file("tags.tag")}, "QUIPMILL.INI", full, err),
              1);
    std::fclose(full);
    EXPECT_EQ(Contents(err), "quipmill: cannot write the output: No space left on device\n");
}

}  // namespace
