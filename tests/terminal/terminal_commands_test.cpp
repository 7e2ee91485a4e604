// SPDX-License-Identifier: GPL-3.0-or-later
// The commands that answer on the terminal: what they write and their status.

#include "terminal/terminal_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/localecharset.h"
#include "quipmill_version.h"
#include "tempdir.h"

namespace {

// What one run left behind. The status is empty when RunTerminalCommand gives none, which the
// tests take as "start the windows instead". Comparing it with a number is safe without a check,
// since an empty optional equals no number; reading it with * is not.
struct Answer {
    std::optional<int> status;
    std::string out;
    std::string err;
};

// Places is either a plain settings file path or a quip::TerminalPlaces, and goes on to
// RunTerminalCommand as it is, so one helper serves both ways of calling it.
template <class Places>
Answer RunCommand(const std::vector<std::string>& args, const Places& places) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    Answer answer;
    answer.status = quip::RunTerminalCommand(args, places, out, err);
    // Contents rewinds, reads and closes its stream, so each one can be read just once, and only
    // after the command has returned. A std::tmpfile stream vanishes when closed, so nothing is
    // left to remove.
    answer.out = Contents(out);
    answer.err = Contents(err);
    return answer;
}

TEST(TerminalCommands, WhatEachWritesAndItsStatus) {
    TempDir dir;
    // This name is never written to: the rows that use it run without a settings file, just like
    // those with noIni.
    const std::string ini = dir.file("QUIPMILL.INI");
    // A single tagline between blank lines makes the pick predictable, and shows that a blank line
    // is never picked.
    const std::string tags = dir.file("tags.tag");
    const std::string empty = dir.file("empty.tag");
    WriteBytes(tags, "\r\nThe one tagline\r\n\r\n");
    WriteBytes(empty, "\r\n\r\n");
    // Unix line ends are read as such; in a file with CRs an LF stays in its line.
    const std::string unix = dir.file("unix.tag");
    WriteBytes(unix, "\n\nOnly this one\n\n");
    const std::string mixed = dir.file("mixed.tag");
    // The CRs here make CR LF the line end, so "One\nline" is a single line with an LF inside it.
    // The row that uses this file expects no tagline at all, neither "One" nor "line".
    WriteBytes(mixed, "\r\nOne\nline\r\n");
    // The folder "none" does not exist either. Naming a tagline file still works with it, while a
    // bare --pick must report the settings path it looked in.
    const std::string noIni = dir.file("none/QUIPMILL.INI");
    const std::string iniWithTags = dir.file("with.ini");
    WriteBytes(iniWithTags, "[Defaults]\r\nTagFile=" + tags + "\r\n");
    const std::string iniWithout = dir.file("without.ini");
    // A TagFile key with no value has to give the same message as a missing settings file, with
    // only the path differing.
    WriteBytes(iniWithout, "[Defaults]\r\nTagFile=\r\n");

    // Outputs are compared whole, so a changed word or a missing LF fails. "The one tagline" is 15
    // characters long: --max-length=15 lets it through, so the limit is inclusive, and
    // --max-length 3 leaves nothing. --match ONE finds "one" in either case. The message for a
    // file without a tagline names it when it is the only one given, but not when there are
    // several.
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string settingsFile;
        int status;
        std::string out;  // exact
        std::string err;  // exact
    } cases[] = {
        {"--version",
         {"--version"},
         ini,
         0,
         std::string("quipmill ") + quip::kVersion +
             "\nLicense GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
             "This is free software: you are free to change and redistribute it.\n"
             "There is NO WARRANTY, to the extent permitted by law.\n",
         ""},
        {"--pick FILE", {"--pick", tags}, noIni, 0, "The one tagline\n", ""},
        {"--pick, the default tagline file", {"--pick"}, iniWithTags, 0, "The one tagline\n", ""},
        {"--pick, LF line ends", {"--pick", unix}, noIni, 0, "Only this one\n", ""},
        {"--pick, an LF inside a CR LF line is no tagline",
         {"--pick", mixed},
         noIni,
         1,
         "",
         "quipmill: " + mixed + ": holds no tagline\n"},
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
        {"--pick, two files: the taglines of both",
         {"--pick", empty, tags},
         ini,
         0,
         "The one tagline\n",
         ""},
        {"--pick, two files without a tagline",
         {"--pick", empty, empty},
         ini,
         1,
         "",
         "quipmill: the files hold no tagline\n"},
        {"--pick, a missing file among others",
         {"--pick", tags, dir.file("gone.tag")},
         ini,
         1,
         "",
         "quipmill: " + dir.file("gone.tag") + ": File not found\n"},
        {"--pick, filters that leave nothing",
         {"--pick", "--max-length", "3", tags},
         ini,
         1,
         "",
         "quipmill: " + tags + ": holds no tagline that passes the filters\n"},
        {"--pick, filters",
         {"--pick", "--max-length=15", "--match", "ONE", tags},
         ini,
         0,
         "The one tagline\n",
         ""},
        {"--pick, --cycle without a folder for its state",
         {"--pick", "--cycle", tags},
         ini,
         1,
         "",
         "quipmill: no folder for the cycle's state: HOME is not set\n"},
        {"--pick, an empty name",
         {"--pick", ""},
         ini,
         1,
         "",
         "quipmill: no tagline file: the name given is empty\n"},
    };
    for (const auto& c : cases) {
        // The second place, the folder for the cycle's state, is empty in every row; that is what
        // makes the --cycle row fail with its message about HOME.
        const Answer answer = RunCommand(c.args, quip::TerminalPlaces{c.settingsFile, "", "UTF-8"});
        // This must be an ASSERT: the next line dereferences the status, which is undefined for an
        // empty optional.
        ASSERT_TRUE(answer.status.has_value()) << c.name;
        EXPECT_EQ(*answer.status, c.status) << c.name;
        EXPECT_EQ(answer.out, c.out) << c.name;
        EXPECT_EQ(answer.err, c.err) << c.name;
    }
}

// Only fragments are looked for, so the wording between them can change freely. The settings path
// passed in must come back in the text, though nothing exists there.
TEST(TerminalCommands, HelpNamesTheOptionsAndTheSettingsFileInUse) {
    const Answer answer =
        RunCommand({"--help"}, std::string("/home/someone/.config/quipmill/QUIPMILL.INI"));
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(answer.err, "");
    // The fragments that end in a space keep an option from being found merely as the start of a
    // longer word. "2 for\nparameters" also pins the place where that line breaks.
    for (const char* part :
         {"--pick [--cycle] [--raw] [--max-length N] [--match TEXT] [--] [FILE...]", "--version",
          "/S", "/D", "--cycle ", "--raw ", "--max-length N ", "--match TEXT ", "2 for\nparameters",
          "Keys of the window: see quipmill(1), KEYS.\n",
          "Settings file: /home/someone/.config/quipmill/QUIPMILL.INI\n"}) {
        EXPECT_NE(answer.out.find(part), std::string::npos) << part;
    }
}

// A command counts only as the first argument, spelled exactly: other case, a single dash, a
// longer name such as --help-me, or --help after /S all give no status. No arguments at all does
// the same.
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
        // The label guards against the row with no arguments, since front() on an empty vector is
        // undefined.
        EXPECT_FALSE(RunCommand(args, std::string("QUIPMILL.INI")).status.has_value())
            << (args.empty() ? "" : args.front());
    }
}

TEST(TerminalCommands, AnOutputThatCannotBeWrittenIsAFailure) {
    // /dev/full takes no byte: the tagline never reaches its reader.
    TempDir dir;
    WriteBytes(dir.file("tags.tag"), "One\r\n");
    std::FILE* full = std::fopen("/dev/full", "w");
    // Without this device the rest of the test would have no stream to write to, so it stops here.
    ASSERT_NE(full, nullptr);
    std::FILE* err = std::tmpfile();
    // The stream is buffered, so a write to it can seem to succeed and fail only when flushed. The
    // status is taken before the fclose below, so the command has to flush and check the stream
    // itself before it returns.
    EXPECT_EQ(quip::RunTerminalCommand({"--pick", dir.file("tags.tag")}, "QUIPMILL.INI", full, err),
              1);
    std::fclose(full);
    EXPECT_EQ(Contents(err), "quipmill: cannot write the output: No space left on device\n");
}

// Each tagline goes from the code page to Unicode and on to the locale's set. With no CodePage,
// byte 80h is the euro sign of Windows-1252: UTF-8 writes it in three bytes, ISO-8859-15 as A4h,
// and ISO-8859-1, which lacks it, as "?". An unknown set is treated like ASCII. A character that
// cannot be written gives one "?" however many bytes it had, and an invalid UTF-8 byte becomes
// U+FFFD, or "?" where that does not exist.
TEST(TerminalCommands, TheTaglineInTheLocalesCharacterSet) {
    const struct {
        const char* codePage;  // the CodePage setting
        std::string bytes;     // the one tagline as stored
        const char* charset;   // the locale's
        std::string out;       // without its LF
    } cases[] = {
        {"", "Caf\xe9 \x80uro", "UTF-8", "Caf\xc3\xa9 \xe2\x82\xacuro"},
        {"", "Caf\xe9 \x80uro", "ISO-8859-1", "Caf\xe9 ?uro"},
        {"", "Caf\xe9 \x80uro", "ISO-8859-15", "Caf\xe9 \xa4uro"},
        {"", "Caf\xe9 \x80uro", "ANSI_X3.4-1968", "Caf? ?uro"},
        {"", "Caf\xe9 \x80uro", "no such set", "Caf? ?uro"},
        {"Windows-1252", "\x93Quoted\x94", "UTF-8", "\xe2\x80\x9cQuoted\xe2\x80\x9d"},
        {"UTF-8", "Caf\xc3\xa9 \xe2\x82\xac", "UTF-8", "Caf\xc3\xa9 \xe2\x82\xac"},
        {"UTF-8", "Caf\xc3\xa9 \xe2\x82\xac", "ISO-8859-1", "Caf\xe9 ?"},
        {"UTF-8", "\xf0\x9f\x98\x80 bad \xff", "UTF-8", "\xf0\x9f\x98\x80 bad \xef\xbf\xbd"},
        {"UTF-8", "\xf0\x9f\x98\x80 bad \xff", "ISO-8859-1", "? bad ?"},
        {"IBM437", "\x82t\x82 \x9c", "UTF-8", "\xc3\xa9t\xc3\xa9 \xc2\xa3"},
        {"KOI8-R", "\xf0\xd2\xc9\xd7\xc5\xd4", "UTF-8",
         "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82"},
        {"KOI8-R", "\xf0\xd2\xc9\xd7\xc5\xd4", "KOI8-R", "\xf0\xd2\xc9\xd7\xc5\xd4"},
        {"KOI8-R", "\xf0\xd2\xc9\xd7\xc5\xd4", "ISO-8859-1", "??????"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        WriteBytes(dir.file("QUIPMILL.INI"),
                   std::string("[Preferences]\r\nCodePage=") + c.codePage + "\r\n");
        WriteBytes(dir.file("tags.tag"), "\r\n" + c.bytes + "\r\n");
        const quip::TerminalPlaces places{dir.file("QUIPMILL.INI"), "", c.charset};
        const std::string label = std::string(c.codePage) + " to " + c.charset;
        const Answer shown = RunCommand({"--pick", dir.file("tags.tag")}, places);
        EXPECT_EQ(shown.status, 0) << label;
        EXPECT_EQ(shown.out, c.out + "\n") << label;
        EXPECT_EQ(shown.err, "") << label;
        // With --raw the stored bytes come out untouched whatever the two character sets are, even
        // invalid ones; only the LF is added.
        const Answer raw = RunCommand({"--pick", "--raw", dir.file("tags.tag")}, places);
        EXPECT_EQ(raw.out, c.bytes + "\n") << label;
    }
    // A long line goes over piece by piece, never through a character.
    TempDir dir;
    WriteBytes(dir.file("QUIPMILL.INI"), "[Preferences]\r\nCodePage=UTF-8\r\n");
    // The single "x" puts the three-byte characters at offsets 1, 4, 7 and so on, up to 200002
    // bytes in all. A cut at byte 8192, for one, would fall one byte into a euro sign and spoil
    // the output.
    std::string line = "x";
    while (line.size() < 200000) {
        line += "\xe2\x82\xac";
    }
    WriteBytes(dir.file("long.tag"), line + "\n");
    EXPECT_EQ(RunCommand({"--pick", dir.file("long.tag")},
                         quip::TerminalPlaces{dir.file("QUIPMILL.INI"), "", "UTF-8"})
                  .out,
              line + "\n");
}

TEST(TerminalCommands, MatchTextIsTypedInTheLocalesCharacterSet) {
    // The search's rule: a to z in either case, every other character as it is
    // (in UTF-8, Unicode's case folding).
    const struct {
        // The code page governs the stored lines; the charset governs both the text typed and the
        // output. In the first row the typed "é" arrives as two UTF-8 bytes and must match the
        // single byte E9h, while "CAF\xc9" stays out because "É" is not folded in a one-byte code
        // page. Under UTF-8 the same pair does match.
        const char* codePage;
        std::string lines;
        const char* charset;
        std::string text;
        // An empty value also stands for the expected status: 1 with nothing written, otherwise 0.
        // At most one line matches in each row, so the pick is certain.
        std::string out;  // "" for none
    } cases[] = {
        {"", "Cafe\r\nCaf\xe9\r\nCAF\xc9\r\n", "UTF-8", "caf\xc3\xa9", "Caf\xc3\xa9"},
        {"", "Cafe\r\nCaf\xe9\r\n", "ISO-8859-1", "CAF\xe9", "Caf\xe9"},
        {"", "Cafe\r\nCaf\xe9\r\n", "UTF-8", "\xe2\x98\x83", ""},  // no such byte: no line
        {"UTF-8", "Cafe\nCAF\xc3\x89\n", "UTF-8", "caf\xc3\xa9", "CAF\xc3\x89"},
        {"UTF-8", "Cafe\nCAF\xc3\x89\n", "UTF-8", "", ""},  // the empty text: no line
        {"KOI8-R", "\xf0\xd2\xc9\xd7\xc5\xd4\nHello\n", "UTF-8", "\xd0\xb8\xd0\xb2",
         "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        WriteBytes(dir.file("QUIPMILL.INI"),
                   std::string("[Preferences]\r\nCodePage=") + c.codePage + "\r\n");
        WriteBytes(dir.file("tags.tag"), c.lines);
        const Answer answer =
            RunCommand({"--pick", "--match", c.text, dir.file("tags.tag")},
                       quip::TerminalPlaces{dir.file("QUIPMILL.INI"), "", c.charset});
        EXPECT_EQ(answer.status, c.out.empty() ? 1 : 0) << c.text;
        EXPECT_EQ(answer.out, c.out.empty() ? "" : c.out + "\n") << c.text;
    }
}

// Status 2 is kept for a command line that cannot be understood; a failure while carrying out a
// valid one, such as a missing file, gives 1.
TEST(TerminalCommands, UsageErrorsAreOneLineAndStatusTwo) {
    TempDir dir;
    WriteBytes(dir.file("tags.tag"), "One\r\n");
    const std::string tags = dir.file("tags.tag");
    // Options are recognised after a file name too, so --cycles is refused there rather than
    // opened as a file. A length must be digits to its end: "-1", "12x" and an empty value all
    // fail. The rows hold only the middle of the message; the check below adds the start and the
    // pointer to --help.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--pick", "--bogus", tags}, "unknown option --bogus for --pick"},
        {{"--pick", "-c", tags}, "unknown option -c for --pick"},
        {{"--pick", tags, "--cycles"}, "unknown option --cycles for --pick"},
        {{"--pick", tags, "--max-length"}, "--max-length needs a number of characters"},
        {{"--pick", "--max-length", "-1", tags}, "--max-length needs a number of characters"},
        {{"--pick", "--max-length=12x", tags}, "--max-length needs a number of characters"},
        {{"--pick", "--max-length=", tags}, "--max-length needs a number of characters"},
        {{"--pick", tags, "--match"}, "--match needs a text"},
    };
    for (const auto& c : cases) {
        const Answer answer = RunCommand(c.args, quip::TerminalPlaces{"QUIPMILL.INI", "", "UTF-8"});
        EXPECT_EQ(answer.status, 2) << c.err;
        EXPECT_EQ(answer.out, "") << c.err;
        EXPECT_EQ(answer.err, "quipmill: " + c.err + " (see quipmill --help)\n");
    }
}

TEST(TerminalCommands, DoubleDashEndsTheOptions) {
    TempDir dir;
    const std::filesystem::path before = std::filesystem::current_path();
    // The file names must be relative: a full path begins with "/" and could never be mistaken for
    // an option. The working folder belongs to the whole process, so it is changed only around the
    // three runs.
    std::filesystem::current_path(dir.path());
    WriteBytes(dir.file("--cycle"), "Named like an option\r\n");
    WriteBytes(dir.file("-"), "Named a dash\r\n");
    const quip::TerminalPlaces places{"QUIPMILL.INI", "", "UTF-8"};
    // Here --cycle is a file to read, because it follows "--". The next run shows that a lone "-"
    // is a file name as well and needs no "--".
    const Answer named = RunCommand({"--pick", "--", "--cycle"}, places);
    const Answer dash = RunCommand({"--pick", "-"}, places);
    const Answer help = RunCommand({"--pick", "--help"}, places);
    // This comes before the checks, so that the folder is restored for later tests whatever they
    // find, and before TempDir removes the folder the process would be standing in.
    std::filesystem::current_path(before);
    EXPECT_EQ(named.out, "Named like an option\n");
    EXPECT_EQ(dash.out, "Named a dash\n");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--max-length N"), std::string::npos);
}

TEST(TerminalCommands, CycleKeepsItsStateInTheFolderGiven) {
    TempDir dir;
    WriteBytes(dir.file("tags.tag"), "One\r\nTwo\r\nThree\r\n");
    // Neither "state" nor "quipmill" exists yet, so the first run has to make both levels.
    const quip::TerminalPlaces places{"QUIPMILL.INI", dir.file("state/quipmill"), "UTF-8"};
    // A set drops repeats: three runs over three taglines fill it only if each came exactly once.
    // The order is left open, as the pick may take any.
    std::set<std::string> cycle;
    for (int i = 0; i < 3; ++i) {
        const Answer answer = RunCommand({"--pick", "--cycle", dir.file("tags.tag")}, places);
        EXPECT_EQ(answer.status, 0);
        cycle.insert(answer.out);
    }
    EXPECT_EQ(cycle, (std::set<std::string>{"One\n", "Two\n", "Three\n"}));
    // Other filters, another cycle with a state of its own.
    (void)RunCommand({"--pick", "--cycle", "--match", "o", dir.file("tags.tag")}, places);
    std::size_t states = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.file("state/quipmill"))) {
        // The prefix with its hyphen counts state files alone; the lock file, cycle.lock, does not
        // match. Two are expected: one for the runs without a filter and one for --match o.
        states += entry.path().filename().string().starts_with("cycle-") ? 1 : 0;
    }
    EXPECT_EQ(states, 2u);
}

// A state folder that others can write in, or another user's, would let them
// set which tagline comes: the pick is made as without --cycle, a tagline all
// the same (a mail program's signature), with a warning; nothing is written
// there. A sticky folder keeps the state: no one else can replace its files.
TEST(TerminalCommands, CycleKeepsNoStateInAFolderNotTheUsersAlone) {
    const bool root = ::geteuid() == 0;
    const struct {
        const char* name;
        mode_t mode;
        bool otherOwner;  // only root can give the folder away
        bool made;        // false: the pick is to make it, in the folder above
        const char* why;  // nothing when the state is kept
    } cases[] = {
        {"writable by all", 0777, false, true, "others can write in the folder"},
        {"writable by the group", 0770, false, true, "others can write in the folder"},
        {"writable by all, sticky", 01777, false, true, nullptr},
        {"the user's alone", 0700, false, true, nullptr},
        {"another user's", 0755, true, true, "the folder is another user's"},
        // As root under sudo in the user's home: no folder of root's there.
        {"to be made in another user's", 0755, true, false, " is another user's folder"},
    };
    for (const auto& c : cases) {
        // Giving a folder away needs root, so these rows are passed over for an ordinary user
        // instead of failing.
        if (c.otherOwner && !root) {
            continue;
        }
        TempDir dir;
        WriteBytes(dir.file("tags.tag"), "One\r\nTwo\r\n");
        const std::string above = dir.file("above");
        // When the folder is still to be made, "above" is its parent, and it is the parent's owner
        // that decides whether the state is kept.
        const std::string folder = c.made ? above : above + "/quipmill";
        ASSERT_EQ(::mkdir(above.c_str(), 0700), 0);
        // The mode is set by chmod because the umask would take bits away from the one given to
        // mkdir; 0777 might then arrive as 0755 and the row would test nothing.
        ASSERT_EQ(::chmod(above.c_str(), c.mode), 0) << c.name;
        if (c.otherOwner) {
            // Any owner but the one running the test will do. This comes after the chmod so that
            // the mode is already in place.
            ASSERT_EQ(::chown(above.c_str(), 65534, 65534), 0);
        }
        // For a folder still to be made, the reason starts with the parent's path, which is why
        // that row's text begins with a space.
        const std::string why = c.why == nullptr ? "" : (c.made ? "" : above) + c.why;
        const quip::TerminalPlaces places{"QUIPMILL.INI", folder, "UTF-8"};
        const Answer answer = RunCommand({"--pick", "--cycle", dir.file("tags.tag")}, places);
        EXPECT_EQ(answer.status, 0) << c.name;
        // Either tagline is right: the pick is free, and only its success and the warning are
        // fixed.
        EXPECT_TRUE(answer.out == "One\n" || answer.out == "Two\n") << c.name << ": " << answer.out;
        EXPECT_EQ(answer.err, c.why == nullptr
                                  ? std::string()
                                  : "quipmill: warning: the cycle's state is not kept in " +
                                        folder + ": " + why + "; picked as without --cycle\n")
            << c.name;
        // The lock file serves as the sign that the state was kept.
        const bool kept = std::filesystem::exists(folder + "/cycle.lock");
        EXPECT_EQ(kept, c.why == nullptr) << c.name;
        // An iterator equal to the end means an empty folder. After a refusal nothing may be there
        // at all, neither a state file nor a newly made "quipmill" folder; when the state is kept,
        // something must be.
        EXPECT_EQ(
            std::filesystem::directory_iterator(above) == std::filesystem::directory_iterator(),
            c.why != nullptr)
            << c.name << ": written in";
    }
}

TEST(TerminalCommands, AnUnknownCodePageIsWindows1252WithAWarning) {
    // A long value is named by its first 40 characters (a UTF-8 one never cut in two).
    const std::string longName =
        std::string(38, 'K') + "\xc3\xa9\xc3\xa9" + std::string(1 << 20, 'K');
    // Exactly 40 characters are shown whole; "..." appears only when something was cut off. In the
    // long name the first 40 characters are 38 letters and two "é" of two bytes each, hence the 42
    // bytes taken by substr.
    const struct {
        std::string value;
        std::string shown;
    } cases[] = {{"Klingon", "Klingon"},
                 {std::string(40, 'K'), std::string(40, 'K')},
                 {longName, longName.substr(0, 42) + "..."}};
    for (const auto& c : cases) {
        TempDir dir;
        WriteBytes(dir.file("QUIPMILL.INI"), "[Preferences]\r\nCodePage=" + c.value + "\r\n");
        WriteBytes(dir.file("tags.tag"), "Caf\xe9\r\n");
        const Answer answer =
            RunCommand({"--pick", dir.file("tags.tag")},
                       quip::TerminalPlaces{dir.file("QUIPMILL.INI"), "", "UTF-8"});
        // An unknown code page is only a warning: the pick still succeeds, and byte E9h comes out
        // as "é", as Windows-1252 has it.
        EXPECT_EQ(answer.status, 0);
        EXPECT_EQ(answer.out, "Caf\xc3\xa9\n");
        EXPECT_EQ(answer.err, "quipmill: warning: CodePage=" + c.shown + " in " +
                                  dir.file("QUIPMILL.INI") +
                                  " is no code page; Windows-1252 is used\n");
    }
}

TEST(LocaleCharset, TheCharacterSetOfTheLocaleInForce) {
    const char* saved = std::getenv("LC_ALL");
    // The value is copied at once, since a later setenv may invalidate what getenv returned. After
    // that the pointer serves only to tell whether the variable was set.
    const std::string keep = saved != nullptr ? saved : "";
    const struct {
        const char* lcAll;
        const char* charset;
    } cases[] = {{"C", "ANSI_X3.4-1968"},
                 {"C.UTF-8", "UTF-8"},
                 {"xx_NOWHERE.UTF-8", "ANSI_X3.4-1968"}};  // not installed: the C locale's
    // LC_ALL overrides the other locale variables, so it alone decides the answer. Changing it
    // between calls in one process works only because LocaleCharset looks at the environment
    // afresh each time.
    for (const auto& c : cases) {
        ::setenv("LC_ALL", c.lcAll, 1);
        // An EXPECT lets the loop go on to the restoring code below; an ASSERT would return and
        // leave LC_ALL changed for later tests.
        EXPECT_EQ(quip::LocaleCharset(), c.charset) << c.lcAll;
    }
    // Unset and empty are different states, so a variable that was not there is removed again
    // rather than set to "".
    if (saved != nullptr) {
        ::setenv("LC_ALL", keep.c_str(), 1);
    } else {
        ::unsetenv("LC_ALL");
    }
}

}  // namespace
