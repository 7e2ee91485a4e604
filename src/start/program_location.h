// SPDX-License-Identifier: GPL-3.0-or-later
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
    // The variables the two folders were taken from, for a message that must
    // name them: "XDG_CONFIG_HOME", "XDG_DATA_HOME", or "" for the default
    // under home.
    std::string configVariable;
    std::string dataVariable;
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
// came meanwhile, and its backup file is made before it: a start that finds
// the settings file finds its backup file too. Starts at the same moment
// take turns here (the settings folder is held while one writes): the first
// writes, the others wait for it and then find its file, whole and no longer
// held. Gives true when it wrote the file; raises QuipError "Unable to write
// to <iniPath>" when it cannot.
bool WriteStarterSettings(const std::string& iniPath, const std::string& dataDir);

// The first name on the way to folder (the folder itself included) that
// exists and is no folder: a file, a FIFO, a link that leads nowhere. ""
// when each name there is a folder or missing, so that the folder can be
// made.
std::string NotAFolderOnTheWay(const std::string& folder);

// The error that stops an installed copy whose folders cannot be made since
// a name on the way is no folder: the settings folder always, the backup's
// folder when the starter settings are to be written (starterNeeded). It
// names that name, and the variable when the name is the variable's value.
// "" when nothing stands in the way.
std::string UserFolderProblem(const ProgramLocation& location, bool starterNeeded);

// True when no entry of that name exists at all (a link that leads nowhere
// is an entry).
bool NameIsFree(const std::string& path);

}  // namespace quip
