// SPDX-License-Identifier: GPL-3.0-or-later
// Faults made for real under the real windows: the Sort, De-Dupe and Merge
// buttons, the export dialog's OK and the configuration dialog's Save, each
// met by a full disk (a small tmpfs), refused access, a missing folder or a
// file held by another process. After each failure the files are byte for
// byte what the case says, no line of the tagline file is lost, the program
// is back in its working state, and once the fault is gone the same
// operation does its work.

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <map>
#include <optional>

#include "core/file.h"
#include "core/profile.h"
#include "faults.h"
#include "ops/export.h"
#include "program_fixture.h"
#include "windows/config_window.h"
#include "windows/export_window.h"

using namespace faults;

namespace {

// These three texts are short and unlike any tagline data, so a byte comparison shows at once
// whether the program replaced, cut short or left alone the file they were put in.
const std::string kOldBackup = "old backup\r\n";
const std::string kOldExport = "old export\r\n";
const std::string kStray = "stray\r\n";
// Typed into the configuration dialog so that a save has a new value to write; the recovery check
// reads it back from the settings file.
const std::string kEditor = "faulty-editor";

enum class Op { Sort, DeDupe, Merge, Export, Save };
// What to expect of the export file while the fault is still there. Absent demands that no such
// file exists and Old that it still holds kOldExport. NotUsed and Unchecked both compare nothing;
// Unchecked is for an export that ran into a full disk and may have left part of a file.
enum class Out { NotUsed, Absent, Old, Unchecked };

// QCOMPARE can print a QByteArray when two values differ, and the conversion keeps every byte,
// line ends included.
QByteArray Q(const std::string& bytes) {
    return QByteArray::fromStdString(bytes);
}

// Built once, on first use, and the same bytes for every case. The recovery checks count 2200
// taglines in it, 200 of them duplicates, so changing the arguments of Taglines means changing
// those messages too.
std::string Original() {
    static const std::string text = Taglines(2000, 1, true);
    return text;
}
// The sizes matter. These 3 lines must fit in the room that FullDiskLeavingACopy leaves, while the
// 1500 lines of kPickB must not.
const std::string kPickA = Taglines(3, 11, false, "\r\n", 'A');
const std::string kPickB = Taglines(1500, 12, false, "\r\n", 'B');

// What the windows make of the tagline file without a fault.
std::string Reference(Op op) {
    // Results are kept per operation, so the fault-free program runs once for each and later calls
    // return the stored bytes. try_emplace reports fresh only when the key was not there yet. The
    // program started here lives beside the Scene of the calling test, in folders of its own.
    static std::map<Op, std::string> made;
    auto [it, fresh] = made.try_emplace(op);
    if (fresh) {
        ProgramFixture p;
        WriteBytes(p.path("tags.tag"), Original());
        WriteBytes(p.path("tags.bak"), "");
        p.writeIni(p.path("tags.tag"), p.path("tags.bak"));
        p.start();
        // Any operation but Sort ends up at the de-dupe button, so call this with Sort or DeDupe
        // only.
        p.click(op == Op::Sort ? "Sort_Btn" : "Dupe_Btn");
        it->second = ReadBytes(p.path("tags.tag"));
    }
    return it->second;
}

// Declared ahead because a Row holds a Fault that works on a Scene, while the constructor of Scene
// takes a Row.
class Scene;
using Fault = FaultIn<Scene>;

// One case: where the files lie, what goes wrong, and what must be found while the fault is still
// in place. The designated initialisers in kRows have to follow the order of these fields.
struct Row {
    const char* name;
    Op op;
    // Folders: "prog" is the program folder, "disk" a small tmpfs of its own
    // (laid over the program folder when progAt says "disk"), "nowhere" is
    // never made.
    const char* progAt;
    const char* tagAt;
    const char* bakAt;
    const char* outAt;  // the export file's folder
    bool outExists;     // an export file of that name is there already
    // Its make runs once the program is up and its files are written; its undo runs after the
    // checks on the failed operation and before the second try.
    Fault fault;
    QStringList boxes;  // %T tagline file, %B backup, %E export file, %I settings file,
                        // %D the tagline file's folder
    Tag tag;
    Backup backup;
    Out out;
    // Compared with Scene::leftovers, which is sorted and free of repeats, so list names here in
    // that form. The default asks for no temporary file at all.
    std::vector<std::string> leftovers = {};
};

// The running program with its files laid out as a Row asks. A Fault reaches into it for paths,
// folders and the holder, and the test reads the results through the same members.
class Scene {
public:
    // The order counts: the disk is mounted first, then the files and settings are written, then
    // the program starts, and ready is set last. No fault is made here, so the program starts with
    // everything in its place.
    explicit Scene(const Row& r) {
        const bool progOnDisk = std::string(r.progAt) == "disk";
        // At most one disk is mounted, however many folders say "disk". In the first sort case the
        // tagline and backup files therefore share the same 256k and run out of room together.
        for (const char* at : {r.progAt, r.tagAt, r.bakAt, r.outAt}) {
            if (std::string(at) == "disk" && !disk) {
                // Mounted over the program folder, the tmpfs hides whatever was there before, so
                // this has to come before the settings file is written.
                disk = std::make_unique<SmallDisk>(progOnDisk ? p.dir.path() : other.file("disk"),
                                                   "256k");
            }
        }
        // Leaves ready false and the paths empty. The test must look at ready before it touches
        // anything else in the scene.
        if (disk && !disk->mounted()) {
            return;
        }
        diskFolder = disk ? disk->folder() : "";
        // The key "nowhere" is left out on purpose of this list: a path under it lies in a folder
        // that does not exist.
        for (const char* key : {"data", "spare", "picks"}) {
            ::mkdir(other.file(key).c_str(), 0755);
        }
        tag = folder(r.tagAt) + "/tags.tag";
        bak = folder(r.bakAt) + "/tags.bak";
        out = folder(r.outAt) + "/OUT.TXT";
        ini = p.path("QUIPMILL.INI");
        pickA = other.file("picks/a.tag");
        pickB = other.file("picks/b.tag");
        WriteBytes(tag, Original());
        WriteBytes(bak, kOldBackup);
        WriteBytes(pickA, kPickA);
        WriteBytes(pickB, kPickB);
        if (r.outExists) {
            WriteBytes(out, kOldExport);
        }
        // The two False values are looked for again after a successful save, which shows that
        // settings the test did not edit pass through the dialog unchanged.
        p.writeIni(tag, bak, "[Preferences]\r\nSplit=False\r\nPellixMarkers=False\r\n");
        // Has to be set before start. The two windows are built on *p.main and stay owned by the
        // scene; the program only gets plain pointers to them.
        p.attach = [this](quip::ToolWindows& windows) {
            config = std::make_unique<quip::TConfig_Frm>(*p.main);
            windows.config = config.get();
            dump = std::make_unique<quip::TDump_Frm>(*p.main);
            windows.dump = dump.get();
        };
        p.start();
        // Drops any box shown during the start, so that the test compares only those of the
        // operation.
        p.dialogs.boxes.clear();
        ready = true;
    }

    // Turns a folder key of a Row into a path. Keys other than "prog" and "disk" name a folder
    // under other, whether or not it was made.
    std::string folder(const std::string& key) const {
        if (key == "prog") {
            return p.dir.path();
        }
        if (key == "disk") {
            return diskFolder;
        }
        return other.file(key);
    }

    // What the operations' temporary files left in every folder of the scene.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> found;
        // Several of these are often the same folder, so a name can be found more than once.
        // Sorting brings equal names together, which std::unique needs, as it only drops
        // neighbours. The same name in two different folders is also reported once.
        for (const std::string& folder : {p.dir.path(), Parent(tag), Parent(bak), Parent(out)}) {
            for (const std::string& name : Leftovers(folder)) {
                found.push_back(name);
            }
        }
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
        return found;
    }
    static std::string Parent(const std::string& path) { return path.substr(0, path.rfind('/')); }

    QString fill(QString text) const {
        // The first entry is spelled out as a std::pair to give the list its element type; the
        // braces after it could not be deduced alone.
        for (auto [mark, path] :
             {std::pair{"%T", tag}, {"%B", bak}, {"%E", out}, {"%I", ini}, {"%D", Parent(tag)}}) {
            text.replace(mark, QString::fromStdString(path));
        }
        return text;
    }

    // Runs an operation through the real buttons. The test calls it twice on the same scene, under
    // the fault and after it, so each branch must also work from the state a failure leaves
    // behind.
    void run(Op op) {
        switch (op) {
            case Op::Sort:
                p.click("Sort_Btn");
                break;
            case Op::DeDupe:
                p.click("Dupe_Btn");
                break;
            case Op::Merge:
                // The answer is queued before the click that asks for the files. a.tag comes
                // before b.tag, and the expected result, the original followed by kPickA and
                // kPickB, depends on that order.
                p.dialogs.fileResults.push_back(
                    {{QString::fromStdString(pickA), QString::fromStdString(pickB)}, 0});
                p.click("Merge_Btn");
                break;
            case Op::Export:
                p.click("Dump_Btn");
                dump->findChild<QLineEdit*>("Dump_Edt")->setText(QString::fromStdString(out));
                // Meant for the overwrite question, which comes up only when the export file
                // already exists.
                p.dialogs.answers.push_back(quip::Answer::Yes);
                QTest::mouseClick(dump->findChild<QPushButton*>("OK_Btn"), Qt::LeftButton);
                break;
            case Op::Save:
                // A failed save leaves the dialog open and the main window hidden, so the second
                // run must go on in the open dialog instead of clicking the button of the main
                // window again.
                if (!config->isVisible()) {
                    p.click("Conf_Btn");
                }
                config->findChild<QLineEdit*>("Edit_Edt")->setText(QString::fromStdString(kEditor));
                QTest::mouseClick(config->findChild<QPushButton*>("Save_Btn"), Qt::LeftButton);
                break;
        }
    }

    // Declared first and so destroyed last, because config and dump are built on its main window.
    ProgramFixture p;
    // Declared before disk, so that a tmpfs mounted inside it is unmounted before this folder goes
    // away.
    TempDir other;
    std::unique_ptr<quip::TConfig_Frm> config;
    std::unique_ptr<quip::TDump_Frm> dump;
    // Destroyed first: the holder lets go, then the disk is unmounted.
    std::unique_ptr<SmallDisk> disk;
    // Set only by HeldBy and null under every other fault.
    std::unique_ptr<Holder> holder;
    std::string diskFolder, tag, bak, out, ini, pickA, pickB;
    bool ready = false;
};

// --- The faults ---------------------------------------------------------------

Fault FullDisk(bool half) {
    // With half set, the room left is half the size of the tagline file, so a full copy starts and
    // then fails partway; otherwise no room is left from the start. The size is worked out when
    // the fault is made, not when kRows is built.
    return {[=](Scene& s) { FillDisk(s.diskFolder, half ? Original().size() / 2 : 0); },
            [](Scene& s) { EmptyDisk(s.diskFolder); }};
}

// what: "tag", "bak", "out", "ini".
std::string PathOf(const Scene& s, const std::string& what) {
    // Any name other than the first three gives the settings file.
    return what == "tag" ? s.tag : what == "bak" ? s.bak : what == "out" ? s.out : s.ini;
}

// Only the room for a copy of the tagline file and the first picked file.
Fault FullDiskLeavingACopy() {
    // The room fits the original, kPickA and 8192 bytes more, which must stay less than kPickB
    // needs. The merge then gets through a.tag and fails on b.tag, which is what Tag::PlusA
    // expects. With much more slack the merge would succeed and the case would test nothing.
    return {[=](Scene& s) { FillDisk(s.diskFolder, Original().size() + kPickA.size() + 8192); },
            [](Scene& s) { EmptyDisk(s.diskFolder); }};
}

// The lambdas keep the pointer, not a copy of the text, so pass a string literal, which lives as
// long as kRows does.
Fault ReadOnlyFile(const char* what) {
    return {[=](Scene& s) { ::chmod(PathOf(s, what).c_str(), 0444); },
            [=](Scene& s) { ::chmod(PathOf(s, what).c_str(), 0644); }};
}

// Without write permission on a folder no file in it can be created, removed or renamed, yet
// existing files can still be written to. That is what sets these cases apart from those of
// ReadOnlyFile.
Fault ReadOnlyFolder(const char* where) {
    return {[=](Scene& s) { ::chmod(s.folder(where).c_str(), 0555); },
            [=](Scene& s) { ::chmod(s.folder(where).c_str(), 0755); }};
}

// The folder goes, and comes back as it was.
Fault MissingFolder(const char* where) {
    return {[=](Scene& s) { std::filesystem::remove_all(s.folder(where)); },
            [=](Scene& s) {
                ::mkdir(s.folder(where).c_str(), 0755);
                // Only the tagline file is written again; anything else that was in the folder
                // stays gone. The merge case keeps its backup in "spare" for this reason, and the
                // save case must make the settings file anew.
                if (Scene::Parent(s.tag) == s.folder(where)) {
                    WriteBytes(s.tag, Original());
                }
            }};
}

// what: a file as for PathOf, or "temp" for a stray Quipmill.$$$ of another's.
Fault HeldBy(const char* what, Hold how) {
    return {[=](Scene& s) {
                std::string path;
                if (std::string(what) == "temp") {
                    // Undo lets go of this file but does not delete it. The final check for
                    // leftovers therefore also shows that the second de-dupe got rid of it.
                    path = s.p.path("Quipmill.$$$");
                    WriteBytes(path, kStray);
                } else {
                    path = PathOf(s, what);
                }
                s.holder = std::make_unique<Holder>(path, how);
            },
            [](Scene& s) { s.holder.reset(); }};
}

// These texts are compared whole, so they must match the program's wording letter for letter.
const QString kMerged = "2 File(s) Have Been Merged Into Your Defautlt TagFile";
const QString kOverwrite = "Export File Already Exists!  Overwrite?";
const QString kUnable = "Unable to write to %I.";

// The expected states also pin down the order of work. A de-dupe that fails in the program folder
// leaves the tagline file sorted and the backup equal to the original, so backup and sort are done
// by then. A merge refused on the tagline file itself leaves the old backup, so that refusal comes
// before the backup is replaced. Changing the order of steps in the program shows up here as a
// different tag or backup value.
const std::vector<Row> kRows = {
    // Sort.
    {.name = "sort: full disk under the tagline and backup files",
     .op = Op::Sort,
     .progAt = "prog",
     .tagAt = "disk",
     .bakAt = "disk",
     .outAt = "data",
     .outExists = false,
     .fault = FullDisk(true),
     .boxes = {"Error Creating Backup File!"},
     .tag = Tag::Original,
     .backup = Backup::Old,
     .out = Out::NotUsed},
    {.name = "sort: tagline file held by another process",
     .op = Op::Sort,
     .progAt = "prog",
     .tagAt = "data",
     .bakAt = "data",
     .outAt = "data",
     .outExists = false,
     .fault = HeldBy("tag", Hold::Read),
     .boxes = {"Cannot open file %T."},
     .tag = Tag::Original,
     .backup = Backup::Old,
     .out = Out::NotUsed},
    {.name = "sort: read-only folder",
     .op = Op::Sort,
     .progAt = "prog",
     .tagAt = "data",
     .bakAt = "data",
     .outAt = "data",
     .outExists = false,
     .fault = ReadOnlyFolder("data"),
     .boxes = {"Error Erasing Old Backup File!"},
     .tag = Tag::Original,
     .backup = Backup::Old,
     .out = Out::NotUsed},

    // De-dupe.
    {.name = "de-dupe: full disk under the program folder",
     .op = Op::DeDupe,
     .progAt = "disk",
     .tagAt = "data",
     .bakAt = "data",
     .outAt = "data",
     .outExists = false,
     .fault = FullDisk(true),
     .boxes = {"Disk full."},
     .tag = Tag::Sorted,
     .backup = Backup::Original,
     .out = Out::NotUsed},
    {.name = "de-dupe: full disk under the tagline file's folder only",
     .op = Op::DeDupe,
     .progAt = "prog",
     .tagAt = "disk",
     .bakAt = "data",
     .outAt = "data",
     .outExists = false,
     .fault = FullDisk(true),
     .boxes = {"Stream write error."},
     .tag = Tag::Original,
     .backup = Backup::Original,
     .out = Out::NotUsed},
    {.name = "de-dupe: read-only program folder",
     .op = Op::DeDupe,
     .progAt = "prog",
     .tagAt = "data",
     .bakAt = "data",
     .outAt = "data",
     .outExists = false,
     .fault = ReadOnlyFolder("prog"),
     .boxes = {"File access denied."},
     .tag = Tag::Sorted,
     .backup = Backup::Original,
     .out = Out::NotUsed},
    {.name = "de-dupe: stray temporary file held by another process",
     .op = Op::DeDupe,
     .progAt = "prog",
     .tagAt = "data",
     .bakAt = "data",
     .outAt = "data",
     .outExists = false,
     .fault = HeldBy("temp", Hold::Write),
     .boxes = {"I/O error 32."},
     .tag = Tag::Sorted,
     .backup = Backup::Original,
     .out = Out::NotUsed,
     .leftovers = {"Quipmill.$$$"}},

    // Merge: the merged file is made beside the tagline file. On a disk with
    // room for it and a.tag, b.tag does not fit: a.tag is merged, nothing of b.tag.
    {.name = "merge: full disk under the tagline file",
     .op = Op::Merge,
     .progAt = "prog",
     .tagAt = "disk",
     .bakAt = "data",
     .outAt = "data",
     .outExists = false,
     .fault = FullDiskLeavingACopy(),
     .boxes = {"Disk full."},
     .tag = Tag::PlusA,
     .backup = Backup::Original,
     .out = Out::NotUsed},
    // Without room for the copy nothing is merged.
    {.name = "merge: full disk, no room for the merged file",
     .op = Op::Merge,
     .progAt = "prog",
     .tagAt = "disk",
     .bakAt = "data",
     .outAt = "data",
     .outExists = false,
     .fault = FullDisk(true),
     .boxes = {"Disk full."},
     .tag = Tag::Original,
     .backup = Backup::Original,
     .out = Out::NotUsed},
    // The backup copy is cut short; the tagline file is not touched.
    {.name = "merge: full disk under the backup file",
     .op = Op::Merge,
     .progAt = "prog",
     .tagAt = "data",
     .bakAt = "disk",
     .outAt = "data",
     .outExists = false,
     .fault = FullDisk(true),
     .boxes = {"Stream write error."},
     .tag = Tag::Original,
     .backup = Backup::Unchecked,
     .out = Out::NotUsed},
    {.name = "merge: read-only tagline file",
     .op = Op::Merge,
     .progAt = "prog",
     .tagAt = "data",
     .bakAt = "data",
     .outAt = "data",
     .outExists = false,
     .fault = ReadOnlyFile("tag"),
     .boxes = {"File access denied."},
     .tag = Tag::Original,
     .backup = Backup::Old,
     .out = Out::NotUsed},
    {.name = "merge: read-only backup file",
     .op = Op::Merge,
     .progAt = "prog",
     .tagAt = "data",
     .bakAt = "data",
     .outAt = "data",
     .outExists = false,
     .fault = ReadOnlyFile("bak"),
     .boxes = {"Cannot create file %B."},
     .tag = Tag::Original,
     .backup = Backup::Old,
     .out = Out::NotUsed},
    // The merged file cannot be made there: refused before anything changes.
    {.name = "merge: read-only folder",
     .op = Op::Merge,
     .progAt = "prog",
     .tagAt = "data",
     .bakAt = "data",
     .outAt = "data",
     .outExists = false,
     .fault = ReadOnlyFolder("data"),
     .boxes = {"Unable To Merge: The Folder %D Takes No New Files!  Nothing Was Changed."},
     .tag = Tag::Original,
     .backup = Backup::Old,
     .out = Out::NotUsed},
    {.name = "merge: missing folder of the tagline file",
     .op = Op::Merge,
     .progAt = "prog",
     .tagAt = "data",
     .bakAt = "spare",
     .outAt = "spare",
     .outExists = false,
     .fault = MissingFolder("data"),
     .boxes = {"Cannot open file %T."},
     .tag = Tag::Absent,
     .backup = Backup::Old,
     .out = Out::NotUsed},
    {.name = "merge: tagline file held for reading",
     .op = Op::Merge,
     .progAt = "prog",
     .tagAt = "data",
     .bakAt = "data",
     .outAt = "data",
     .outExists = false,
     .fault = HeldBy("tag", Hold::Read),
     .boxes = {"I/O error 32."},
     .tag = Tag::Original,
     .backup = Backup::Old,
     .out = Out::NotUsed},
    {.name = "merge: tagline file held for writing",
     .op = Op::Merge,
     .progAt = "prog",
     .tagAt = "data",
     .bakAt = "data",
     .outAt = "data",
     .outExists = false,
     .fault = HeldBy("tag", Hold::Write),
     .boxes = {"Cannot open file %T."},
     .tag = Tag::Original,
     .backup = Backup::Old,
     .out = Out::NotUsed},
    {.name = "merge: backup file held",
     .op = Op::Merge,
     .progAt = "prog",
     .tagAt = "data",
     .bakAt = "data",
     .outAt = "data",
     .outExists = false,
     .fault = HeldBy("bak", Hold::Read),
     .boxes = {"Cannot create file %B."},
     .tag = Tag::Original,
     .backup = Backup::Old,
     .out = Out::NotUsed},

    // Export: the results window holds every line of the tagline file.
    {.name = "export: full disk",
     .op = Op::Export,
     .progAt = "prog",
     .tagAt = "data",
     .bakAt = "data",
     .outAt = "disk",
     .outExists = false,
     .fault = FullDisk(true),
     .boxes = {"Disk full."},
     .tag = Tag::Original,
     .backup = Backup::Old,
     .out = Out::Unchecked},
    {.name = "export: read-only export file",
     .op = Op::Export,
     .progAt = "prog",
     .tagAt = "data",
     .bakAt = "data",
     .outAt = "spare",
     .outExists = true,
     .fault = ReadOnlyFile("out"),
     .boxes = {kOverwrite, "File access denied."},
     .tag = Tag::Original,
     .backup = Backup::Old,
     .out = Out::Old},
    {.name = "export: read-only folder",
     .op = Op::Export,
     .progAt = "prog",
     .tagAt = "data",
     .bakAt = "data",
     .outAt = "spare",
     .outExists = false,
     .fault = ReadOnlyFolder("spare"),
     .boxes = {"File access denied."},
     .tag = Tag::Original,
     .backup = Backup::Old,
     .out = Out::Absent},
    {.name = "export: missing folder",
     .op = Op::Export,
     .progAt = "prog",
     .tagAt = "data",
     .bakAt = "data",
     .outAt = "spare",
     .outExists = false,
     .fault = MissingFolder("spare"),
     .boxes = {"Invalid filename."},
     .tag = Tag::Original,
     .backup = Backup::Old,
     .out = Out::Absent},
    {.name = "export: export file held by another process",
     .op = Op::Export,
     .progAt = "prog",
     .tagAt = "data",
     .bakAt = "data",
     .outAt = "spare",
     .outExists = true,
     .fault = HeldBy("out", Hold::Read),
     .boxes = {kOverwrite, "I/O error 32."},
     .tag = Tag::Original,
     .backup = Backup::Old,
     .out = Out::Old},

    // Settings saved by the configuration dialog.
    {.name = "save: full disk",
     .op = Op::Save,
     .progAt = "disk",
     .tagAt = "data",
     .bakAt = "data",
     .outAt = "data",
     .outExists = false,
     .fault = FullDisk(false),
     .boxes = {kUnable},
     .tag = Tag::Original,
     .backup = Backup::Old,
     .out = Out::NotUsed},
    {.name = "save: read-only settings file",
     .op = Op::Save,
     .progAt = "prog",
     .tagAt = "data",
     .bakAt = "data",
     .outAt = "data",
     .outExists = false,
     .fault = ReadOnlyFile("ini"),
     .boxes = {kUnable},
     .tag = Tag::Original,
     .backup = Backup::Old,
     .out = Out::NotUsed},
    {.name = "save: read-only program folder",
     .op = Op::Save,
     .progAt = "prog",
     .tagAt = "data",
     .bakAt = "data",
     .outAt = "data",
     .outExists = false,
     .fault = ReadOnlyFolder("prog"),
     .boxes = {kUnable},
     .tag = Tag::Original,
     .backup = Backup::Old,
     .out = Out::NotUsed},
    {.name = "save: missing program folder",
     .op = Op::Save,
     .progAt = "prog",
     .tagAt = "data",
     .bakAt = "data",
     .outAt = "data",
     .outExists = false,
     .fault = MissingFolder("prog"),
     .boxes = {kUnable},
     .tag = Tag::Original,
     .backup = Backup::Old,
     .out = Out::NotUsed},
    {.name = "save: settings file held for reading",
     .op = Op::Save,
     .progAt = "prog",
     .tagAt = "data",
     .bakAt = "data",
     .outAt = "data",
     .outExists = false,
     .fault = HeldBy("ini", Hold::Read),
     .boxes = {kUnable},
     .tag = Tag::Original,
     .backup = Backup::Old,
     .out = Out::NotUsed},
    {.name = "save: settings file held for writing",
     .op = Op::Save,
     .progAt = "prog",
     .tagAt = "data",
     .bakAt = "data",
     .outAt = "data",
     .outExists = false,
     .fault = HeldBy("ini", Hold::Write),
     .boxes = {kUnable},
     .tag = Tag::Original,
     .backup = Backup::Old,
     .out = Out::NotUsed},
};

// The text goes through Lines and Join because the export is made from the lines in the results
// window, not from the bytes of the tagline file.
std::string ExportOf(const std::string& text) {
    return std::string(quip::kExportBanner) + "\r\n\r\n" + Join(Lines(text));
}

}  // namespace

// Qt Test runs the private slots, and calls the one ending in _data first to fill the table for
// its namesake.
class WindowFaultsTest : public QObject {
    Q_OBJECT

private slots:
    void faultThenRecovery_data();
    void faultThenRecovery();
};

void WindowFaultsTest::faultThenRecovery_data() {
    QTest::addColumn<int>("row");
    for (std::size_t i = 0; i < kRows.size(); ++i) {
        // Only the index goes into the table, since a Row with its functions is no type Qt's table
        // knows. The name labels the case in the output and can be given on the command line to
        // run it alone.
        QTest::newRow(kRows[i].name) << static_cast<int>(i);
    }
}

// Makes the fault, runs the operation, checks files and windows, takes the fault away and runs the
// operation again on the same scene. A failed check returns at once, so undo is then skipped and
// the destructor of Scene lets go of the holder and the disk.
void WindowFaultsTest::faultThenRecovery() {
    QFETCH(int, row);
    const Row& r = kRows[static_cast<std::size_t>(row)];
    Scene s(r);
    // Only cases with a folder on "disk" can get here; the others never mount anything.
    if (!s.ready) {
        QSKIP("mounting a small tmpfs needs root");
    }
    const std::string original = Original();
    // An export writes what the results window holds, so it is filled with the lines of the
    // tagline file before anything goes wrong.
    if (r.op == Op::Export) {
        s.p.scr()->appendLines(Lines(original));
    }
    r.fault.make(s);
    // Read after the fault is made, because a fault may itself take the settings file away, as the
    // missing program folder does. The save must then leave no file rather than the earlier one.
    const std::optional<std::string> iniMade =
        PathExists(s.ini) ? std::optional(ReadBytes(s.ini)) : std::nullopt;
    // Without this check a hold that did not take would only show later, as a puzzling difference
    // in the boxes.
    if (s.holder) {
        QVERIFY2(s.holder->holding(), "the other process could not hold the file");
    }

    s.run(r.op);
    QStringList boxes;
    for (const QString& box : r.boxes) {
        boxes << s.fill(box);
    }
    // The whole list is compared, so a box too many, a missing one or a wrong order fails as well.
    QCOMPARE(s.p.dialogs.texts(), boxes);

    // The files, byte for byte.
    const std::string tagNow = PathExists(s.tag) ? ReadBytes(s.tag) : std::string();
    switch (r.tag) {
        case Tag::Original:
            QCOMPARE(Q(tagNow), Q(original));
            break;
        case Tag::Sorted:
            QCOMPARE(Q(tagNow), Q(Reference(Op::Sort)));
            break;
        case Tag::Deduped:
            QCOMPARE(Q(tagNow), Q(Reference(Op::DeDupe)));
            break;
        case Tag::PlusA:
            QCOMPARE(Q(tagNow), Q(original + kPickA));
            break;
        case Tag::PlusAB:
            QCOMPARE(Q(tagNow), Q(original + kPickA + kPickB));
            break;
        case Tag::Absent:
            QVERIFY(!PathExists(s.tag));
            break;
    }
    // Backup::Unchecked is for a copy that was cut short: how much of it reached the disk is not
    // part of the expectation.
    switch (r.backup) {
        case Backup::Old:
            QCOMPARE(Q(ReadBytes(s.bak)), Q(kOldBackup));
            break;
        case Backup::Original:
            QCOMPARE(Q(ReadBytes(s.bak)), Q(original));
            break;
        case Backup::Gone:
            QVERIFY(!PathExists(s.bak));
            break;
        case Backup::Unchecked:
            break;
    }
    switch (r.out) {
        case Out::NotUsed:
        case Out::Unchecked:
            break;
        case Out::Absent:
            QVERIFY(!PathExists(s.out));
            break;
        case Out::Old:
            QCOMPARE(Q(ReadBytes(s.out)), Q(kOldExport));
            break;
    }
    // With Tag::Absent the fault itself deleted the tagline file, so the program cannot be blamed
    // for its lines.
    if (r.tag != Tag::Absent) {
        QVERIFY2(NoLineLost(original, s.tag, s.bak), "a line of the tagline file is lost");
    }
    if (r.op == Op::Export) {
        // A failed export must keep the lines for another try; only a successful one empties the
        // window, as the recovery check confirms.
        QVERIFY2(s.p.scr()->lines() == Lines(original), "the results window lost lines");
    }
    if (r.op == Op::Save) {
        // Nothing of the settings file as it stood is changed, nor one made.
        QCOMPARE(PathExists(s.ini), iniMade.has_value());
        if (iniMade) {
            QCOMPARE(Q(ReadBytes(s.ini)), Q(*iniMade));
        }
        // The dialog stays open so that the input is not lost, and the main window stays hidden
        // behind it. The second run relies on this state.
        QVERIFY(s.config->isVisible());
        QVERIFY(!s.p.main->isVisible());
    } else {
        QVERIFY(s.p.main->isVisible());
        QVERIFY(s.p.main->takesInput());
    }
    // The working state.
    QCOMPARE(s.p.main->panelText(1), QString("Idle"));
    // Every busy cursor set during the operation must have been taken back on the error path too.
    QVERIFY(QApplication::overrideCursor() == nullptr);
    QVERIFY(!s.p.sortWindow->isVisible());
    QVERIFY(!s.p.dedupeWindow->isVisible());
    QVERIFY(!s.dump->isVisible());
    QCOMPARE(s.leftovers(), r.leftovers);
    if (!r.leftovers.empty()) {
        // Finding the name among the leftovers does not show that the contents survived, so the
        // bytes are compared as well.
        QCOMPARE(Q(ReadBytes(s.p.path("Quipmill.$$$"))), Q(kStray));
    }

    // The fault taken away, the same operation does its work.
    r.fault.undo(s);
    // An exclusive open fails while anyone still has the file open, so this catches a handle left
    // behind by the error path. It has to wait for undo, or the fault itself would refuse it. The
    // block ends the File before the operation runs again.
    if (PathExists(s.tag)) {
        quip::File closed;
        QCOMPARE(closed.open(s.tag, quip::OpenMode::ReadExclusive), int(quip::kOk));
    }
    s.p.dialogs.boxes.clear();
    // Taken now because the failed run may have changed the file. After the merge that stopped at
    // b.tag it is the original plus kPickA, so the second merge must give the original, kPickA,
    // kPickA and kPickB, with the backup equal to this state.
    const std::string before = ReadBytes(s.tag);
    s.run(r.op);
    const QStringList texts = s.p.dialogs.texts();
    switch (r.op) {
        case Op::Sort:
            QCOMPARE(texts, QStringList());
            QCOMPARE(Q(ReadBytes(s.tag)), Q(Reference(Op::Sort)));
            QCOMPARE(Q(ReadBytes(s.bak)), Q(before));
            break;
        case Op::DeDupe:
            // The count is the same whether the failed run left the file in its original order or
            // sorted. 2200 taglines less 200 duplicates leave 2000.
            QCOMPARE(texts, QStringList{"200 Duplicates Found Out Of 2200 Taglines."});
            QCOMPARE(Q(ReadBytes(s.tag)), Q(Reference(Op::DeDupe)));
            QCOMPARE(Q(ReadBytes(s.bak)), Q(before));
            break;
        case Op::Merge:
            QCOMPARE(texts, QStringList{kMerged});
            QCOMPARE(Q(ReadBytes(s.tag)), Q(before + kPickA + kPickB));
            QCOMPARE(Q(ReadBytes(s.bak)), Q(before));
            break;
        case Op::Export:
            QVERIFY(!texts.isEmpty());
            // Only the last box is compared, since the overwrite question comes first when the
            // export file exists already or the failed run left part of one. The check for an
            // empty list guards the call to back.
            QCOMPARE(texts.back(), QString("2200 Taglines Exported!"));
            QCOMPARE(Q(ReadBytes(s.out)), Q(ExportOf(original)));
            QCOMPARE(s.p.scr()->lineCount(), 0);
            break;
        case Op::Save:
            QCOMPARE(texts, QStringList());
            QVERIFY(!s.config->isVisible());
            QVERIFY(s.p.main->isVisible());
            {
                // Whole: every key the dialog writes, the last one too.
                const quip::ProfileFile ini(s.ini);
                // The paths and preferences are those the scene started with, and only the editor
                // is new. Where the fault took the settings file away, all of them have to come
                // from the program's own memory.
                QCOMPARE(ini.read("Defaults", "TagFile"), s.tag);
                QCOMPARE(ini.read("Backup", "BackupFile"), s.bak);
                QCOMPARE(ini.read("Defaults", "DumpFile"), std::string());
                QCOMPARE(ini.read("Preferences", "Editor"), kEditor);
                QCOMPARE(ini.read("Preferences", "SplitLines"), std::string("100"));
                QCOMPARE(ini.read("Preferences", "Split"), std::string("False"));
                QCOMPARE(ini.read("Preferences", "PellixMarkers"), std::string("False"));
                break;
            }
    }
    QCOMPARE(s.p.main->panelText(1), QString("Idle"));
    QVERIFY(QApplication::overrideCursor() == nullptr);
    QVERIFY(s.p.main->takesInput());
    // No exception is made here for the case with the stray file: after a successful run no
    // temporary file may remain in any folder of the scene.
    QCOMPARE(s.leftovers(), std::vector<std::string>());
}

// Supplies main with a QApplication, which the windows need. The include after it brings in the
// moc output, required because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(WindowFaultsTest)
#include "window_faults_test.moc"
