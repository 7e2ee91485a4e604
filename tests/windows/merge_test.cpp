// SPDX-License-Identifier: GPL-3.0-or-later
// The Merge button: the picker, the message and the windows around a merge,
// and what a failure leaves on screen. The merge's rules have their own suite.

#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

#include "core/errors.h"
#include "core/file.h"
#include "program_fixture.h"

using namespace std::string_literals;
using quip::MessageKind;

namespace {

const QString kMerged = " File(s) Have Been Merged Into Your Defautlt TagFile";

QByteArray Bytes(const std::string& s) {
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

// A program folder with the default tagline file tags.tag and the backup tags.bak.
struct MergeFixture {
    ProgramFixture p;

    explicit MergeFixture(const std::string& tagBytes, const std::string& backup = "tags.bak") {
        WriteBytes(p.path("tags.tag"), tagBytes);
        WriteBytes(p.path("tags.bak"), "old backup");
        p.writeIni(p.path("tags.tag"), backup.empty() ? "" : p.path(backup));
        p.start();
        p.dialogs.boxes.clear();
    }

    // The picker gives these files of the folder, in this order.
    void pick(const QStringList& names, int filterIndex = 0) {
        QStringList files;
        for (const QString& n : names) {
            files << QString::fromStdString(p.path(n.toStdString()));
        }
        p.dialogs.fileResults.push_back({files, filterIndex});
    }

    std::string tag() const { return ReadBytes(p.path("tags.tag")); }

    // Idle, the normal cursor, and no file of the merge still held open.
    void checkRecovered() const {
        QCOMPARE(p.main->panelText(1), QString("Idle"));
        QVERIFY(QApplication::overrideCursor() == nullptr);
        quip::File held;
        QCOMPARE(held.open(p.path("tags.tag"), quip::OpenMode::ReadExclusive), int(quip::kOk));
    }
};

}  // namespace

class MergeTest : public QObject {
    Q_OBJECT

private slots:
    void appendsPickedFiles_data();
    void appendsPickedFiles();
    void pickerRequestsAndCancel();
    void noTaglineFileSelected();
    void fortuneFilterAndRefusedFile();
    void failures_data();
    void failures();
    void typedNameOfMissingFileIsAccepted();
    void stoppedMergeLeavesTheTaglineFileAlone_data();
    void stoppedMergeLeavesTheTaglineFileAlone();
};

void MergeTest::appendsPickedFiles_data() {
    QTest::addColumn<QByteArray>("tag");
    QTest::addColumn<QList<QByteArray>>("picked");  // a.tag, b.tag, ... in this order
    QTest::addColumn<QByteArray>("after");

    // The rows of the appending rules live in the merge's own suite; here, the window's view.
    QTest::newRow("two files, in the picker's order")
        << Bytes("t\r\n") << QList<QByteArray>{"a1\r\na2\r\n", "b1\r\nb2\r\nb3\r\n"}
        << Bytes("t\r\na1\r\na2\r\nb1\r\nb2\r\nb3\r\n");
}

void MergeTest::appendsPickedFiles() {
    QFETCH(QByteArray, tag);
    QFETCH(QList<QByteArray>, picked);
    QFETCH(QByteArray, after);
    MergeFixture f(tag.toStdString());
    QStringList names;
    for (qsizetype i = 0; i < picked.size(); ++i) {
        const std::string name = std::string(1, char('a' + i)) + ".tag";
        WriteBytes(f.p.path(name), picked[i].toStdString());
        names << QString::fromStdString(name);
    }
    f.pick(names);
    QString panelUnderBox;
    f.p.dialogs.whileBoxIsUp = [&] { panelUnderBox = f.p.main->panelText(1); };
    f.p.click("Merge_Btn");
    QCOMPARE(Bytes(f.tag()), after);
    QCOMPARE(Bytes(ReadBytes(f.p.path("tags.bak"))), tag);
    QCOMPARE(f.p.dialogs.texts(), QStringList{QString::number(picked.size()) + kMerged});
    QCOMPARE(f.p.dialogs.boxes[0].kind, MessageKind::Information);
    QCOMPARE(panelUnderBox, QString("Idle"));
    f.checkRecovered();
}

void MergeTest::pickerRequestsAndCancel() {
    MergeFixture f("t\r\n");
    WriteBytes(f.p.path("a.tag"), "a\r\n");
    f.p.click("Merge_Btn");  // cancelled
    QCOMPARE(f.tag(), std::string("t\r\n"));
    QCOMPARE(ReadBytes(f.p.path("tags.bak")), std::string("old backup"));
    QVERIFY(f.p.dialogs.boxes.empty());
    QCOMPARE(f.p.main->panelText(1), QString("Idle"));

    f.pick({"a.tag", "tags.bak"}, 1);
    f.p.click("Merge_Btn");
    f.p.click("Merge_Btn");  // cancelled
    const auto& r = f.p.dialogs.fileRequests;
    QCOMPARE(r.size(), size_t(3));
    QCOMPARE(r[0].title, QString("Pick Files To Merge"));
    QCOMPARE(r[0].filter, QString("Tagline Files (*.tag)|*.tag|All Files (*.*)|*.*|"
                                  "Fortune Files (*)|*"));
    QVERIFY(r[0].multiple);
    QCOMPARE(r[0].filterIndex, 0);
    QCOMPARE(r[0].fileName, QString());
    // The next pick starts from the chosen filter and the first file picked.
    QCOMPARE(r[2].filterIndex, 1);
    QCOMPARE(r[2].fileName, QString::fromStdString(f.p.path("a.tag")));
}

// Under "Fortune Files (*)" a file without an index is read as cookies; a
// file the code page cannot hold stops the merge with a box naming its line,
// the files before it merged.
void MergeTest::fortuneFilterAndRefusedFile() {
    MergeFixture f("t\r\n");
    WriteBytes(f.p.path("cookies"), "one\n  two\n%\nthree\n");
    WriteBytes(f.p.path("greek.txt"), "ok\n\xce\xb1\n");  // UTF-8 alpha, no Windows-1252 one
    f.pick({"cookies", "greek.txt"}, 2);
    f.p.click("Merge_Btn");
    QCOMPARE(f.tag(), std::string("t\r\none two\r\nthree\r\n"));
    QCOMPARE(f.p.dialogs.boxes.size(), size_t(1));
    QCOMPARE(f.p.dialogs.boxes[0].caption, QString("Quipmill for Windows"));
    QVERIFY(f.p.dialogs.boxes[0].text.contains("greek.txt was not merged: its line 2 holds"));
    QVERIFY(f.p.dialogs.boxes[0].text.contains("(U+03B1)"));
    f.p.dialogs.boxes.clear();

    f.pick({"cookies"}, 2);
    f.p.click("Merge_Btn");
    QCOMPARE(f.p.dialogs.texts(), QStringList{"1" + kMerged + "\n2 Taglines Merged."});
    f.checkRecovered();
}

void MergeTest::noTaglineFileSelected() {
    ProgramFixture p;
    WriteBytes(p.path("tags.bak"), "");
    p.writeIni("", p.path("tags.bak"));
    p.start();
    p.click("Merge_Btn");
    QCOMPARE(p.dialogs.texts(), QStringList{"No Tagline File Selected To Merge To!"});
    QCOMPARE(p.dialogs.boxes[0].kind, MessageKind::Error);
    QVERIFY(p.dialogs.fileRequests.empty());
}

void MergeTest::failures_data() {
    QTest::addColumn<QString>("backup");
    QTest::addColumn<QStringList>("picked");
    QTest::addColumn<QString>("error");  // %1 stands for the folder
    QTest::addColumn<QByteArray>("tagAfter");
    QTest::addColumn<QByteArray>("backupAfter");
    // The failure rows live in the merge's own suite; here, the box and the windows after it.
    // The tagline file is held open for appending when its own turn comes.
    QTest::newRow("the tagline file picked")
        << "tags.bak" << QStringList{"a.tag", "tags.tag", "b.tag"} << "I/O error 32."
        << Bytes("t\r\na\r\n") << Bytes("t\r\n");
}

void MergeTest::failures() {
    QFETCH(QString, backup);
    QFETCH(QStringList, picked);
    QFETCH(QString, error);
    QFETCH(QByteArray, tagAfter);
    QFETCH(QByteArray, backupAfter);
    MergeFixture f("t\r\n", backup.toStdString());
    WriteBytes(f.p.path("a.tag"), "a\r\n");
    WriteBytes(f.p.path("b.tag"), "b\r\n");
    f.pick(picked);
    f.p.click("Merge_Btn");
    QCOMPARE(f.p.dialogs.texts(),
             QStringList{error.replace("%1", QString::fromStdString(f.p.dir.path()))});
    QVERIFY(f.p.dialogs.boxes[0].errorBox);
    QCOMPARE(Bytes(f.tag()), tagAfter);
    const std::string backupFile = backup == "tags.tag" ? "tags.tag" : "tags.bak";
    QCOMPARE(Bytes(ReadBytes(f.p.path(backupFile))), backupAfter);
    f.checkRecovered();
}

// Qt's dialog with several files allowed: a typed name of a file that does
// not exist is taken as it is.
void MergeTest::typedNameOfMissingFileIsAccepted() {
    TempDir dir;
    quip::QtDialogs dialogs;
    quip::FileDialogRequest request;
    request.title = "Pick Files To Merge";
    request.filter = "Tagline Files (*.tag)|*.tag|All Files (*.*)|*.*";
    request.multiple = true;
    request.fileName = QString::fromStdString(dir.file("x.tag"));
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QVERIFY(box);
        auto* name = box->findChild<QLineEdit*>("fileNameEdit");
        QVERIFY(name);
        name->setText("new.tag");
        // Should Qt refuse the name with a box of its own, the test fails instead of waiting.
        QTimer::singleShot(0, box, [box] {
            if (!box->isVisible()) {
                return;
            }
            if (QWidget* refusal = QApplication::activeModalWidget(); refusal && refusal != box) {
                refusal->close();
            }
            box->reject();
        });
        QTest::keyClick(name, Qt::Key_Return);
    });
    const quip::FileDialogResult result = dialogs.openFiles(nullptr, request);
    QCOMPARE(result.files, QStringList{QString::fromStdString(dir.file("new.tag"))});
    QCOMPARE(result.filterIndex, 0);
}

// A merge stopped part-way leaves at most its own new file beside the tagline
// file, never a changed tagline file: the next start removes the program's
// files (also the journal an earlier version wrote) and cuts nothing, even
// where the tagline file looks like a merge cut short. A file of the user's
// stays.
void MergeTest::stoppedMergeLeavesTheTaglineFileAlone_data() {
    QTest::addColumn<QString>("leftName");
    QTest::addColumn<bool>("removed");
    QTest::newRow("the merged file half made") << ".tags.tag.quipmill-AbC123.merged.tmp" << true;
    QTest::newRow("an earlier version's journal") << ".tags.tag.quipmill-AbC123.merge" << true;
    QTest::newRow("a name of the user's") << ".tags.tag.quipmill-merge" << false;
}

void MergeTest::stoppedMergeLeavesTheTaglineFileAlone() {
    QFETCH(QString, leftName);
    QFETCH(bool, removed);
    ProgramFixture p;
    const std::string tag = p.path("tags.tag");
    const std::string text = "a\r\nb\r\nnew line\r\nhal";
    WriteBytes(tag, text);
    WriteBytes(p.path("tags.bak"), "");
    struct stat st {};
    ::stat(tag.c_str(), &st);
    const std::string left = p.path(leftName.toStdString());
    // What a journal held: this file, its length before and after one picked file.
    WriteBytes(left, "Quipmill merge journal 1\n" + std::to_string(st.st_dev) + " " +
                         std::to_string(st.st_ino) + " 6 40\n");
    p.writeIni(tag, p.path("tags.bak"));
    p.start();
    QCOMPARE(Bytes(ReadBytes(tag)), Bytes(text));
    QCOMPARE(PathExists(left), !removed);
}

QTEST_MAIN(MergeTest)
#include "merge_test.moc"
