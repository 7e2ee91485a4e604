// SPDX-License-Identifier: GPL-3.0-or-later
// The program's file pickers as Qt shows them (the Open button's and the
// Merge button's): what "All Files (*.*)" lists, typed names of files that do
// not exist, and every typed name reaching the merge in the order typed.

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

#include "scripted_dialogs.h"
#include "tempdir.h"
#include "windows/main_window.h"
#include "windows/translations.h"

namespace {

// Drives Qt's own file dialog while it is modal and checks the names it lists and the paths it
// gives back. RunPicker queues a callback that works on the dialog, then blocks in openFiles until
// the dialog closes; two tests call it directly and compare what the callback noted afterwards.
// The merge test reaches it through the main window, with RealPicker passing the window's requests
// on. The language test changes settings of the whole process, so it has to stay behind the
// others.
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The names the picker lists in its folder.
QStringList Listed(QFileDialog* box) {
    // Found by the object name Qt gives the list in its own dialog. Without such a list the result
    // is empty, so a caller's wait runs out instead of reading through a null pointer.
    auto* view = box->findChild<QListView*>("listView");
    QStringList names;
    if (view == nullptr || view->model() == nullptr) {
        return names;
    }
    // The file model is a tree, so rows are counted under the view's root, which is the folder
    // shown.
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < view->model()->rowCount(root); ++row) {
        names << view->model()->index(row, 0, root).data().toString();
    }
    // Sorting lets the tests compare against a fixed list whatever order the view shows.
    names.sort();
    return names;
}

QPushButton* OpenButton(QFileDialog* box) {
    auto* buttons = box->findChild<QDialogButtonBox*>("buttonBox");
    return buttons != nullptr ? buttons->button(QDialogButtonBox::Open) : nullptr;
}

// Runs the picker of the request with Qt's own dialog; act works on the
// dialog while it is up. The dialog is cancelled if act leaves it up.
quip::FileDialogResult RunPicker(const quip::FileDialogRequest& request,
                                 const std::function<void(QFileDialog*)>& act) {
    // Queued before openFiles is called, because that call blocks; the timer then fires inside the
    // dialog's own event loop.
    QTimer::singleShot(0, [act] {
        auto* box = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            QFAIL("no file dialog came up");
            return;
        }
        act(box);
        // An accepted dialog is already hidden here. One still up must be rejected, or openFiles
        // would never return and the test would hang.
        if (box->isVisible()) {
            box->reject();
        }
    });
    quip::QtDialogs dialogs;
    return dialogs.openFiles(nullptr, request);
}

// Despite its name, inFolder takes the path of a file; the picker is expected to come up in that
// file's folder. filterIndex counts from 0: 0 is the tagline filter, 1 is all files.
quip::FileDialogRequest Request(bool multiple, const std::string& inFolder, int filterIndex) {
    quip::FileDialogRequest request;
    request.title = multiple ? "Pick Files To Merge" : "Open Tagline File";
    request.filter = quip::kTagFileFilter;
    request.filterIndex = filterIndex;
    request.multiple = multiple;
    request.fileName = Q(inFolder);
    return request;
}

// Message boxes are recorded; the file dialog is Qt's own.
class RealPicker : public ScriptedDialogs {
public:
    // Must be set before a click that opens the picker, since calling an empty std::function
    // throws.
    std::function<void(QFileDialog*)> act;
    quip::FileDialogResult openFiles(QWidget* parent,
                                     const quip::FileDialogRequest& request) override {
        fileRequests.push_back(request);
        (void)parent;
        return RunPicker(request, act);
    }
};

}  // namespace

// Qt Test runs the slots in the order declared here, and a slot ending in _data supplies the rows
// for the slot named without that ending.
class FilePickersTest : public QObject {
    Q_OBJECT

private slots:
    void allFilesListsEveryFile_data();
    void allFilesListsEveryFile();
    void typedMissingNameTakenByTheOpenButton_data();
    void typedMissingNameTakenByTheOpenButton();
    void mergeTakesEveryTypedName();
    // Last: it leaves Qt speaking German.
    void qtSpeaksTheUsersLanguage();
};

void FilePickersTest::allFilesListsEveryFile_data() {
    QTest::addColumn<bool>("multiple");
    QTest::newRow("Open") << false;
    QTest::newRow("Merge") << true;
}

void FilePickersTest::allFilesListsEveryFile() {
    QFETCH(bool, multiple);
    TempDir dir;
    // Two of the four names have no dot, so a "*.*" taken literally would list only a.tag and
    // b.txt.
    for (const char* name : {"a.tag", "b.txt", "fortunes", "noext"}) {
        WriteBytes(dir.file(name), "x\r\n");
    }
    QStringList allFiles;
    QStringList taglineFiles;
    QStringList filterTexts;
    const quip::FileDialogResult result =
        RunPicker(Request(multiple, dir.file("a.tag"), 1), [&](QFileDialog* box) {
            auto* filters = box->findChild<QComboBox*>("fileTypeCombo");
            // A failure here returns from the callback alone; RunPicker then rejects the dialog
            // and the test goes on to its end.
            QVERIFY(filters);
            for (int i = 0; i < filters->count(); ++i) {
                filterTexts << filters->itemText(i);
            }
            (void)QTest::qWaitFor([&] { return Listed(box).size() >= 4; }, 60000);
            allFiles = Listed(box);
            // Setting the index from code does not send the activated signals that a user's choice
            // sends, so they are emitted by hand.
            filters->setCurrentIndex(0);
            filters->textActivated(filters->itemText(0));
            filters->activated(0);
            (void)QTest::qWaitFor([&] { return Listed(box).size() == 1; }, 60000);
            taglineFiles = Listed(box);
            filters->setCurrentIndex(1);
            filters->activated(1);
            (void)QTest::qWaitFor([&] { return Listed(box).size() >= 4; }, 60000);
            box->findChild<QLineEdit*>("fileNameEdit")->setText("noext");
            QTest::mouseClick(OpenButton(box), Qt::LeftButton);
        });
    QCOMPARE(filterTexts, (QStringList{"Tagline Files (*.tag)", "All Files (*.*)"}));
    QCOMPARE(allFiles, (QStringList{"a.tag", "b.txt", "fortunes", "noext"}));
    QCOMPARE(taglineFiles, QStringList{"a.tag"});
    QCOMPARE(result.files, QStringList{Q(dir.file("noext"))});
    QCOMPARE(result.filterIndex, 1);
}

void FilePickersTest::typedMissingNameTakenByTheOpenButton_data() {
    QTest::addColumn<bool>("multiple");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("chosen");
    QTest::newRow("Open, a missing file") << false << "missing.tag" << QStringList{"missing.tag"};
    QTest::newRow("Merge, a missing file") << true << "missing.tag" << QStringList{"missing.tag"};
    QTest::newRow("Merge, a file and a missing one")
        << true << "\"a.tag\" \"missing.tag\"" << QStringList{"a.tag", "missing.tag"};
    // This order is neither alphabetical nor existing files first, so sorting or grouping the
    // names on the way would show.
    QTest::newRow("Merge, in the order typed") << true << "\"missing.tag\" \"b.tag\" \"a.tag\""
                                               << QStringList{"missing.tag", "b.tag", "a.tag"};
}

void FilePickersTest::typedMissingNameTakenByTheOpenButton() {
    QFETCH(bool, multiple);
    QFETCH(QString, typed);
    QFETCH(QStringList, chosen);
    TempDir dir;
    WriteBytes(dir.file("a.tag"), "a\r\n");
    WriteBytes(dir.file("b.tag"), "b\r\n");
    // Stays false if the callback never gets as far as the button, so the check after the dialog
    // fails then too.
    bool enabled = false;
    const quip::FileDialogResult result =
        RunPicker(Request(multiple, dir.file("a.tag"), 0), [&](QFileDialog* box) {
            (void)QTest::qWaitFor([&] { return Listed(box).size() == 2; }, 60000);
            auto* name = box->findChild<QLineEdit*>("fileNameEdit");
            name->clear();
            // Typed key by key, so the dialog reacts to each change as it does for a user before
            // the button's state is read.
            QTest::keyClicks(name, typed);
            QPushButton* open = OpenButton(box);
            enabled = open->isEnabled();
            QTest::mouseClick(open, Qt::LeftButton);
        });
    QVERIFY(enabled);
    QStringList expected;
    for (const QString& c : chosen) {
        expected << Q(dir.file(c.toStdString()));
    }
    QCOMPARE(result.files, expected);
}

// A file and a missing file typed: the first is appended, then the merge
// fails on the second with "File not found.". The picker starts from the file
// of the last pick, picked in its list, as on every merge after the first.
void FilePickersTest::mergeTakesEveryTypedName() {
    TempDir dir;
    WriteBytes(dir.file("tags.tag"), "t\r\n");
    WriteBytes(dir.file("tags.bak"), "");
    WriteBytes(dir.file("a.tag"), "a1\r\na2\r\n");
    WriteBytes(dir.file("QUIPMILL.INI"), "[Defaults]\r\nTagFile=" + dir.file("tags.tag") +
                                             "\r\n[Backup]\r\nBackupFile=" + dir.file("tags.bak") +
                                             "\r\n");
    RealPicker dialogs;
    quip::TMain_Frm main(dialogs, {}, dir.path());
    main.show();
    // The returned callback runs after pickTyped has ended, so it holds its own copy of typed; dir
    // outlives it and is held by reference.
    auto pickTyped = [&dir](const QString& typed) {
        return [&dir, typed](QFileDialog* box) {
            box->setDirectory(Q(dir.path()));
            (void)QTest::qWaitFor([&] { return Listed(box).contains("a.tag"); }, 60000);
            auto* name = box->findChild<QLineEdit*>("fileNameEdit");
            // The second picker starts from the last pick, whose name would otherwise run into the
            // typed text.
            name->clear();
            QTest::keyClicks(name, typed);
            QTest::mouseClick(OpenButton(box), Qt::LeftButton);
        };
    };
    dialogs.act = pickTyped("a.tag");
    QTest::mouseClick(main.findChild<QToolButton*>("Merge_Btn"), Qt::LeftButton);
    QCOMPARE(dialogs.texts(), QStringList{"1 File(s) Have Been Merged Into Your Defautlt TagFile"});
    // Emptied so that the next comparison sees the second merge's boxes alone.
    dialogs.boxes.clear();

    dialogs.act = pickTyped("\"a.tag\" \"missing.tag\"");
    QTest::mouseClick(main.findChild<QToolButton*>("Merge_Btn"), Qt::LeftButton);
    QCOMPARE(dialogs.fileRequests.back().fileName, Q(dir.file("a.tag")));
    QCOMPARE(dialogs.texts(), QStringList{"File not found."});
    QVERIFY(dialogs.boxes.back().errorBox);
    // Starting from t, each merge appends a1 and a2. The second merge keeps those lines although
    // it then fails on missing.tag.
    QCOMPARE(ReadBytes(dir.file("tags.tag")), std::string("t\r\na1\r\na2\r\na1\r\na2\r\n"));
}

// Qt's own texts (the pickers' buttons) come in the user's language, the
// program's own stay as they are.
void FilePickersTest::qtSpeaksTheUsersLanguage() {
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString("Cancel"));
    // The locale has to be German before the load. With no translation installed, translate gives
    // back its source text, which is why the first check sees "Cancel".
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    quip::LoadQtTranslations();
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString("Abbrechen"));
    QFileDialog box;
    // Makes Qt build the dialog from its own widgets; a native dialog would have no button box to
    // find. It is created after the load, so its buttons take the German texts.
    box.setOption(QFileDialog::DontUseNativeDialog);
    QCOMPARE(box.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->text(),
             QString("Abbrechen"));
}

QTEST_MAIN(FilePickersTest)
#include "file_pickers_test.moc"
