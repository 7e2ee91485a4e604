// SPDX-License-Identifier: GPL-3.0-or-later
// Where a portable and an installed copy keep their files, and the starter
// settings of an installed copy.

#include "start/program_location.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "core/errors.h"
#include "core/settings_file.h"
#include "quipmill_install.h"
#include "tempdir.h"

namespace {

namespace fs = std::filesystem;

// The names in a folder, all the way down, with the folder's path cut off.
std::set<std::string> NamesIn(const std::string& folder) {
    // A set, because the iterator gives names in no fixed order and the tests compare the whole
    // content at once.
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // The slash after the folder stays: for "/t/cfg" the entry "/t/cfg/quipmill" becomes
        // "/quipmill". Expected names therefore start with a slash, and the folder must be passed
        // without one at its end.
        names.insert(entry.path().string().substr(folder.size()));
    }
    return names;
}

TEST(LocateProgram, PortableBesideItselfInstalledInTheUsersFolders) {
    TempDir dir;
    const std::string home = dir.file("home");
    // An install tree with its marker, a bin folder of a tree without one, and
    // a folder beside a marker that is not its bin folder.
    fs::create_directories(dir.file("prefix/bin"));
    fs::create_directories(dir.file("prefix/share/quipmill"));
    // The marker is an empty file, so its presence at this place beside bin is what counts, not
    // its content.
    WriteBytes(dir.file("prefix/share/quipmill/installed"), "");
    fs::create_directories(dir.file("bare/bin"));
    fs::create_directories(dir.file("prefix/tools"));

    const struct {
        const char* name;
        // Only the bin folder beside the marked share folder makes the copy an installed one;
        // "prefix/tools" has the same marker next to it and still counts as portable.
        std::string exeFolder;
        quip::UserFolders user;
        bool installed;
        std::string programDir;
        // Empty for a portable copy, whose programDir is the folder of the executable itself.
        std::string dataDir;
    } cases[] = {
        {"install tree, XDG folders set",
         dir.file("prefix/bin"),
         {home, dir.file("cfg"), dir.file("data")},
         true,
         dir.file("cfg/quipmill"),
         dir.file("data/quipmill")},
        {"install tree, XDG folders not set",
         dir.file("prefix/bin"),
         {home, "", ""},
         true,
         home + "/.config/quipmill",
         home + "/.local/share/quipmill"},
        {"install tree, XDG folders relative (no base folders)",
         dir.file("prefix/bin"),
         {home, "cfg", "data"},
         true,
         home + "/.config/quipmill",
         home + "/.local/share/quipmill"},
        {"a bin folder without the install's marker",
         dir.file("bare/bin"),
         {home, dir.file("cfg"), dir.file("data")},
         false,
         dir.file("bare/bin"),
         ""},
        {"beside the marker, but not its bin folder",
         dir.file("prefix/tools"),
         {home, dir.file("cfg"), dir.file("data")},
         false,
         dir.file("prefix/tools"),
         ""},
        {"the bin folder the build installs to",
         quip::kInstallBinFolder,
         {home, "", ""},
         true,
         home + "/.config/quipmill",
         home + "/.local/share/quipmill"},
    };
    for (const auto& c : cases) {
        // An installed copy adds "/quipmill" to each XDG folder. An empty or relative value such
        // as "cfg" falls back to ".config" or ".local/share" under home. The user folders named
        // here are not created by the test, so the paths must come out even when nothing exists
        // there.
        const quip::ProgramLocation location = quip::LocateProgram(c.exeFolder, c.user);
        EXPECT_EQ(location.installed, c.installed) << c.name;
        EXPECT_EQ(location.programDir, c.programDir) << c.name;
        EXPECT_EQ(location.dataDir, c.dataDir) << c.name;
    }
}

TEST(StarterSettings, EveryKeyAtItsDefaultAndTheBackupInTheDataFolder) {
    // Blanks and quote marks in a folder name must survive the trip through the settings file,
    // since the backup path is written there and read back.
    const char* dataFolders[] = {"data/quipmill", " blank first/quipmill", "\"quoted\""};
    for (const char* dataFolder : dataFolders) {
        // A fresh folder for each round: the starter settings are not written where a settings
        // file already exists, so a second round in the same folder would return false.
        TempDir dir;
        const std::string ini = dir.file("cfg/quipmill/QUIPMILL.INI");
        const std::string data = dir.file(dataFolder);
        ASSERT_TRUE(quip::WriteStarterSettings(ini, data)) << dataFolder;

        // The written file is read back through ProfileFile and ReadSettings, so the writer and
        // the reader must agree on section names, key names and the form of the values.
        const quip::ProfileFile file(ini);
        const quip::Settings s = quip::ReadSettings(file);
        EXPECT_EQ(s.backupFileName, data + "/quipmill.bak") << dataFolder;
        EXPECT_EQ(s.tagFileName, "");
        EXPECT_EQ(s.dumpFileName, "");
        EXPECT_EQ(s.editorName, "");
        EXPECT_TRUE(s.splitOn);
        EXPECT_TRUE(s.markersOn);
        EXPECT_EQ(s.splitLineCount, 100);
        // These two are read by section and key, which checks the text as it stands in the file.
        EXPECT_EQ(file.read("Preferences", "CodePage"), "UTF-8");
        EXPECT_EQ(file.read("Preferences", "LineEnds"), "Auto");
        // The backup file is there, empty; the folders made are the user's alone.
        EXPECT_TRUE(PathExists(s.backupFileName));
        EXPECT_EQ(ReadBytes(s.backupFileName), "");
        for (const std::string& folder : {dir.file("cfg"), dir.file("cfg/quipmill"), data}) {
            struct stat st {};
            ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
            // The mask drops the file type bits and keeps the permissions along with setuid,
            // setgid and sticky: 040700 becomes 0700. A folder made with the common default of
            // 0755 would fail here.
            EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
        }
        // Nothing beside the settings file but what was meant.
        EXPECT_EQ(NamesIn(dir.file("cfg")),
                  (std::set<std::string>{"/quipmill", "/quipmill/QUIPMILL.INI"}));
    }
}

TEST(StarterSettings, NeverWrittenOverAFileThatIsThere) {
    TempDir dir;
    const std::string ini = dir.file("QUIPMILL.INI");
    WriteBytes(ini, "[Backup]\r\nBackupFile=mine.bak\r\n");
    // False says that a file was there already; a failed write is told apart from this by an
    // exception, as the next test expects.
    EXPECT_FALSE(quip::WriteStarterSettings(ini, dir.file("data")));
    EXPECT_EQ(ReadBytes(ini), "[Backup]\r\nBackupFile=mine.bak\r\n");
    // The settings file is the only entry left, so the refusal must not leave a data folder or a
    // backup file behind.
    EXPECT_EQ(NamesIn(dir.path()), (std::set<std::string>{"/QUIPMILL.INI"}));
}

TEST(StarterSettings, AFolderThatTakesNoFilesIsSaidAndNothingIsMade) {
    // A folder no one may write refuses new entries for every user, root too.
    TempDir dir;
    fs::create_directories(dir.file("config"));
    ::chmod(dir.file("config").c_str(), 0555);
    const struct {
        const char* name;
        std::string ini;
    } cases[] = {{"the settings folder itself", dir.file("config/QUIPMILL.INI")},
                 {"a folder on the way", dir.file("config/quipmill/QUIPMILL.INI")}};
    for (const auto& c : cases) {
        try {
            quip::WriteStarterSettings(c.ini, dir.file("data"));
            // Reached only when the call returns, whether with true or false; an exception of
            // another type would leave the loop and fail the test.
            ADD_FAILURE() << c.name << ": no failure";
        } catch (const quip::QuipError& failure) {
            // The message names the full path of the settings file in both rows, also when it is
            // the folder above it that cannot be made.
            EXPECT_EQ(std::string(failure.what()), "Unable to write to " + c.ini) << c.name;
        }
        EXPECT_TRUE(NamesIn(dir.file("config")).empty()) << c.name;
        // The data folder must not exist after a failure with the settings file, so a failed start
        // leaves nothing half made.
        EXPECT_FALSE(PathExists(dir.file("data"))) << c.name;
    }
}

TEST(StarterSettings, ANameIsFreeOnlyWhenNothingHasIt) {
    TempDir dir;
    WriteBytes(dir.file("file"), "");
    fs::create_directory(dir.file("folder"));
    fs::create_symlink(dir.file("nowhere"), dir.file("dangling"));
    EXPECT_TRUE(quip::NameIsFree(dir.file("missing")));
    EXPECT_FALSE(quip::NameIsFree(dir.file("file")));
    EXPECT_FALSE(quip::NameIsFree(dir.file("folder")));
    // A check that follows links, such as fs::exists, would find nothing behind this one. The link
    // still holds the name, so it must not be reported as free.
    EXPECT_FALSE(quip::NameIsFree(dir.file("dangling")));
}

// A name on the way to the user's folders that is no folder: the start says
// which, naming the variable when the name is its value.
TEST(UserFolderProblem, NamesWhatIsInTheWayAndTheVariableItCameFrom) {
    TempDir dir;
    WriteBytes(dir.file("file"), "");
    fs::create_directory(dir.file("folder"));
    fs::create_symlink(dir.file("nowhere"), dir.file("dangling"));
    fs::create_symlink(dir.file("folder"), dir.file("to folder"));
    // A plain file with the name of the program's own folder. The last row sets XDG_CONFIG_HOME to
    // the temporary folder itself, so the settings folder works out to exactly this file.
    WriteBytes(dir.file("quipmill"), "");
    const std::string stop = ".  Unable To Continue!";
    const struct {
        const char* name;
        quip::UserFolders user;
        // With true the data folder is checked as well, because the backup file would have to be
        // made there. With false only the settings folder matters, so a file named by
        // XDG_DATA_HOME gives no problem.
        bool starterNeeded;
        // Empty means that nothing is in the way. When the variable's own value is the obstacle,
        // the text names the variable. When the obstacle lies above or below that value, the text
        // names the obstacle and the folder that was wanted: for "file/cfg" these are "file" and
        // "file/cfg/quipmill".
        std::string problem;
    } cases[] = {
        {"folders to be made", {dir.file("home"), dir.file("cfg"), dir.file("data")}, true, ""},
        {"through a link to a folder",
         {dir.file("home"), dir.file("to folder"), dir.file("to folder/data")},
         true,
         ""},
        {"XDG_CONFIG_HOME a file",
         {dir.file("home"), dir.file("file"), ""},
         false,
         "XDG_CONFIG_HOME Names " + dir.file("file") + ", Which Is Not A Folder" + stop},
        {"XDG_DATA_HOME a link to nothing",
         {dir.file("home"), dir.file("cfg"), dir.file("dangling")},
         true,
         "XDG_DATA_HOME Names " + dir.file("dangling") + ", Which Is Not A Folder" + stop},
        {"XDG_DATA_HOME a file, settings there already",
         {dir.file("home"), dir.file("cfg"), dir.file("file")},
         false,
         ""},
        {"a file further up",
         {dir.file("home"), dir.file("file/cfg"), ""},
         false,
         dir.file("file") + " Is Not A Folder, So QUIPMILL.INI Cannot Be Kept In " +
             dir.file("file/cfg/quipmill") + stop},
        {"home's .local a file",
         {dir.file("file"), dir.file("cfg"), ""},
         true,
         dir.file("file") + " Is Not A Folder, So The Backup File Cannot Be Kept In " +
             dir.file("file/.local/share/quipmill") + stop},
        {"the program's own folder a file",
         {dir.file("home"), dir.path(), ""},
         false,
         dir.file("quipmill") + " Is Not A Folder, So QUIPMILL.INI Cannot Be Kept In " +
             dir.file("quipmill") + stop},
    };
    // The marker makes every row an installed copy; a portable one would take its folder from the
    // executable and ignore the XDG values under test.
    fs::create_directories(dir.file("prefix/bin"));
    fs::create_directories(dir.file("prefix/share/quipmill"));
    WriteBytes(dir.file("prefix/share/quipmill/installed"), "");
    for (const auto& c : cases) {
        const quip::ProgramLocation location = quip::LocateProgram(dir.file("prefix/bin"), c.user);
        // The expected texts are built from the user's folders, so they mean nothing unless the
        // copy counts as installed; the test stops here if it does not.
        ASSERT_TRUE(location.installed);
        EXPECT_EQ(quip::UserFolderProblem(location, c.starterNeeded), c.problem) << c.name;
    }
}

}  // namespace
