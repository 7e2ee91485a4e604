// The De-Dupe button: the file is sorted, then the lines whose keys lie inside
// the last kept line's key are listed in the results window and left out.

#include <QTest>

#include "ops/dedupe.h"
#include "program_fixture.h"

using namespace std::string_literals;

namespace {

// Runs the De-Dupe button on small tagline files and checks what the user is left with: the bytes
// of the tagline file and its backup, the lines listed in the results window, the boxes and the
// state of the windows. A test writes tags.tag and tags.bak, names both in the ini, starts the
// program and clicks Dupe_Btn; the results are read straight after the click, so the operation
// must be over when the click returns. The key rules are also tested directly, without a running
// program. Two tests make files read-only to drive the failure paths.
std::string Lines(std::initializer_list<std::string> lines) {
    std::string out;
    for (const auto& l : lines) {
        out += l + "\r\n";
    }
    return out;
}

QStringList ScrLines(const ProgramFixture& p) {
    QStringList out;
    for (const std::string& l : p.scr()->lines()) {
        // Latin-1 turns each byte into the character with the same number, so a byte such as \xe9
        // can be compared as it stood in the file.
        out << QString::fromLatin1(l.data(), static_cast<qsizetype>(l.size()));
    }
    return out;
}

}  // namespace

class DedupeTest : public QObject {
    Q_OBJECT

private slots:
    void keys();
    void workedExamples_data();
    void workedExamples();
    void summaries_data();
    void summaries();
    void linesAlreadyInResultsStay();
    void ctrlZLineIsKept();
    void goesOnWithUnsortedFileAfterForeseenSortFailure();
    void readOnlyTaglineFileChangesNothing();
};

void DedupeTest::keys() {
    QCOMPARE(quip::StripPunctuation(" .,!?\"-_@'/#()^<>[]{}"), std::string());
    // These characters stay in a key: tab, colon and the byte \xe9 among them, which later rows
    // rely on.
    QCOMPARE(quip::StripPunctuation("a\tb:c;*&%$+=|\\~`\xe9"),
             std::string("a\tb:c;*&%$+=|\\~`\xe9"));
    // The literal is split after \xe9 because a hex escape takes in all the hex digits that
    // follow, and the A of AULAIT is one.
    QCOMPARE(quip::DedupeKey("Caf\xe9 au lait!"), std::string("CAF\xe9"
                                                              "AULAIT"));
    // The kept line's key comes first, the candidate's second. An empty key matches another empty
    // key alone, although a plain substring search would find it inside "ABC".
    QVERIFY(quip::IsDuplicateKey("", ""));
    QVERIFY(!quip::IsDuplicateKey("ABC", ""));
    QVERIFY(!quip::IsDuplicateKey("", "ABC"));
    QVERIFY(quip::IsDuplicateKey("ACAT", "CAT"));
    QVERIFY(!quip::IsDuplicateKey("CAT", "CATNAP"));
}

void DedupeTest::workedExamples_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("kept");
    QTest::addColumn<QStringList>("dropped");
    auto row = [](const char* name, std::initializer_list<std::string> in,
                  std::initializer_list<std::string> kept, QStringList dropped) {
        const std::string a = Lines(in), b = Lines(kept);
        QTest::newRow(name) << QByteArray(a.data(), qsizetype(a.size()))
                            << QByteArray(b.data(), qsizetype(b.size())) << dropped;
    };
    // The first three lines share the key HELLOWORLD. HELLOWORLDS is longer than the kept key, so
    // it cannot lie inside it and stays.
    row("case and punctuation", {"Hello world", "HELLO WORLD", "hello world!", "Hello worlds"},
        {"Hello world", "Hello worlds"}, {"HELLO WORLD", "hello world!"});
    // CAT lies inside ACAT, across the blank that the key has lost; CATNAP does not.
    row("shorter key inside", {"A cat", "cat", "Cat nap"}, {"A cat", "Cat nap"}, {"cat"});
    row("longer key stays", {"cat", "cat nap"}, {"cat", "cat nap"}, {});
    // The blank sorts "ab cd" ahead of "abc", so ABCD is the kept key and both ABC and B lie
    // inside it. In the other order ABCD would not fit inside ABC and would stay.
    row("compared with the kept line", {"ab cd", "abc", "b"}, {"ab cd"}, {"abc", "b"});
    // "..." has an empty key too, so it goes as a duplicate of the first blank line, while ABC is
    // not inside an empty key.
    row("empty keys", {"", "", "...", "abc"}, {"", "abc"}, {"", "..."});
    // The line without the apostrophe sorts first among the three and is kept.
    row("apostrophes", {"Don't panic", "Dont panic", "DON'T PANIC!"}, {"Dont panic"},
        {"Don't panic", "DON'T PANIC!"});
    // The keys are XY, X:Y and X:Y: the colon keeps the second line from matching the first, and
    // the third equals the second.
    row("colon stays in the key", {"x: y", "x:y", "X Y"}, {"X Y", "x: y"}, {"x:y"});
    row("accents are not upper-cased", {"Caf\xe9", "CAF\xc9"}, {"Caf\xe9", "CAF\xc9"}, {});
    row("tab is part of the key", {"a\tb", "ab"}, {"a\tb", "ab"}, {});
    row("blanks and punctuation only", {"Hi, there.", "Hithere"}, {"Hi, there."}, {"Hithere"});
}

void DedupeTest::workedExamples() {
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, kept);
    QFETCH(QStringList, dropped);
    ProgramFixture p;
    WriteBytes(p.path("tags.tag"), file.toStdString());
    WriteBytes(p.path("tags.bak"), "");
    p.writeIni(p.path("tags.tag"), p.path("tags.bak"));
    p.start();
    p.click("Dupe_Btn");
    QCOMPARE(QByteArray::fromStdString(ReadBytes(p.path("tags.tag"))), kept);
    QCOMPARE(ScrLines(p), dropped);
    // The backup holds the file as it was before sorting, in its first order and with its
    // duplicates.
    QCOMPARE(ReadBytes(p.path("tags.bak")), file.toStdString());
    QVERIFY(!PathExists(p.path("Quipmill.$$$")));
    QCOMPARE(p.main->panelText(1), QString("Idle"));
    QVERIFY(!p.dedupeWindow->isVisible());
    // No override cursor may be left: a set without its restore would show here.
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

void DedupeTest::summaries_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("gauge");
    QTest::newRow("empty") << QByteArray() << "0 Duplicates Found Out Of 0 Taglines."
                           << "0%";
    QTest::newRow("one line") << QByteArray("abc\r\n") << "0 Duplicates Found Out Of 1 Taglines."
                              << "100%";
    QTest::newRow("two equal") << QByteArray("abc\r\nabc\r\n")
                               << "1 Duplicates Found Out Of 2 Taglines."
                               << "100%";
}

void DedupeTest::summaries() {
    QFETCH(QByteArray, file);
    QFETCH(QString, summary);
    QFETCH(QString, gauge);
    ProgramFixture p;
    WriteBytes(p.path("tags.tag"), file.toStdString());
    WriteBytes(p.path("tags.bak"), "");
    p.writeIni(p.path("tags.tag"), p.path("tags.bak"));
    p.start();
    // Gauge and panel are read while the summary box is up, because the panel is back to "Idle"
    // once the click returns.
    QString gaugeUnderBox;
    QString panelUnderBox;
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
    // The summary starts with the number of duplicates, so the test for '1' picks the "two equal"
    // row; "0 Duplicates Found Out Of 1" starts with 0.
    QCOMPARE(p.dedupeWindow->foundText(),
             summary.startsWith('1') ? QString("1 Dupes Found...") : QString("0 Dupes Found..."));
    QCOMPARE(p.dialogs.boxes[0].cursorUnderBox, Qt::ArrowCursor);
}

void DedupeTest::linesAlreadyInResultsStay() {
    ProgramFixture p;
    WriteBytes(p.path("tags.tag"), "b\r\nB\r\na\r\n");
    WriteBytes(p.path("tags.bak"), "");
    p.writeIni(p.path("tags.tag"), p.path("tags.bak"));
    p.start();
    p.scr()->setPlainText("typed by hand");  // no line end after it
    p.click("Dupe_Btn");
    // "B" stands on a line of its own, not run on to the typed text.
    QCOMPARE(ScrLines(p), (QStringList{"typed by hand", "B"}));
    QCOMPARE(ReadBytes(p.path("tags.tag")), std::string("a\r\nb\r\n"));
}

void DedupeTest::ctrlZLineIsKept() {
    ProgramFixture p;
    // Byte 0x1a is Ctrl-Z, which DOS text files use as an end mark. The two lines after it must be
    // read and written back like the rest.
    WriteBytes(p.path("tags.tag"), "zebra\r\n\x1a stop\r\napple\r\nmango\r\n");
    WriteBytes(p.path("tags.bak"), "");
    p.writeIni(p.path("tags.tag"), p.path("tags.bak"));
    p.start();
    p.click("Dupe_Btn");
    const std::string after = ReadBytes(p.path("tags.tag"));
    for (const char* line : {"zebra\r\n", "\x1a stop\r\n", "apple\r\n", "mango\r\n"}) {
        QVERIFY2(after.find(line) != std::string::npos, line);
    }
    QCOMPARE(p.dialogs.texts(), QStringList{"0 Duplicates Found Out Of 4 Taglines."});
}

void DedupeTest::goesOnWithUnsortedFileAfterForeseenSortFailure() {
    ProgramFixture p;
    WriteBytes(p.path("tags.tag"), "b\r\nb\r\na\r\nb\r\n");
    WriteBytes(p.path("tags.bak"), "old");
    ::chmod(p.path("tags.bak").c_str(), 0444);
    p.writeIni(p.path("tags.tag"), p.path("tags.bak"));
    p.start();
    p.click("Dupe_Btn");
    // Unsorted, b b a b loses its second b alone: the last b is compared with the kept a. Sorted,
    // two would have gone.
    QCOMPARE(p.dialogs.texts(), (QStringList{"Error Erasing Old Backup File!",
                                             "1 Duplicates Found Out Of 4 Taglines."}));
    QCOMPARE(ReadBytes(p.path("tags.tag")), std::string("b\r\na\r\nb\r\n"));
    QCOMPARE(ReadBytes(p.path("tags.bak")), std::string("old"));
}

void DedupeTest::readOnlyTaglineFileChangesNothing() {
    ProgramFixture p;
    // The old backup cannot go, so the sort leaves the read-only tagline file where it is.
    WriteBytes(p.path("tags.tag"), "b\r\nb\r\n");
    ::chmod(p.path("tags.tag").c_str(), 0444);
    WriteBytes(p.path("tags.bak"), "old");
    ::chmod(p.path("tags.bak").c_str(), 0444);
    p.writeIni(p.path("tags.tag"), p.path("tags.bak"));
    p.start();
    p.click("Dupe_Btn");
    QCOMPARE(p.dialogs.texts(),
             (QStringList{"Error Erasing Old Backup File!", "File access denied."}));
    // Index 1 exists here, since a failed comparison above would have left the test.
    QVERIFY(p.dialogs.boxes[1].errorBox);
    QCOMPARE(ReadBytes(p.path("tags.tag")), std::string("b\r\nb\r\n"));
    QVERIFY(!PathExists(p.path("Quipmill.$$$")));
    // The failure path must tidy up just as a finished run does.
    QCOMPARE(p.main->panelText(1), QString("Idle"));
    QVERIFY(!p.dedupeWindow->isVisible());
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

// The class is defined in a .cpp file, so its moc output has to be included below for the Q_OBJECT
// parts to link.
QTEST_MAIN(DedupeTest)
#include "dedupe_test.moc"
