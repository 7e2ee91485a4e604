// SPDX-License-Identifier: GPL-3.0-or-later
// The De-Dupe button as the windows show it: the progress window and its
// gauge under the summary, the results window's own lines, and the state a
// raised failure leaves. The de-dupe's rules have their own suite.

#include <QTest>

#include "program_fixture.h"

using namespace std::string_literals;

namespace {

// Turns each byte into the character of the same number, so bytes that are not valid UTF-8
// survive. The explicit length keeps a line whole even with a zero byte in it.
QStringList ScrLines(const ProgramFixture& p) {
    QStringList out;
    for (const std::string& l : p.scr()->lines()) {
        out << QString::fromLatin1(l.data(), static_cast<qsizetype>(l.size()));
    }
    return out;
}

}  // namespace

// Each test writes its files and settings before start(), since the program takes the file names
// from the settings as it starts.
class DedupeTest : public QObject {
    Q_OBJECT

private slots:
    void summaries_data();
    void summaries();
    void linesAlreadyInResultsStay();
    void fileOrderKeepsTheFilesOrder();
    void readOnlyTaglineFileChangesNothing();
};

void DedupeTest::summaries_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("gauge");
    QTest::addColumn<QString>("order");  // the DeDupeOrder setting
    // With no lines there is no progress to show, so the gauge stays at 0%. The count in the
    // summary is of the lines read, duplicates included: two equal lines give 1 out of 2. Both
    // orders must report the same.
    QTest::newRow("empty") << QByteArray() << "0 Duplicates Found Out Of 0 Taglines."
                           << "0%"
                           << "";
    QTest::newRow("one line") << QByteArray("abc\r\n") << "0 Duplicates Found Out Of 1 Taglines."
                              << "100%"
                              << "";
    QTest::newRow("two equal") << QByteArray("abc\r\nabc\r\n")
                               << "1 Duplicates Found Out Of 2 Taglines."
                               << "100%"
                               << "";
    QTest::newRow("empty, file order") << QByteArray() << "0 Duplicates Found Out Of 0 Taglines."
                                       << "0%"
                                       << "File";
    QTest::newRow("two equal, file order")
        << QByteArray("abc\r\nabc\r\n") << "1 Duplicates Found Out Of 2 Taglines."
        << "100%"
        << "File";
}

void DedupeTest::summaries() {
    QFETCH(QByteArray, file);
    QFETCH(QString, summary);
    QFETCH(QString, gauge);
    QFETCH(QString, order);
    ProgramFixture p;
    WriteBytes(p.path("tags.tag"), file.toStdString());
    WriteBytes(p.path("tags.bak"), "");
    // For the rows without an order the key is left out altogether, so they test the default order
    // and not an empty value.
    p.writeIni(
        p.path("tags.tag"), p.path("tags.bak"),
        order.isEmpty() ? "" : "[Preferences]\r\nDeDupeOrder=" + order.toStdString() + "\r\n");
    p.start();
    QString gaugeUnderBox;
    QString panelUnderBox;
    // The gauge and the panel have to be read while the summary box is up. When the click returns,
    // the progress window is hidden and the panel is back to Idle.
    p.dialogs.whileBoxIsUp = [&] {
        gaugeUnderBox = p.dedupeWindow->gaugeText();
        panelUnderBox = p.main->panelText(1);
    };
    p.click("Dupe_Btn");
    QCOMPARE(p.dialogs.texts(), QStringList{summary});
    QCOMPARE(p.dialogs.boxes[0].caption, QString("Information"));
    QCOMPARE(gaugeUnderBox, gauge);
    QCOMPARE(panelUnderBox, QString("De-Duping..."));
    QVERIFY(p.dialogs.boxes[0].visibleWindows.contains("DeDupe_Frm"));
    // Looking at the first character is enough, as the rows hold either no duplicate or one.
    QCOMPARE(p.dedupeWindow->foundText(),
             summary.startsWith('1') ? QString("1 Dupes Found...") : QString("0 Dupes Found..."));
    // The busy cursor must give way to the arrow while the box waits for an answer. The last check
    // shows that no override cursor is left on the application's stack.
    QCOMPARE(p.dialogs.boxes[0].cursorUnderBox, Qt::ArrowCursor);
    QCOMPARE(p.main->panelText(1), QString("Idle"));
    QVERIFY(!p.dedupeWindow->isVisible());
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

void DedupeTest::linesAlreadyInResultsStay() {
    ProgramFixture p;
    // Lines that differ in case alone count as equal. The first one met stays and the later "B"
    // goes to the results window.
    WriteBytes(p.path("tags.tag"), "b\r\nB\r\na\r\n");
    WriteBytes(p.path("tags.bak"), "");
    p.writeIni(p.path("tags.tag"), p.path("tags.bak"));
    p.start();
    p.scr()->setPlainText("typed by hand");  // no line end after it
    p.click("Dupe_Btn");
    // The gathered line must start on a line of its own. Without an added line end the window
    // would read "typed by handB".
    QCOMPARE(ScrLines(p), (QStringList{"typed by hand", "B"}));
    // In the default order the file comes out sorted, so "a" moves up before "b".
    QCOMPARE(ReadBytes(p.path("tags.tag")), std::string("a\r\nb\r\n"));
}

void DedupeTest::fileOrderKeepsTheFilesOrder() {
    ProgramFixture p;
    WriteBytes(p.path("tags.tag"), "b\r\nB\r\na\r\n");
    WriteBytes(p.path("tags.bak"), "");
    p.writeIni(p.path("tags.tag"), p.path("tags.bak"), "[Preferences]\r\nDeDupeOrder=File\r\n");
    p.start();
    p.scr()->setPlainText("typed by hand");
    p.click("Dupe_Btn");
    QCOMPARE(ScrLines(p), (QStringList{"typed by hand", "B"}));
    // The same three lines as in the test before, but the survivors stay where they stood: b, then
    // a.
    QCOMPARE(ReadBytes(p.path("tags.tag")), std::string("b\r\na\r\n"));
    // The backup holds the file as it was before the de-dupe, with its duplicate and in its old
    // order.
    QCOMPARE(ReadBytes(p.path("tags.bak")), std::string("b\r\nB\r\na\r\n"));
}

void DedupeTest::readOnlyTaglineFileChangesNothing() {
    ProgramFixture p;
    // The old backup cannot go, so the sort leaves the read-only tagline file where it is.
    WriteBytes(p.path("tags.tag"), "b\r\nb\r\n");
    ::chmod(p.path("tags.tag").c_str(), 0444);
    // Unix lets a read-only file be removed from a writable directory, so the error expected below
    // depends on the program heeding the file's mode.
    WriteBytes(p.path("tags.bak"), "old");
    ::chmod(p.path("tags.bak").c_str(), 0444);
    p.writeIni(p.path("tags.tag"), p.path("tags.bak"));
    p.start();
    p.click("Dupe_Btn");
    // The de-dupe stops after the sort's box: it makes no file of its own.
    QCOMPARE(p.dialogs.texts(), QStringList{"Error Erasing Old Backup File!"});
    QCOMPARE(ReadBytes(p.path("tags.tag")), std::string("b\r\nb\r\n"));
    QVERIFY(!PathExists(p.path("Quipmill.$$$")));
    // The way out after a failure has to tidy up like the normal one: the panel, the progress
    // window and the cursor are checked again here.
    QCOMPARE(p.main->panelText(1), QString("Idle"));
    QVERIFY(!p.dedupeWindow->isVisible());
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

QTEST_MAIN(DedupeTest)
#include "dedupe_test.moc"
