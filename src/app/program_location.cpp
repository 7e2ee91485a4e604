#include "app/program_location.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/profile.h"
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
    location.programDir = JoinPath(BaseFolder(user.configHome, user.home, ".config"), "quipmill");
    location.dataDir = JoinPath(BaseFolder(user.dataHome, user.home, ".local/share"), "quipmill");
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
    NewFileBeside written;
    const std::string text = StarterSettingsText(backup);
    if (written.create(iniPath) != kOk || written.file().write(text.data(), text.size()) != kOk) {
        throw refused();
    }
    const int rc = written.commitNew();
    if (rc == kFileExists) {
        return false;  // another start wrote one meanwhile: that one stands
    }
    if (rc != kOk) {
        throw refused();
    }
    // Without its backup file the first start would warn that it is missing;
    // what cannot be made here is made, or reported, by that check.
    if (MakeFolders(dataDir)) {
        CreateEmptyFile(backup);
    }
    return true;
}

bool NameIsFree(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

}  // namespace quip
