// SPDX-License-Identifier: GPL-3.0-or-later
// The CodePage and LineEnds settings as a user meets them in the windows: the
// search typed and matched through the code page, the results window showing
// lines and giving back their bytes, the warning of an unknown code page at
// start, and the configuration dialog keeping both keys when it saves.

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>

#include "core/profile.h"
#include "program_fixture.h"

Q_DECLARE_METATYPE(std::vector<std::string>)

namespace {

using Lines = std::vector<std::string>;

QByteArray Bytes(const std::string& s) {
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

// A program folder whose default tagline file holds the bytes, with the given
// lines in [Preferences].
struct Program : ProgramFixture {
    Program(const std::string& tagBytes, const std::string& preferences) {
        WriteBytes(path("tags.tag"), tagBytes);
        WriteBytes(path("tags.bak"), "");
        writeIni(path("tags.tag"), path("tags.bak"), "[Preferences]\r\n" + preferences);
        start();
    }

    void searchFor(const QString& text) {
        click("Srch_Btn");
        searchWindow->findChild<QLineEdit*>("Srch_Edt")->setText(text);
        QTest::mouseClick(searchWindow->findChild<QPushButton*>("Ok_Btn"), Qt::LeftButton);
    }
};

}  // namespace

class CodePagesTest : public QObject {
    Q_OBJECT

private slots:
    void searchThroughTheCodePage_data();
    void searchThroughTheCodePage();
    void resultsWindowShowsAndGivesBackBytes_data();
    void resultsWindowShowsAndGivesBackBytes();
    void editedLineIsEncodedInTheCodePage();
    void unknownCodePageIsNamedAtStart();
    void configurationSaveKeepsBothKeys();
};

void CodePagesTest::searchThroughTheCodePage_data() {
    QTest::addColumn<QByteArray>("preferences");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Lines>("found");
    QTest::addColumn<QString>("message");

    const std::string utf8Lf = "Caf\xC3\xA9\nCAF\xC3\x89 au lait\ncafe\n";
    // Without the settings an LF file is one line, and "é" is byte E9h.
    QTest::newRow("LF file, default") << QByteArray() << Bytes(utf8Lf) << QString("coffee")
                                      << Lines{} << "0 Taglines Found, Out Of 1";
    QTest::newRow("UTF-8 bytes, default") << QByteArray() << Bytes(utf8Lf) << QString("\u00E9")
                                          << Lines{} << "0 Taglines Found, Out Of 1";
    QTest::newRow("UTF-8, LF") << Bytes("CodePage=UTF-8\r\nLineEnds=LF\r\n") << Bytes(utf8Lf)
                               << QString("\u00E9") << Lines{"Caf\xC3\xA9", "CAF\xC3\x89 au lait"}
                               << "2 Taglines Found, Out Of 3";
    QTest::newRow("UTF-8, Auto, Greek")
        << Bytes("CodePage=utf-8\r\nLineEnds=auto\r\n")
        << Bytes(
               "\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91\n\xCF\x83\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1"
               "\nx\n")
        << QString("\u03C3\u03BF\u03C6")
        << Lines{"\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91",
                 "\xCF\x83\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1"}
        << "2 Taglines Found, Out Of 3";
    QTest::newRow("UTF-8, CR LF, invalid bytes stay")
        << Bytes("CodePage=UTF-8\r\n")
        << Bytes(
               "a\xFF"
               "b\r\nab\r\nAB\n\r\n")
        << QString("ab") << Lines{"ab", "AB\n"} << "2 Taglines Found, Out Of 3";
    // IBM437: "é" is 82h, "É" 90h; only a to z fold.
    QTest::newRow("IBM437, CR LF")
        << Bytes("CodePage=IBM437\r\nLineEnds=CRLF\r\n") << Bytes("\x82t\x82\r\n\x90T\x90\r\n")
        << QString("\u00E9t\u00E9") << Lines{"\x82t\x82"} << "1 Taglines Found, Out Of 2";
    QTest::newRow("IBM437, a text it cannot hold")
        << Bytes("CodePage=IBM437\r\n") << Bytes("\x82t\x82?\r\n") << QString("\u20AC") << Lines{}
        << "0 Taglines Found, Out Of 1";
    QTest::newRow("Ctrl-Z ends the data, LF")
        << Bytes("CodePage=UTF-8\r\nLineEnds=LF\r\n")
        << Bytes(
               "ab\n\x1A"
               "ab\n")
        << QString("AB") << Lines{"ab"} << "1 Taglines Found, Out Of 1";
}

void CodePagesTest::searchThroughTheCodePage() {
    QFETCH(QByteArray, preferences);
    QFETCH(QByteArray, file);
    QFETCH(QString, text);
    QFETCH(Lines, found);
    QFETCH(QString, message);
    Program p(file.toStdString(), preferences.toStdString());
    p.searchFor(text);
    QCOMPARE(p.scr()->lines(), found);
    QCOMPARE(p.dialogs.texts(), QStringList{message});
}

void CodePagesTest::resultsWindowShowsAndGivesBackBytes_data() {
    QTest::addColumn<QByteArray>("preferences");
    QTest::addColumn<Lines>("lines");
    QTest::addColumn<QString>("shown");

    QTest::newRow("default") << QByteArray() << Lines{"caf\xE9", "\xC3\xA9"}
                             << QString("caf\u00E9\n\u00C3\u00A9");
    QTest::newRow("UTF-8") << Bytes("CodePage=UTF-8\r\n")
                           << Lines{"caf\xC3\xA9",
                                    "a\xFF"
                                    "b",
                                    "x\ry", "\xE2\x90\x8D", "\xEF\xBB\xBFz"}
                           << QString("caf\u00E9\na\uFFFDb\nx\u240Dy\n\u240D\nz");
    // Marks the window would take for line breaks.
    QTest::newRow("UTF-8 paragraph marks")
        << Bytes("CodePage=UTF-8\r\n")
        << Lines{"a\xE2\x80\xA9"
                 "b",
                 "c\xE2\x80\xA8"
                 "d",
                 "e\xEF\xB7\x90"}
        << QString("a\uFFFDb\nc\uFFFDd\ne\uFFFD");
    QTest::newRow("IBM437") << Bytes("CodePage=IBM437\r\n") << Lines{"\x82t\x82", "\x9A"}
                            << QString("\u00E9t\u00E9\n\u00DC");
    QTest::newRow("KOI8-R") << Bytes("CodePage=KOI8-R\r\n") << Lines{"\xE4\xC1"}
                            << QString("\u0414\u0430");
}

void CodePagesTest::resultsWindowShowsAndGivesBackBytes() {
    QFETCH(QByteArray, preferences);
    QFETCH(Lines, lines);
    QFETCH(QString, shown);
    Program p("", preferences.toStdString());
    p.scr()->appendLines(lines);
    // A U+FEFF does not show, but its line still gives back its bytes.
    QCOMPARE(p.scr()->toPlainText(), shown + "\n");
    QCOMPARE(p.scr()->lines(), lines);
}

// A line the user changes is the text as it stands now, in the code page.
void CodePagesTest::editedLineIsEncodedInTheCodePage() {
    Program p("", "CodePage=UTF-8\r\n");
    p.scr()->appendLines({"a\xFF", "x\ry"});
    for (int block = 0; block < 2; ++block) {
        QTextCursor cursor(p.scr()->document()->findBlockByNumber(block));
        cursor.movePosition(QTextCursor::EndOfBlock);
        cursor.insertText(QString("\u00E9"));
    }
    QCOMPARE(p.scr()->lines(), (Lines{"a\xEF\xBF\xBD\xC3\xA9", "x\xE2\x90\x8Dy\xC3\xA9"}));
}

void CodePagesTest::unknownCodePageIsNamedAtStart() {
    Program p("caf\xE9\r\n", "CodePage=Klingon\r\nLineEnds=LF\r\n");
    QCOMPARE(p.dialogs.texts(),
             QStringList{"Code Page \"Klingon\" In QUIPMILL.INI Is Unknown!  Using Windows-1252."});
    QCOMPARE(p.dialogs.boxes[0].kind, quip::MessageKind::Warning);
    // Windows-1252 it is: "é" is byte E9h.
    p.dialogs.boxes.clear();
    p.searchFor(QString("\u00E9"));
    QCOMPARE(p.scr()->lines(), Lines{"caf\xE9"});
    QCOMPARE(p.scr()->toPlainText(), QString("caf\u00E9\n"));

    // A long value is named by its first 40 characters.
    Program q("", "CodePage=" + std::string(1 << 20, 'K') + "\r\n");
    QCOMPARE(q.dialogs.texts(), QStringList{QString::fromStdString(
                                    "Code Page \"" + std::string(40, 'K') +
                                    "...\" In QUIPMILL.INI Is Unknown!  Using Windows-1252.")});
}

void CodePagesTest::configurationSaveKeepsBothKeys() {
    Program p("",
              "CodePage=UTF-8\r\nLineEnds=Auto\r\nDeDupeOrder=File\r\nMergeCodePage=IBM437\r\n");
    QVERIFY(p.dialogs.boxes.empty());
    p.click("Conf_Btn");
    QTest::mouseClick(p.configWindow->findChild<QPushButton*>("Save_Btn"), Qt::LeftButton);
    QVERIFY(p.dialogs.boxes.empty());
    const quip::ProfileFile ini(p.path("QUIPMILL.INI"));
    QCOMPARE(ini.read("Preferences", "CodePage"), std::string("UTF-8"));
    QCOMPARE(ini.read("Preferences", "LineEnds"), std::string("Auto"));
    QVERIFY(p.main->settings().codePage.isUtf8());
    QCOMPARE(p.main->settings().lineEnds, quip::LineEnds::Auto);
    // The keys the dialog has no box for stay too.
    QCOMPARE(ini.read("Preferences", "DeDupeOrder"), std::string("File"));
    QCOMPARE(ini.read("Preferences", "MergeCodePage"), std::string("IBM437"));
    QCOMPARE(p.main->settings().dedupeOrder, quip::DedupeOrder::File);
    QVERIFY(p.main->settings().mergeCodePage.byteTable() != nullptr);
}

QTEST_MAIN(CodePagesTest)
#include "code_pages_test.moc"
