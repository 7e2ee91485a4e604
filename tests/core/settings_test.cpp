// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file: the profile-file rules and the reading rules of each key.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <set>

#include "core/errors.h"
#include "core/settings_file.h"
#include "tempdir.h"

namespace {

using quip::ProfileFile;

// The match is exact, case included, so "false" and "0" leave a flag on. An empty text is on too,
// which makes a missing key mean on.
TEST(SettingsReading, FlagsAreOffOnlyForExactFalse) {
    const struct {
        const char* text;
        bool on;
    } cases[] = {{"False", false}, {"false", true}, {"FALSE", true},
                 {"0", true},      {"", true},      {"True", true}};
    for (const auto& c : cases) {
        EXPECT_EQ(quip::FlagFromText(c.text), c.on) << c.text;
    }
}

// Hex is marked by 0x, 0X or $ and fills 32 bits, so $FFFFFFFF comes out as -1 while the nine
// digits of $100000000 do not fit. Decimal must fit a signed 32-bit int. Text that fails gives
// 100. Leading blanks are accepted, but anything after the number, even one blank as in "7 ", is
// not.
TEST(SettingsReading, SplitLinesTable) {
    const struct {
        const char* text;
        int value;
    } cases[] = {{"0x20", 32},        {"$20", 32},
                 {"0X1f", 31},        {"0x", 100},
                 {"abc", 100},        {"", 100},
                 {"-5", -5},          {"12abc", 100},
                 {"  7", 7},          {"7 ", 100},
                 {"+12", 12},         {"2147483647", 2147483647},
                 {"2147483648", 100}, {"-2147483648", INT32_MIN},
                 {"$FFFFFFFF", -1},   {"$100000000", 100},
                 {"0xffffffff", -1},  {"$", 100},
                 {"-", 100}};
    for (const auto& c : cases) {
        EXPECT_EQ(quip::SplitLinesFromText(c.text), c.value) << '"' << c.text << '"';
    }
}

// The file spells its sections and keys in other cases than the writing tests do, and the values
// must still be found. Blanks around a value go first, then one pair of quotes, so the blank
// inside "My File.tag" stays.
TEST(SettingsFile, ReadsNamesInAnyCaseAndCutsLongTexts) {
    TempDir dir;
    const std::string path = dir.file("QUIPMILL.INI");
    WriteBytes(path,
               "; kept comment\r\n[defaults]\r\ntagfile =  \"C:\\Tags\\My File.tag\" \r\n"
               "DumpFile=" +
                   std::string(1100, 'x') + "\r\n[PREFERENCES]\r\nsplit=False\r\n");
    ProfileFile ini(path);
    const quip::Settings s = quip::ReadSettings(ini);
    EXPECT_EQ(s.tagFileName, "C:\\Tags\\My File.tag");
    // 1100 characters go in and the first 1023 come out; a longer value is cut, not refused.
    EXPECT_EQ(s.dumpFileName, std::string(1023, 'x'));
    EXPECT_FALSE(s.splitOn);
    // From here on the keys are absent from the file: a flag reads as on, the line count as 100
    // and a name as empty.
    EXPECT_TRUE(s.markersOn);
    EXPECT_EQ(s.splitLineCount, 100);
    EXPECT_EQ(s.backupFileName, "");
    EXPECT_EQ(s.editorName, "");
}

// A file that does not exist is the normal first start, so reading it gives empty values and does
// not throw.
TEST(SettingsFile, MissingFileReadsEmpty) {
    TempDir dir;
    ProfileFile ini(dir.file("none.ini"));
    EXPECT_EQ(ini.read("Defaults", "TagFile"), "");
}

TEST(SettingsFile, WriteReplacesOneKeyAndKeepsEveryOtherLine) {
    TempDir dir;
    const std::string path = dir.file("QUIPMILL.INI");
    WriteBytes(
        path,
        "; my notes\r\n[Defaults]\r\nTagFile=old.tag\r\nDumpFile=out.txt\r\n\r\n[Other]\r\nx = "
        "1\r\n");
    ProfileFile ini(path);
    // The section is found in any case and its header stays as written, but the replaced line
    // takes the caller's spelling of the key, here "tagfile".
    ini.write("DEFAULTS", "tagfile", "new.tag");
    // A section not yet in the file goes to the end, with a blank line before it.
    ini.write("Backup", "BackupFile", "b.bak");
    // An empty value is stored as "Editor=" and does not remove the key. The new line goes after
    // the last filled line of its section, before the blank line that parts it from [Other].
    ini.write("Defaults", "Editor", "");
    EXPECT_EQ(ReadBytes(path),
              "; my notes\r\n[Defaults]\r\ntagfile=new.tag\r\nDumpFile=out.txt\r\nEditor=\r\n\r\n"
              "[Other]\r\nx = 1\r\n\r\n[Backup]\r\nBackupFile=b.bak\r\n");
    // The object that wrote must also see the new values, so nothing read earlier may be served in
    // their place.
    EXPECT_EQ(ini.read("Defaults", "TagFile"), "new.tag");
    EXPECT_EQ(ini.read("backup", "backupfile"), "b.bak");
}

// The first write has to create the file; the later ones replace the same key, so a longer old
// value must leave nothing behind.
TEST(SettingsFile, WrittenValuesReadBack) {
    TempDir dir;
    ProfileFile ini(dir.file("fresh.ini"));
    for (const std::string value :
         {"plain", " blanks around ", "a=b", "semi;colon", "", "/path with/blanks.tag"}) {
        ini.write("Defaults", "TagFile", value);
        // Blanks around a value are part of it: they come back too.
        EXPECT_EQ(ini.read("Defaults", "TagFile"), value) << value;
    }
}

// Every value of one line reads back exactly as given; the ones the reader
// would trim or unquote are stored in quotes, all others as they are, so
// files written before read the same.
TEST(SettingsFile, ValuesRoundTripThroughQuotes) {
    // Quotes are added when a value begins or ends with a blank or tab, or already stands in a
    // pair of quotes. The reader strips one pair, so "quoted" is stored with two and comes back
    // with one. A single quote character is no pair and stays bare. The explicit length 8 keeps
    // the text after the NUL, which a plain literal would lose.
    const struct {
        std::string value;
        std::string stored;  // what follows "TagFile="
    } cases[] = {
        {"plain", "plain"},
        {"", ""},
        {" lead", "\" lead\""},
        {"trail ", "\"trail \""},
        {"\ttabs\t", "\"\ttabs\t\""},
        {" ", "\" \""},
        {"\"quoted\"", "\"\"quoted\"\""},
        {"\"\"", "\"\"\"\""},
        {"\"", "\""},
        {"\"half", "\"half"},
        {"half\"", "half\""},
        {"in \"the\" middle", "in \"the\" middle"},
        {"a=b", "a=b"},
        {"semi;colon", "semi;colon"},
        {"[Backup]", "[Backup]"},
        {std::string("nul\0byte", 8), std::string("nul\0byte", 8)},
        {"caf\xe9.tag", "caf\xe9.tag"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir.file("QUIPMILL.INI");
        // The section after the key shows whether a value spills out of its line. The value
        // "[Backup]" must not be taken for a header either.
        WriteBytes(path, "[Defaults]\r\nTagFile=old\r\n[Backup]\r\nBackupFile=b\r\n");
        ProfileFile ini(path);
        ini.write("Defaults", "TagFile", c.value);
        EXPECT_EQ(ReadBytes(path),
                  "[Defaults]\r\nTagFile=" + c.stored + "\r\n[Backup]\r\nBackupFile=b\r\n")
            << c.value;
        EXPECT_EQ(ini.read("Defaults", "TagFile"), c.value) << c.value;
        EXPECT_EQ(ini.read("Backup", "BackupFile"), "b") << c.value;
    }
}

// A line break inside a value would start a new line in the file and could be read back as another
// key or section, so write throws and CanStore lets a caller ask first.
TEST(SettingsFile, ValueWithALineBreakIsRefused) {
    for (const std::string value : {"a\rb", "a\nb", "\r\n", "end\r", "\nstart"}) {
        TempDir dir;
        const std::string path = dir.file("QUIPMILL.INI");
        const std::string before = "[Defaults]\r\nTagFile=old\r\n";
        WriteBytes(path, before);
        EXPECT_FALSE(ProfileFile::CanStore(value));
        try {
            ProfileFile(path).write("Defaults", "TagFile", value);
            // ADD_FAILURE lets the loop go on to the remaining values, where FAIL would leave the
            // test.
            ADD_FAILURE() << "no failure for " << value;
        } catch (const quip::QuipError& e) {
            EXPECT_EQ(std::string(e.what()), "Unable to write to " + path);
        }
        // A refused write must leave the old bytes as they were, and the folder must hold that one
        // file with no temporary file beside it.
        EXPECT_EQ(ReadBytes(path), before);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    }
    EXPECT_TRUE(ProfileFile::CanStore(" blanks\tand tabs "));
}

// The mark is no part of the first line: the first section is found, and a
// write keeps the mark where it stands.
TEST(SettingsFile, ByteOrderMarkIsSkippedAndKept) {
    TempDir dir;
    const std::string path = dir.file("QUIPMILL.INI");
    WriteBytes(path, "\xEF\xBB\xBF[Defaults]\r\nTagFile=first.tag\r\n");
    ProfileFile ini(path);
    EXPECT_EQ(ini.read("Defaults", "TagFile"), "first.tag");
    EXPECT_EQ(ini.readStatus(), quip::kOk);
    // This write adds a line and the next replaces one, so both ways of changing the file are
    // checked for keeping the mark.
    ini.write("Defaults", "DumpFile", "out.txt");
    ini.write("defaults", "tagfile", "second.tag");
    EXPECT_EQ(ReadBytes(path),
              "\xEF\xBB\xBF[Defaults]\r\ntagfile=second.tag\r\nDumpFile=out.txt\r\n");
    // A file made new gets no mark.
    ProfileFile fresh(dir.file("new.ini"));
    fresh.write("Defaults", "TagFile", "a");
    EXPECT_EQ(ReadBytes(dir.file("new.ini")), "[Defaults]\r\nTagFile=a\r\n");
}

// The file put in place keeps what the user gave the old one: its mode, its
// owner and group (root may set them), and no other file is left beside it.
TEST(SettingsFile, WriteKeepsModeOwnerAndGroup) {
    // The three modes differ, so a new file made with one fixed mode could not pass them all.
    for (const mode_t mode : {0600, 0640, 0604}) {
        TempDir dir;
        const std::string path = dir.file("QUIPMILL.INI");
        WriteBytes(path, "[Defaults]\r\nTagFile=a\r\n");
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        const bool root = ::geteuid() == 0;
        // Changing the owner needs root. For other users the checks below still hold the new file
        // to the owner and group of the old one.
        if (root) {
            ASSERT_EQ(::chown(path.c_str(), 4321, 4322), 0);
        }
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        ProfileFile(path).write("Defaults", "TagFile", "b");
        struct stat after {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        // A new inode number shows that the file was replaced as a whole and not rewritten in
        // place. That is why mode and owner have to be carried over at all.
        EXPECT_NE(after.st_ino, before.st_ino) << "not put in place as a new file";
        EXPECT_EQ(after.st_mode & 07777, mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(ReadBytes(path), "[Defaults]\r\nTagFile=b\r\n");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    }
}

// A settings file that is a link: each write goes to the file the link
// names, in that file's folder, and the link stays a link.
TEST(SettingsFile, LinkStaysALinkAndItsFileChanges) {
    // A relative target counts from the folder of the link, not from the working directory of the
    // process, so both kinds are tried.
    for (const bool relative : {false, true}) {
        TempDir dir;
        ASSERT_EQ(::mkdir(dir.file("real").c_str(), 0755), 0);
        const std::string real = dir.file("real/settings.ini");
        const std::string link = dir.file("QUIPMILL.INI");
        WriteBytes(real, "[Defaults]\r\nTagFile=a\r\n");
        ::chmod(real.c_str(), 0600);
        ASSERT_EQ(::symlink(relative ? "real/settings.ini" : real.c_str(), link.c_str()), 0);
        ProfileFile ini(link);
        ini.write("Defaults", "TagFile", "b");
        // The second write goes through the link again, after the first has already replaced the
        // file behind it.
        ini.write("Backup", "BackupFile", "c");
        struct stat st {};
        // lstat looks at the link itself; the stat further down follows it to the real file.
        ASSERT_EQ(::lstat(link.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_EQ(std::filesystem::read_symlink(link).string(),
                  relative ? "real/settings.ini" : real);
        EXPECT_EQ(ReadBytes(real), "[Defaults]\r\nTagFile=b\r\n\r\n[Backup]\r\nBackupFile=c\r\n");
        ASSERT_EQ(::stat(real.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(ini.read("Backup", "BackupFile"), "c");
        // Listing both folders by name shows that no temporary file stays beside the link or
        // beside the real file.
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
            names.insert(entry.path().lexically_relative(dir.path()).string());
        }
        EXPECT_EQ(names, (std::set<std::string>{"QUIPMILL.INI", "real", "real/settings.ini"}));
    }
}

// Runs one job on a thread of its own; a job that hangs on a FIFO is set
// free by a writer that opens and closes the FIFO, and counts as a failure.
template <typename Job>
auto WithoutBlocking(const std::string& fifo, Job job) {
    // The async policy is needed: a deferred job would not start until get(), and wait_for would
    // never report it ready.
    auto outcome = std::async(std::launch::async, job);
    if (outcome.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "blocked on the FIFO";
        // The job must end before this function can, because the future of std::async waits for
        // its thread when destroyed. The loop repeats since a job may open the FIFO more than
        // once.
        while (outcome.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
            // With O_NONBLOCK, opening a FIFO for writing fails at once when no reader has it
            // open, so the rescue cannot hang itself. Once it succeeds, closing it gives the
            // reader its end of file.
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    // Passes on the job's result, or throws again here what the job threw.
    return outcome.get();
}

// Only a regular file is read as settings: a FIFO, a device or a folder in
// its place reads as no values, never waits, and says so to start-up.
TEST(SettingsFile, ReadStatusTellsWhatCannotBeRead) {
    TempDir dir;
    WriteBytes(dir.file("plain.ini"), "[Backup]\r\nBackupFile=b\r\n");
    ASSERT_EQ(::mkdir(dir.file("folder.ini").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo(dir.file("fifo.ini").c_str(), 0644), 0);
    // A link to a device stands in for a device node, which takes root to create. /dev/zero never
    // ends, so a reader that did not check the file type would not come back.
    ASSERT_EQ(::symlink("/dev/zero", dir.file("device.ini").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere.ini", dir.file("dangling.ini").c_str()), 0);
    // A missing file, a missing folder and a dangling link all count as having no settings yet, so
    // their status is kOk. /proc/self/mem passes for a regular file and opens, but reading from
    // its start fails, which reaches the kReadFault case.
    const struct {
        std::string path;
        int status;
        const char* backup;
    } cases[] = {
        {dir.file("plain.ini"), quip::kOk, "b"},
        {dir.file("missing.ini"), quip::kOk, ""},
        {dir.file("no folder/QUIPMILL.INI"), quip::kOk, ""},
        {dir.file("dangling.ini"), quip::kOk, ""},
        {dir.file("folder.ini"), quip::kAccessDenied, ""},
        {dir.file("fifo.ini"), quip::kNotRegularFile, ""},
        {dir.file("device.ini"), quip::kNotRegularFile, ""},
        {"/proc/self/mem", quip::kReadFault, ""},
    };
    for (const auto& c : cases) {
        const ProfileFile ini(c.path);
        // Both calls run inside the guarded job, since either of them could be the one that waits
        // on the FIFO.
        const auto [status, backup] = WithoutBlocking(dir.file("fifo.ini"), [&] {
            return std::pair{ini.readStatus(), ini.read("Backup", "BackupFile")};
        });
        EXPECT_EQ(status, c.status) << c.path;
        EXPECT_EQ(backup, c.backup) << c.path;
    }
}

// A write never replaces what is no regular file, and never waits on it.
TEST(SettingsFile, WriteRefusesWhatIsNoRegularFile) {
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.file("folder.ini").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo(dir.file("fifo.ini").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("/dev/null", dir.file("device.ini").c_str()), 0);
    for (const char* name : {"folder.ini", "fifo.ini", "device.ini"}) {
        const std::string path = dir.file(name);
        // The outcome becomes a string so that one comparison covers both cases: "no failure" can
        // never equal the expected message.
        const std::string error = WithoutBlocking(dir.file("fifo.ini"), [&] {
            try {
                ProfileFile(path).write("Defaults", "TagFile", "x");
            } catch (const quip::QuipError& e) {
                return std::string(e.what());
            }
            return std::string("no failure");
        });
        EXPECT_EQ(error, "Unable to write to " + path);
    }
    // The message alone does not prove that nothing was touched, so the types, the link target and
    // the number of entries are checked as well.
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("folder.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    ASSERT_EQ(::stat(dir.file("fifo.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(std::filesystem::read_symlink(dir.file("device.ini")).string(), "/dev/null");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3);
}

// The folder stays writable, so renaming a new file over the old one would succeed. The refusal
// has to come from the old file being read-only.
TEST(SettingsFile, ReadOnlyFileRefusesTheWrite) {
    TempDir dir;
    const std::string path = dir.file("QUIPMILL.INI");
    WriteBytes(path, "[Defaults]\r\nTagFile=a\r\n");
    ::chmod(path.c_str(), 0444);
    ProfileFile ini(path);
    try {
        ini.write("Defaults", "TagFile", "b");
        FAIL() << "no failure";
    } catch (const quip::QuipError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + path);
    }
    EXPECT_EQ(ReadBytes(path), "[Defaults]\r\nTagFile=a\r\n");
    // A write creates a missing file but not a missing folder; that is an error for the caller.
    EXPECT_THROW(ProfileFile(dir.file("missing/QUIPMILL.INI")).write("A", "B", "C"),
                 quip::QuipError);
}

}  // namespace
