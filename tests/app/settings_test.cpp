// The settings file: the profile-file rules and the reading rules of each key.

#include <gtest/gtest.h>

#include "app/settings.h"
#include "platform/errors.h"
#include "tempdir.h"

namespace {

using quip::ProfileFile;

// Pins down how setting texts become values, and how ProfileFile finds, replaces and adds keys in
// the file on disk. The first two tests call the text converters directly; the others go through a
// real file in a temporary folder, comparing its bytes after a write or reading values back by
// section and key. Malformed numbers and absent files fall back to defaults or empty text, while a
// write that cannot be done throws QuipError.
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

// 100 is the fallback for text that is not wholly a number. Leading blanks are accepted but a
// trailing one is not. Hex after 0x or $ may fill 32 bits and is then read as signed, so $FFFFFFFF
// gives -1, while decimal 2147483648 is one too large and gives 100.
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

// The blanks and the quotes around TagFile are removed, and the 1100 characters of DumpFile are
// cut to 1023. Keys not in the file take their defaults: markers on, 100 lines, empty names.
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
    EXPECT_EQ(s.dumpFileName, std::string(1023, 'x'));
    EXPECT_FALSE(s.splitOn);
    EXPECT_TRUE(s.markersOn);
    EXPECT_EQ(s.splitLineCount, 100);
    EXPECT_EQ(s.backupFileName, "");
    EXPECT_EQ(s.editorName, "");
}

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
    // The line is replaced where it stands and takes the caller's spelling of the key, while the
    // section header keeps its own.
    ini.write("DEFAULTS", "tagfile", "new.tag");
    ini.write("Backup", "BackupFile", "b.bak");
    // A new key goes after the section's last entry, ahead of the blank line that separates it
    // from [Other]. An empty value still writes the line.
    ini.write("Defaults", "Editor", "");
    EXPECT_EQ(ReadBytes(path),
              "; my notes\r\n[Defaults]\r\ntagfile=new.tag\r\nDumpFile=out.txt\r\nEditor=\r\n\r\n"
              "[Other]\r\nx = 1\r\n\r\n[Backup]\r\nBackupFile=b.bak\r\n");
    EXPECT_EQ(ini.read("Defaults", "TagFile"), "new.tag");
    EXPECT_EQ(ini.read("backup", "backupfile"), "b.bak");
}

TEST(SettingsFile, WrittenValuesReadBack) {
    TempDir dir;
    ProfileFile ini(dir.file("fresh.ini"));
    // The values go to the same key one after another, so each write also has to replace the one
    // before; the first creates the file.
    for (const std::string value :
         {"plain", " blanks around ", "a=b", "semi;colon", "", "/path with/blanks.tag"}) {
        ini.write("Defaults", "TagFile", value);
        std::string expected = value;
        // Blanks around a value are not part of it.
        while (!expected.empty() && expected.front() == ' ') expected.erase(0, 1);
        while (!expected.empty() && expected.back() == ' ') expected.pop_back();
        EXPECT_EQ(ini.read("Defaults", "TagFile"), expected) << value;
    }
}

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
    // A write does not create a folder that is not there; it fails like the read-only file.
    EXPECT_THROW(ProfileFile(dir.file("missing/QUIPMILL.INI")).write("A", "B", "C"),
                 quip::QuipError);
}

}  // namespace
