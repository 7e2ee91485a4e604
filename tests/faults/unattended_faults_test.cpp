// SPDX-License-Identifier: GPL-3.0-or-later
// The real program's /S and /D under faults made for real: a full disk (a
// small tmpfs), refused access, a missing folder, a file held by another
// process. After each one every line of the tagline file is still on disk,
// the files are byte for byte what the case says, nothing temporary is left,
// and once the fault is gone the next run does its work.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <ostream>

#include "faults.h"

namespace {

using namespace faults;

const std::string kOldBackup = "old backup\r\n";
const std::string kStray = "stray\r\n";

// What a clean run of the program makes of a file: what the runs under
// faults are held to.
const std::string& Reference(const std::string& original, const std::string& sw) {
    static std::map<std::pair<std::string, std::string>, std::string> made;
    auto [it, fresh] = made.try_emplace({sw, original});
    if (fresh) {
        TempDir dir;
        InstallProgram(dir.path());
        WriteIni(dir.path(), dir.file("tags.tag"), dir.file("tags.bak"));
        WriteBytes(dir.file("tags.tag"), original);
        WriteBytes(dir.file("tags.bak"), "");
        ::mkdir(dir.file("run").c_str(), 0700);
        const Outcome clean =
            FinishProgram(StartProgram(dir.path(), sw, dir.file("stderr.txt"), dir.file("run")),
                          dir.file("stderr.txt"));
        EXPECT_EQ(clean.status, 0) << clean.stderrText;
        it->second = ReadBytes(dir.file("tags.tag"));
    }
    return it->second;
}

class Scene;
using Fault = FaultIn<Scene>;

struct Case {
    const char* name;
    const char* sw;
    // Folders under the test's own: "disk" is a small tmpfs of its own.
    const char* progAt;
    const char* tagAt;
    const char* bakAt;
    bool lfEnds;  // the tagline file's lines end in a lone LF
    Fault fault;
    int status;
    std::vector<std::string> boxes;  // %T: the tagline file's path, %F its folder
    Tag tag;
    Backup backup;
    std::vector<std::string> leftovers = {};  // another process's files the program must leave
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class Scene {
public:
    Scene(const Case& c, std::string text) : original(std::move(text)) {
        diskWanted = std::string(c.progAt) == "disk" || std::string(c.tagAt) == "disk" ||
                     std::string(c.bakAt) == "disk";
        if (diskWanted) {
            // Room for the program itself when its folder lies on the small disk.
            const std::uintmax_t kb =
                256 + (std::string(c.progAt) == "disk" ? ProgramSize() / 1024 : 0);
            disk = std::make_unique<SmallDisk>(root.file("disk"), std::to_string(kb) + "k");
            if (!disk->mounted()) {
                return;
            }
        }
        for (const char* key : {"prog", "data", "spare"}) {
            ::mkdir(root.file(key).c_str(), 0755);
        }
        ::mkdir(root.file("run").c_str(), 0700);
        prog = root.file(c.progAt);
        tag = root.file(c.tagAt) + "/tags.tag";
        bak = root.file(c.bakAt) + "/tags.bak";
        InstallProgram(prog);
        WriteIni(prog, tag, bak);
        WriteBytes(tag, original);
        WriteBytes(bak, kOldBackup);
    }

    bool ready() const { return !diskWanted || disk->mounted(); }
    std::string folder(const std::string& key) const { return root.file(key); }
    // What the operations' temporary files left in every folder of the scene.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> found;
        for (const std::string& folder : {prog, FolderOf(tag), FolderOf(bak)}) {
            for (const std::string& name : Leftovers(folder)) {
                found.push_back(name);
            }
        }
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
        return found;
    }
    static std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

    Outcome run(const std::string& sw) {
        const std::string err = root.file("stderr.txt");
        return FinishProgram(StartProgram(prog, sw, err, root.file("run")), err);
    }

    std::string original;
    bool diskWanted = false;
    std::string prog, tag, bak;
    // Destroyed in reverse: the holder lets go, the disk is unmounted, the folder goes.
    TempDir root;
    std::unique_ptr<SmallDisk> disk;
    std::unique_ptr<Holder> holder;
};

// --- The faults ---------------------------------------------------------------

Fault FullDisk(const char* where, bool half) {
    return {[=](Scene& s) { FillDisk(s.folder(where), half ? s.original.size() / 2 : 0); },
            [=](Scene& s) { EmptyDisk(s.folder(where)); }};
}

// The read-only bit travels with the file a sort moves to the backup's name.
Fault ReadOnlyFile(bool backup) {
    return {[=](Scene& s) { ::chmod((backup ? s.bak : s.tag).c_str(), 0444); },
            [](Scene& s) {
                ::chmod(s.tag.c_str(), 0644);
                ::chmod(s.bak.c_str(), 0644);
            }};
}

Fault ReadOnlyFolder(const char* where) {
    return {[=](Scene& s) { ::chmod(s.folder(where).c_str(), 0555); },
            [=](Scene& s) { ::chmod(s.folder(where).c_str(), 0755); }};
}

Fault MissingFolder(const char* where) {
    return {[=](Scene& s) { std::filesystem::remove_all(s.folder(where)); },
            [=](Scene& s) {
                ::mkdir(s.folder(where).c_str(), 0755);
                if (Scene::FolderOf(s.tag) == s.folder(where)) {
                    WriteBytes(s.tag, s.original);
                }
            }};
}

// what: "tag", "bak", "temp" (a stray Quipmill.$$$ of another's), "prog" (the folder).
Fault HeldBy(const char* what, Hold how) {
    return {[=](Scene& s) {
                if (how == Hold::Flock && Holder::FlockTool().empty()) {
                    GTEST_SKIP() << "flock(1) is not installed";
                }
                const std::string w = what;
                std::string path = w == "tag" ? s.tag : w == "bak" ? s.bak : s.prog;
                if (w == "temp") {
                    path = s.prog + "/Quipmill.$$$";
                    WriteBytes(path, kStray);
                }
                s.holder = std::make_unique<Holder>(path, how);
                ASSERT_TRUE(s.holder->holding()) << "the other process could not hold " << path;
            },
            [](Scene& s) { s.holder.reset(); }};
}

const std::string kStandard = "Quipmill for Windows: ";
const std::string kCannotOpen = kStandard + "Cannot open file %T.";
const std::string kErasing = "Error: Error Erasing Old Backup File!";
const std::string kCreating = "Error: Error Creating Backup File!";
// The tagline file's folder refuses while the backup's would take it: that
// folder is named, as when this user may not write it.
const std::string kSortFolderRefuses = kStandard + "Cannot create file %F.";
const std::string kNoBackup =
    "Warning: Backup File Specified In QUIPMILL.INI Does Not Exist!  Creating...";
const std::string kNoTag = "Warning: Tagline File Specified In QUIPMILL.INI Can Not Be Found!";

const std::vector<Case> kCases = {
    // A full disk. The backup is a copy of the file of its own: where it finds
    // no room, the sort stops before its file, the old backup stands, and the
    // de-dupe goes on.
    {.name = "SortFullDiskUnderTaglineAndBackup",
     .sw = "/S",
     .progAt = "prog",
     .tagAt = "disk",
     .bakAt = "disk",
     .lfEnds = false,
     .fault = FullDisk("disk", true),
     .status = 1,
     .boxes = {kCreating},
     .tag = Tag::Original,
     .backup = Backup::Old},
    {.name = "DedupeFullDiskUnderTaglineAndBackup",
     .sw = "/D",
     .progAt = "prog",
     .tagAt = "disk",
     .bakAt = "disk",
     .lfEnds = false,
     .fault = FullDisk("disk", true),
     .status = 1,
     .boxes = {kCreating},
     .tag = Tag::Original,
     .backup = Backup::Old},
    // Written with CR LF, a file of lone LFs grows by one byte a line; the old
    // file stands until the sorted one is complete, so there is no room for it.
    {.name = "SortFullDiskLfLinesGrow",
     .sw = "/S",
     .progAt = "prog",
     .tagAt = "disk",
     .bakAt = "data",
     .lfEnds = true,
     .fault = FullDisk("disk", false),
     .status = 1,
     .boxes = {kStandard + "Stream write error."},
     .tag = Tag::Original,
     .backup = Backup::Original},
    {.name = "SortFullDiskUnderBackup",
     .sw = "/S",
     .progAt = "prog",
     .tagAt = "data",
     .bakAt = "disk",
     .lfEnds = false,
     .fault = FullDisk("disk", true),
     .status = 1,
     .boxes = {kCreating},
     .tag = Tag::Original,
     .backup = Backup::Old},
    // Without its backup the de-dupe stops too: the lines it drops would be on no disk.
    {.name = "DedupeFullDiskUnderBackup",
     .sw = "/D",
     .progAt = "prog",
     .tagAt = "data",
     .bakAt = "disk",
     .lfEnds = false,
     .fault = FullDisk("disk", true),
     .status = 1,
     .boxes = {kCreating},
     .tag = Tag::Original,
     .backup = Backup::Old},
    {.name = "DedupeFullDiskUnderProgramFolder",
     .sw = "/D",
     .progAt = "disk",
     .tagAt = "data",
     .bakAt = "data",
     .lfEnds = false,
     .fault = FullDisk("disk", true),
     .status = 1,
     .boxes = {kStandard + "Disk full."},
     .tag = Tag::Sorted,
     .backup = Backup::Original},
    // The sorted file needs room beside the tagline file, which still stands.
    {.name = "DedupeFullDiskUnderTaglineFolderOnly",
     .sw = "/D",
     .progAt = "prog",
     .tagAt = "disk",
     .bakAt = "data",
     .lfEnds = false,
     .fault = FullDisk("disk", true),
     .status = 1,
     .boxes = {kStandard + "Stream write error."},
     .tag = Tag::Original,
     .backup = Backup::Original},

    // Refused access.
    {.name = "SortReadOnlyTaglineFile",
     .sw = "/S",
     .progAt = "prog",
     .tagAt = "data",
     .bakAt = "data",
     .lfEnds = false,
     .fault = ReadOnlyFile(false),
     .status = 0,
     .boxes = {},
     .tag = Tag::Sorted,
     .backup = Backup::Original},
    // The sorted file keeps the read-only mode, and a read-only file is not
    // replaced by the de-dupe.
    {.name = "DedupeReadOnlyTaglineFile",
     .sw = "/D",
     .progAt = "prog",
     .tagAt = "data",
     .bakAt = "data",
     .lfEnds = false,
     .fault = ReadOnlyFile(false),
     .status = 1,
     .boxes = {kStandard + "File access denied."},
     .tag = Tag::Sorted,
     .backup = Backup::Original},
    {.name = "SortReadOnlyBackupFile",
     .sw = "/S",
     .progAt = "prog",
     .tagAt = "data",
     .bakAt = "data",
     .lfEnds = false,
     .fault = ReadOnlyFile(true),
     .status = 1,
     .boxes = {kErasing},
     .tag = Tag::Original,
     .backup = Backup::Old},
    {.name = "DedupeReadOnlyBackupFile",
     .sw = "/D",
     .progAt = "prog",
     .tagAt = "data",
     .bakAt = "data",
     .lfEnds = false,
     .fault = ReadOnlyFile(true),
     .status = 1,
     .boxes = {kErasing},
     .tag = Tag::Original,
     .backup = Backup::Old},
    {.name = "SortReadOnlyFolderOfTaglineAndBackup",
     .sw = "/S",
     .progAt = "prog",
     .tagAt = "data",
     .bakAt = "data",
     .lfEnds = false,
     .fault = ReadOnlyFolder("data"),
     .status = 1,
     .boxes = {kErasing},
     .tag = Tag::Original,
     .backup = Backup::Old},
    {.name = "DedupeReadOnlyFolderOfTaglineAndBackup",
     .sw = "/D",
     .progAt = "prog",
     .tagAt = "data",
     .bakAt = "data",
     .lfEnds = false,
     .fault = ReadOnlyFolder("data"),
     .status = 1,
     .boxes = {kErasing},
     .tag = Tag::Original,
     .backup = Backup::Old},
    {.name = "SortReadOnlyFolderOfTaglineOnly",
     .sw = "/S",
     .progAt = "prog",
     .tagAt = "data",
     .bakAt = "spare",
     .lfEnds = false,
     .fault = ReadOnlyFolder("data"),
     .status = 1,
     .boxes = {kSortFolderRefuses},
     .tag = Tag::Original,
     .backup = Backup::Old},
    {.name = "DedupeReadOnlyFolderOfTaglineOnly",
     .sw = "/D",
     .progAt = "prog",
     .tagAt = "data",
     .bakAt = "spare",
     .lfEnds = false,
     .fault = ReadOnlyFolder("data"),
     .status = 1,
     .boxes = {kSortFolderRefuses},
     .tag = Tag::Original,
     .backup = Backup::Old},
    {.name = "DedupeReadOnlyProgramFolder",
     .sw = "/D",
     .progAt = "prog",
     .tagAt = "data",
     .bakAt = "data",
     .lfEnds = false,
     .fault = ReadOnlyFolder("prog"),
     .status = 1,
     .boxes = {kStandard + "File access denied."},
     .tag = Tag::Sorted,
     .backup = Backup::Original},
    {.name = "SortMissingBackupFolder",
     .sw = "/S",
     .progAt = "prog",
     .tagAt = "data",
     .bakAt = "spare",
     .lfEnds = false,
     .fault = MissingFolder("spare"),
     .status = 1,
     .boxes = {kNoBackup, kCreating},
     .tag = Tag::Original,
     .backup = Backup::Gone},
    {.name = "DedupeMissingBackupFolder",
     .sw = "/D",
     .progAt = "prog",
     .tagAt = "data",
     .bakAt = "spare",
     .lfEnds = false,
     .fault = MissingFolder("spare"),
     .status = 1,
     .boxes = {kNoBackup, kCreating},
     .tag = Tag::Original,
     .backup = Backup::Gone},
    {.name = "SortMissingTaglineFolder",
     .sw = "/S",
     .progAt = "prog",
     .tagAt = "data",
     .bakAt = "spare",
     .lfEnds = false,
     .fault = MissingFolder("data"),
     .status = 1,
     .boxes = {kNoTag, kCannotOpen},
     .tag = Tag::Absent,
     .backup = Backup::Old},
    {.name = "DedupeMissingTaglineFolder",
     .sw = "/D",
     .progAt = "prog",
     .tagAt = "data",
     .bakAt = "spare",
     .lfEnds = false,
     .fault = MissingFolder("data"),
     .status = 1,
     .boxes = {kNoTag, kCannotOpen},
     .tag = Tag::Absent,
     .backup = Backup::Old},

    // A file held by another process.
    {.name = "SortTaglineHeldForReading",
     .sw = "/S",
     .progAt = "prog",
     .tagAt = "data",
     .bakAt = "data",
     .lfEnds = false,
     .fault = HeldBy("tag", Hold::Read),
     .status = 1,
     .boxes = {kCannotOpen},
     .tag = Tag::Original,
     .backup = Backup::Old},
    {.name = "DedupeTaglineHeldForReading",
     .sw = "/D",
     .progAt = "prog",
     .tagAt = "data",
     .bakAt = "data",
     .lfEnds = false,
     .fault = HeldBy("tag", Hold::Read),
     .status = 1,
     .boxes = {kCannotOpen},
     .tag = Tag::Original,
     .backup = Backup::Old},
    {.name = "SortTaglineHeldForWriting",
     .sw = "/S",
     .progAt = "prog",
     .tagAt = "data",
     .bakAt = "data",
     .lfEnds = false,
     .fault = HeldBy("tag", Hold::Write),
     .status = 1,
     .boxes = {kCannotOpen},
     .tag = Tag::Original,
     .backup = Backup::Old},
    {.name = "DedupeTaglineHeldForWriting",
     .sw = "/D",
     .progAt = "prog",
     .tagAt = "data",
     .bakAt = "data",
     .lfEnds = false,
     .fault = HeldBy("tag", Hold::Write),
     .status = 1,
     .boxes = {kCannotOpen},
     .tag = Tag::Original,
     .backup = Backup::Old},
    {.name = "SortTaglineLockedByFlockTool",
     .sw = "/S",
     .progAt = "prog",
     .tagAt = "data",
     .bakAt = "data",
     .lfEnds = false,
     .fault = HeldBy("tag", Hold::Flock),
     .status = 1,
     .boxes = {kCannotOpen},
     .tag = Tag::Original,
     .backup = Backup::Old},
    {.name = "DedupeTaglineLockedByFlockTool",
     .sw = "/D",
     .progAt = "prog",
     .tagAt = "data",
     .bakAt = "data",
     .lfEnds = false,
     .fault = HeldBy("tag", Hold::Flock),
     .status = 1,
     .boxes = {kCannotOpen},
     .tag = Tag::Original,
     .backup = Backup::Old},
    {.name = "SortBackupHeld",
     .sw = "/S",
     .progAt = "prog",
     .tagAt = "data",
     .bakAt = "data",
     .lfEnds = false,
     .fault = HeldBy("bak", Hold::Read),
     .status = 1,
     .boxes = {kErasing},
     .tag = Tag::Original,
     .backup = Backup::Old},
    {.name = "DedupeBackupHeld",
     .sw = "/D",
     .progAt = "prog",
     .tagAt = "data",
     .bakAt = "data",
     .lfEnds = false,
     .fault = HeldBy("bak", Hold::Read),
     .status = 1,
     .boxes = {kErasing},
     .tag = Tag::Original,
     .backup = Backup::Old},
    // Opened before it is emptied, a temporary file held elsewhere keeps its bytes.
    {.name = "DedupeStrayTemporaryFileHeld",
     .sw = "/D",
     .progAt = "prog",
     .tagAt = "data",
     .bakAt = "data",
     .lfEnds = false,
     .fault = HeldBy("temp", Hold::Write),
     .status = 1,
     .boxes = {kStandard + "I/O error 32."},
     .tag = Tag::Sorted,
     .backup = Backup::Original,
     .leftovers = {"Quipmill.$$$"}},
    {.name = "SortWhileAnotherProgramsOperationRuns",
     .sw = "/S",
     .progAt = "prog",
     .tagAt = "data",
     .bakAt = "data",
     .lfEnds = false,
     .fault = HeldBy("prog", Hold::Operation),
     .status = 1,
     .boxes = {kStandard + "I/O error 32."},
     .tag = Tag::Original,
     .backup = Backup::Old},
    {.name = "DedupeWhileAnotherProgramsOperationRuns",
     .sw = "/D",
     .progAt = "prog",
     .tagAt = "data",
     .bakAt = "data",
     .lfEnds = false,
     .fault = HeldBy("prog", Hold::Operation),
     .status = 1,
     .boxes = {kStandard + "I/O error 32."},
     .tag = Tag::Original,
     .backup = Backup::Old},
};

class UnattendedFaults : public ::testing::TestWithParam<Case> {};

// Every tenth line also in the place of the line after it: duplicates that a
// de-dupe finds in the file as it stands, sorted or not, in a file of about
// the same size (the small disks have room for little more).
std::string WithNeighbouringDuplicates(const std::string& text) {
    std::string out;
    std::string copied;
    std::size_t line = 0;
    for (std::size_t at = 0; at < text.size(); ++line) {
        const std::size_t end = text.find('\n', at) + 1;
        if (line % 10 == 1) {
            out += copied;
        } else {
            out.append(text, at, end - at);
        }
        copied = text.substr(at, end - at);
        at = end;
    }
    return out;
}

TEST_P(UnattendedFaults, NoLineLostAndTheNextRunWorks) {
    const Case& c = GetParam();
    std::string original = c.lfEnds ? Taglines(2500, 3, false, "\n") : Taglines(2000, 1, true);
    // A de-dupe that went on without its backup would drop these.
    if (std::string(c.sw) == "/D") {
        original = WithNeighbouringDuplicates(original);
    }
    Scene s(c, original);
    if (!s.ready()) {
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    }
    c.fault.make(s);
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }

    const Outcome failed = s.run(c.sw);
    EXPECT_EQ(failed.status, c.status) << failed.stderrText;
    std::vector<std::string> boxes;
    for (const std::string& box : c.boxes) {
        boxes.push_back(ReplaceAll(ReplaceAll(box, "%T", s.tag), "%F", Scene::FolderOf(s.tag)));
    }
    EXPECT_EQ(failed.boxes, boxes) << failed.stderrText;

    switch (c.tag) {
        case Tag::Original:
            EXPECT_TRUE(ReadBytes(s.tag) == original) << "the tagline file changed";
            break;
        case Tag::Sorted:
            EXPECT_TRUE(ReadBytes(s.tag) == Reference(original, "/S")) << "not the sorted file";
            break;
        case Tag::Deduped:
            EXPECT_TRUE(ReadBytes(s.tag) == Reference(original, "/D")) << "not the de-duped file";
            break;
        case Tag::Absent:
            EXPECT_FALSE(PathExists(s.tag));
            break;
        case Tag::PlusA:
        case Tag::PlusAB:
            ADD_FAILURE() << "no merge runs unattended";
            break;
    }
    switch (c.backup) {
        case Backup::Old:
            EXPECT_EQ(ReadBytes(s.bak), kOldBackup);
            break;
        case Backup::Original:
            EXPECT_TRUE(ReadBytes(s.bak) == original) << "the backup is not the file as it was";
            break;
        case Backup::Gone:
            EXPECT_FALSE(PathExists(s.bak));
            break;
        case Backup::Unchecked:
            break;
    }
    if (c.tag != Tag::Absent) {
        EXPECT_TRUE(NoLineLost(original, s.tag, s.bak));
    }
    EXPECT_EQ(s.leftovers(), c.leftovers);
    if (!c.leftovers.empty()) {
        EXPECT_EQ(ReadBytes(s.prog + "/Quipmill.$$$"), kStray);
    }

    // The fault taken away, the same run does its work.
    c.fault.undo(s);
    const std::string before = ReadBytes(s.tag);
    const Outcome next = s.run(c.sw);
    EXPECT_EQ(next.status, 0) << next.stderrText;
    for (const std::string& box : next.boxes) {
        EXPECT_EQ(box.rfind("Warning: ", 0), 0u) << box;
    }
    EXPECT_TRUE(ReadBytes(s.tag) == Reference(original, c.sw))
        << "the next run did not do its work";
    EXPECT_TRUE(ReadBytes(s.bak) == before) << "the next run's backup is not the file as it was";
    EXPECT_EQ(s.leftovers(), std::vector<std::string>());
}

INSTANTIATE_TEST_SUITE_P(Faults, UnattendedFaults, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return info.param.name;
                         });

}  // namespace
