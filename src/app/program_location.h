#pragma once

#include <string>

namespace quip {

// The folders of the user that an installed program keeps its files in, as
// the environment names them ("" when a variable is not set).
struct UserFolders {
    std::string home;
    std::string configHome;  // XDG_CONFIG_HOME
    std::string dataHome;    // XDG_DATA_HOME
};
UserFolders UserFoldersFromEnvironment();

// Where the program keeps its settings file and its temporary files.
//
// A portable copy (run from anywhere but an install) keeps them in the
// executable's folder. An installed copy (run from the bin folder of an
// install) keeps them in $XDG_CONFIG_HOME/quipmill (~/.config/quipmill when
// that is not set or not absolute), and its starter settings name a backup
// file in $XDG_DATA_HOME/quipmill (~/.local/share/quipmill).
struct ProgramLocation {
    bool installed = false;
    std::string programDir;
    std::string dataDir;  // installed copies only
};

// True when the executable's folder is the bin folder the build was
// configured to install to, or the bin folder of another prefix whose data
// folder holds the install's marker (share/quipmill/installed).
bool RunsInstalled(const std::string& executableFolder);
ProgramLocation LocateProgram(const std::string& executableFolder, const UserFolders& user);

// The name of the backup file the starter settings give.
inline constexpr char kStarterBackupName[] = "quipmill.bak";

// The starter settings of an installed copy: every key at its default, the
// backup file named, no default tagline file.
std::string StarterSettingsText(const std::string& backupFile);

// Writes the starter settings file at iniPath when no file of that name
// exists, making its folder and dataDir as needed (mode 0700), and an empty
// backup file in dataDir when none is there. The settings file is written
// whole under a new name and only then given its own, never over a file that
// came meanwhile. Gives true when it wrote the file; raises QuipError
// "Unable to write to <iniPath>" when it cannot.
bool WriteStarterSettings(const std::string& iniPath, const std::string& dataDir);

// True when no entry of that name exists at all (a link that leads nowhere
// is an entry).
bool NameIsFree(const std::string& path);

}  // namespace quip
