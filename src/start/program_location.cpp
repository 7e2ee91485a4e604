// SPDX-License-Identifier: GPL-3.0-or-later
#include "start/program_location.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "core/errors.h"
#include "core/file_queries.h"
#include "core/folders.h"
#include "core/leftovers.h"
#include "core/new_file.h"
#include "core/paths.h"
#include "core/profile.h"
#include "core/texts.h"
#include "quipmill_install.h"

namespace quip {
namespace {

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// A base folder of the user: the variable's value when it is an absolute
// path (a relative one is no base folder), else the default under home.
std::string BaseFolder(const std::string& value, const std::string& home, const char* underHome) {
    if (!value.empty() && value.front() == '/') {
        return value;
    }
    return JoinPath(home, underHome);
}

// Makes the folder and every missing folder on the way, each with mode 0700.
// A folder that refuses new entries refuses them for every user.
bool MakeFolders(const std::string& folder) {
    if (folder.empty() || IsFolder(folder)) {
        return true;
    }
    const std::string parent = FolderOf(folder);
    if (!parent.empty() && parent != folder && !MakeFolders(parent)) {
        return false;
    }
    if (!FolderTakesChanges(folder)) {
        return false;
    }
    return ::mkdir(folder.c_str(), 0700) == 0 || (errno == EEXIST && IsFolder(folder));
}

// The turn of one start at writing the starter settings: the settings
// folder held for itself while it writes. Taken only by a start that finds
// no settings file, or one held while it is written, so the wait is as long
// as another start's write (or, should the user have removed the settings
// file meanwhile, another copy's running operation, which holds the folder).
class StarterTurn {
public:
    explicit StarterTurn(const std::string& folder)
        : m_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        while (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~StarterTurn() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    StarterTurn(const StarterTurn&) = delete;
    StarterTurn& operator=(const StarterTurn&) = delete;

private:
    int m_fd;
};

}  // namespace

UserFolders UserFoldersFromEnvironment() {
    UserFolders user;
    user.home = Variable("HOME");
    if (user.home.empty()) {
        if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir) {
            user.home = entry->pw_dir;
        }
    }
    user.configHome = Variable("XDG_CONFIG_HOME");
    user.dataHome = Variable("XDG_DATA_HOME");
    return user;
}

bool RunsInstalled(const std::string& executableFolder) {
    if (SameFile(executableFolder, kInstallBinFolder)) {
        return true;
    }
    // Another prefix: <prefix>/bin holds the executable and <prefix>/share the
    // marker (with folders set as absolute paths, only the one above counts).
    const std::string_view bin = kInstallBinDir;
    const std::string_view data = kInstallDataDir;
    if (bin.empty() || bin.front() == '/' || data.empty() || data.front() == '/') {
        return false;
    }
    // Appended, not "/" + a temporary: GCC 12 warns of that falsely at -O3 (-Wrestrict).
    const std::string suffix = std::string("/").append(bin);
    if (executableFolder.size() <= suffix.size() || !executableFolder.ends_with(suffix)) {
        return false;
    }
    const std::string prefix = executableFolder.substr(0, executableFolder.size() - suffix.size());
    return FileExists(JoinPath(JoinPath(prefix, data), kInstalledMarker));
}

ProgramLocation LocateProgram(const std::string& executableFolder, const UserFolders& user) {
    ProgramLocation location;
    location.installed = RunsInstalled(executableFolder);
    if (!location.installed) {
        location.programDir = executableFolder;
        return location;
    }
    const std::string configBase = BaseFolder(user.configHome, user.home, ".config");
    const std::string dataBase = BaseFolder(user.dataHome, user.home, ".local/share");
    location.programDir = JoinPath(configBase, "quipmill");
    location.dataDir = JoinPath(dataBase, "quipmill");
    location.configVariable = configBase == user.configHome ? "XDG_CONFIG_HOME" : "";
    location.dataVariable = dataBase == user.dataHome ? "XDG_DATA_HOME" : "";
    return location;
}

std::string StarterSettingsText(const std::string& backupFile) {
    return "[Defaults]\nTagFile=\nDumpFile=\n\n[Backup]\nBackupFile=" +
           StoredSettingValue(backupFile) +
           "\n\n[Preferences]\nEditor=\nSplit=True\nPellixMarkers=True\nSplitLines=100\n"
           "CodePage=UTF-8\nLineEnds=Auto\n";
}

bool WriteStarterSettings(const std::string& iniPath, const std::string& dataDir) {
    const std::string backup = JoinPath(dataDir, kStarterBackupName);
    const auto refused = [&iniPath] { return QuipError("Unable to write to " + iniPath); };
    if (!ProfileFile::CanStore(backup) || !MakeFolders(FolderOf(iniPath))) {
        throw refused();
    }
    const StarterTurn turn(FolderOf(iniPath));
    // What a stopped write left goes first, in this turn: no other start's
    // new file is being made meanwhile.
    RemoveLeftovers(ResolvePath(iniPath));
    if (!NameIsFree(iniPath)) {
        return false;  // another start wrote one while this one waited: that one stands
    }
    NewFileBeside written;
    const std::string text = StarterSettingsText(backup);
    if (written.create(iniPath) != kOk || written.file().write(text.data(), text.size()) != kOk) {
        throw refused();
    }
    // Without its backup file the first start would warn that it is missing;
    // what cannot be made here is made, or reported, by that check.
    if (MakeFolders(dataDir)) {
        CreateEmptyFile(backup, 0600);  // the user's alone, as it will hold taglines
    }
    const int rc = written.commitNew();
    if (rc == kFileExists) {
        return false;  // a file came meanwhile: that one stands
    }
    if (rc != kOk) {
        throw refused();
    }
    return true;
}

std::string NotAFolderOnTheWay(const std::string& folder) {
    // From the top down: the first name that is there but no folder.
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        std::string name = folder.substr(0, slash);
        struct stat st {};
        if (::lstat(name.c_str(), &st) != 0) {
            return {};  // missing from here on (or not to be looked at): made, or refused, later
        }
        if (!IsFolder(name)) {
            return name;
        }
        if (slash == std::string::npos) {
            return {};
        }
    }
}

namespace {

std::string FolderProblem(const std::string& folder, const std::string& variable,
                          const std::string& kept) {
    const std::string inTheWay = NotAFolderOnTheWay(folder);
    if (inTheWay.empty()) {
        return {};
    }
    if (!variable.empty() && inTheWay == FolderOf(folder)) {
        return variable + " Names " + inTheWay + ", Which Is Not A Folder.  Unable To Continue!";
    }
    return inTheWay + " Is Not A Folder, So " + kept + " Cannot Be Kept In " + folder +
           ".  Unable To Continue!";
}

}  // namespace

std::string UserFolderProblem(const ProgramLocation& location, bool starterNeeded) {
    std::string problem =
        FolderProblem(location.programDir, location.configVariable, kSettingsFileName);
    if (problem.empty() && starterNeeded) {
        problem = FolderProblem(location.dataDir, location.dataVariable, "The Backup File");
    }
    return problem;
}

bool NameIsFree(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

}  // namespace quip
