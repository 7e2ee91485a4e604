// SPDX-License-Identifier: GPL-3.0-or-later
// The results window as a user meets it: the lines operations append and
// take out, Tab, undo of the user's own typing, and what a drop does.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QUrl>

#include <filesystem>

#include "program_fixture.h"
#include "windows/text.h"

using Lines = std::vector<std::string>;

namespace {

struct Started {
    ProgramFixture p;
    Started() {
        WriteBytes(p.path("tags.bak"), "");
        p.writeIni("", p.path("tags.bak"));
        p.start();
    }
};

// What the window shows: its lines as the user reads and copies them (a
// copy gives a no-break space as a blank).
QString Shown(const Lines& lines) {
    QStringList shown;
    for (const std::string& l : lines) {
        shown << quip::TaglineText(l).replace(QChar::Nbsp, ' ');
    }
    return shown.join('\n');
}

Lines Numbered(int count, const std::string& prefix = "line ") {
    Lines out;
    for (int i = 0; i < count; ++i) {
        out.push_back(prefix + std::to_string(i));
    }
    return out;
}

Lines Joined(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Sends the steps of a drag from another program that ends over the results
// window, offering the actions given; true when the window took the drop.
// taken: the action the window told the source it took, at each step.
bool DropOn(quip::ResultsWindow* scr, QMimeData* mime, Qt::DropActions offered = Qt::CopyAction,
            QList<Qt::DropAction>* taken = nullptr) {
    QWidget* viewport = scr->viewport();
    const QPoint at(20, 20);
    QDragEnterEvent enter(at, offered, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    if (taken != nullptr) {
        taken->append(enter.dropAction());
    }
    if (!enter.isAccepted()) {
        return false;
    }
    QDragMoveEvent move(at, offered, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &move);
    if (taken != nullptr) {
        taken->append(move.dropAction());
    }
    if (!move.isAccepted()) {
        return false;
    }
    QDropEvent drop(QPointF(at), offered, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &drop);
    if (taken != nullptr) {
        taken->append(drop.dropAction());
    }
    return drop.isAccepted();
}

QAction* MenuAction(QMenu* menu, const QString& startsWith) {
    for (QAction* action : menu->actions()) {
        if (action->text().startsWith(startsWith)) {
            return action;
        }
    }
    return nullptr;
}

}  // namespace

class ResultsWindowTest : public QObject {
    Q_OBJECT

private slots:
    void linesComeBackAsTheyWent_data();
    void linesComeBackAsTheyWent();
    void removingFirstLines();
    void utf8LinesThatDoNotComeBack();
    void scrollBarReachesTheLastLine();
    void tabMovesTheFocus();
    void undoTakesBackTypingOnly();
    void drop_data();
    void drop();
    void dropIsNeverAMove_data();
    void dropIsNeverAMove();
    void pastedFileIsNoText();
};

void ResultsWindowTest::linesComeBackAsTheyWent_data() {
    QTest::addColumn<QString>("typed");  // in the window before the first batch
    QTest::addColumn<int>("batches");
    std::string everyByte;
    for (int b = 1; b < 256; ++b) {
        everyByte += static_cast<char>(b);
    }
    QTest::newRow("empty window, one batch") << QString() << 1;
    QTest::newRow("empty window, many batches") << QString() << 7;
    QTest::newRow("typed line without a line end") << QString("typed") << 3;
    QTest::newRow("typed line with its line end") << QString("typed\n") << 3;
    QTest::newRow("typed text ending in a line separator")
        << (QString("typed") + QChar(QChar::LineSeparator)) << 2;
}

// However many lines go in, in however many batches, the same lines come back,
// long lines and every byte value included, and the window shows them one a line.
void ResultsWindowTest::linesComeBackAsTheyWent() {
    QFETCH(QString, typed);
    QFETCH(int, batches);
    Started s;
    quip::ResultsWindow* scr = s.p.scr();
    scr->setPlainText(typed);
    Lines expected;
    if (!typed.isEmpty()) {
        expected.push_back("typed");
    }
    std::string everyByte;
    for (int b = 1; b < 256; ++b) {
        everyByte += static_cast<char>(b);
    }
    Lines batch = Numbered(150);
    batch[3] = "";
    batch[70] = std::string(5000, 'L') + "end";  // too long to show whole
    batch[71] = std::string(5000, 'M');
    batch[100] = everyByte;
    batch[101] = std::string(3000, 'x');
    for (int i = 0; i < batches; ++i) {
        scr->appendLines(batch);
        expected = Joined(expected, batch);
        QCOMPARE(scr->lineCount(), static_cast<int>(expected.size()));
    }
    QVERIFY(scr->lines() == expected);
    // Shown as lines, each long line cut at the length shown.
    Lines shown = expected;
    for (std::string& l : shown) {
        l = l.substr(0, 4096);
    }
    // A line appended to a text without a line end at its end comes after one.
    const bool endsInLineEnd = typed != "typed";
    QCOMPARE(scr->toPlainText(), Shown(shown) + (endsInLineEnd ? "\n" : ""));
}

void ResultsWindowTest::removingFirstLines() {
    const Lines lines = Numbered(300);
    for (int count : {1, 10, 63, 64, 65, 200, 299, 300, 301}) {
        Started s;
        s.p.scr()->appendLines(lines);
        s.p.scr()->removeFirstLines(count);
        const Lines rest(lines.begin() + std::min<int>(count, 300), lines.end());
        QVERIFY2(s.p.scr()->lines() == rest, qPrintable(QString::number(count)));
        s.p.scr()->appendLines({"after"});
        QVERIFY(s.p.scr()->lines() == Joined(rest, {"after"}));
    }
}

// In UTF-8, lines whose bytes do not come back from what they show (invalid
// bytes, a pictured control, a byte order mark) keep their bytes wherever they
// stand among the lines that share blocks, also next to each other.
void ResultsWindowTest::utf8LinesThatDoNotComeBack() {
    quip::SetTaglineCodePage(*quip::CodePage::Named("UTF-8"));
    Started s;
    quip::ResultsWindow* scr = s.p.scr();
    Lines batch = Numbered(200, "caf\xC3\xA9 ");
    batch[0] =
        "\xEF\xBB\xBF"
        "first";
    batch[5] = "bad \xFF byte";
    batch[6] = std::string("nul \0 inside", 12);
    batch[64] = "\xC3";
    batch[130] = "cut \xE2\x82";
    scr->appendLines(batch);
    scr->appendLines(batch);
    const Lines twice = Joined(batch, batch);
    const bool sameLines = scr->lines() == twice;
    scr->removeFirstLines(6);
    const bool sameAfterRemoving = scr->lines() == Lines(twice.begin() + 6, twice.end());
    quip::SetTaglineCodePage(quip::CodePage());
    QVERIFY(sameLines);
    QVERIFY(sameAfterRemoving);
}

// Scrolled to its end, the window shows the last line appended.
void ResultsWindowTest::scrollBarReachesTheLastLine() {
    Started s;
    quip::ResultsWindow* scr = s.p.scr();
    scr->appendLines(Numbered(5000));
    QCoreApplication::processEvents();
    scr->verticalScrollBar()->setValue(scr->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    QTextCursor bottom = scr->cursorForPosition(QPoint(2, scr->viewport()->height() - 2));
    QTextCursor lastLine(scr->document());
    lastLine.movePosition(QTextCursor::End);
    lastLine.movePosition(QTextCursor::Up);
    QVERIFY2(bottom.position() >= lastLine.position(),
             qPrintable(QString("bottom of the window at %1, last line at %2")
                            .arg(bottom.position())
                            .arg(lastLine.position())));
}

void ResultsWindowTest::tabMovesTheFocus() {
    Started s;
    s.p.main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(s.p.main.get(), 60000));
    quip::ResultsWindow* scr = s.p.scr();
    QWidget* exitButton = s.p.main->findChild<QWidget*>("Exit_Btn");
    scr->setFocus();
    QTest::keyClick(scr, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), exitButton);
    QTest::keyClick(exitButton, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), scr);
    QTest::keyClick(scr, Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(QApplication::focusWidget() != scr);
    // Nor does a Tab with Ctrl or Alt type a tab character.
    scr->setFocus();
    QTest::keyClick(scr, Qt::Key_Tab, Qt::ControlModifier);
    QTest::keyClick(scr, Qt::Key_Tab, Qt::AltModifier);
    QCOMPARE(scr->toPlainText(), QString());
}

void ResultsWindowTest::undoTakesBackTypingOnly() {
    Started s;
    quip::ResultsWindow* scr = s.p.scr();
    scr->setFocus();
    QTest::keyClicks(scr, "abc");
    QTest::keyClick(scr, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(scr->toPlainText(), QString());
    QTest::keyClick(scr, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(scr->toPlainText(), QString("abc"));

    // The context menu does the same.
    {
        std::unique_ptr<QMenu> menu(scr->createStandardContextMenu());
        QAction* undo = MenuAction(menu.get(), "&Undo");
        QVERIFY(undo && undo->isEnabled());
        undo->trigger();
    }
    QCOMPARE(scr->toPlainText(), QString());
    {
        std::unique_ptr<QMenu> menu(scr->createStandardContextMenu());
        QAction* redo = MenuAction(menu.get(), "&Redo");
        QVERIFY(redo && redo->isEnabled());
        redo->trigger();
    }
    QCOMPARE(scr->toPlainText(), QString("abc"));

    // An operation's change starts a new history: the typing before it stays,
    // and the change holds nothing to undo.
    const struct {
        const char* change;
        std::function<void()> make;
        QString left;
    } changes[] = {
        {"append", [&] { scr->appendLines(Numbered(1000)); }, ""},
        {"remove", [&] { scr->removeFirstLines(1); }, ""},
        {"clear", [&] { s.p.click("Clr_Btn"); }, ""},
    };
    for (const auto& c : changes) {
        QTest::keyClicks(scr, "typed");
        c.make();
        const QString after = scr->toPlainText();
        QVERIFY2(!scr->document()->isUndoAvailable(), c.change);
        QCOMPARE(scr->document()->availableUndoSteps(), 0);
        QTest::keyClick(scr, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(scr->toPlainText(), after);
    }
}

void ResultsWindowTest::dropIsNeverAMove_data() {
    QTest::addColumn<bool>("file");
    QTest::addColumn<int>("offered");
    QTest::addColumn<int>("taken");  // what the source is told, at every step
    const int move = Qt::MoveAction, copy = Qt::CopyAction, link = Qt::LinkAction;
    QTest::newRow("file, move or copy") << true << (move | copy) << copy;
    QTest::newRow("file, move or link") << true << (move | link) << link;
    QTest::newRow("file, move only") << true << move << int(Qt::IgnoreAction);
    QTest::newRow("text, move or copy") << false << (move | copy) << copy;
    QTest::newRow("text, move or link") << false << (move | link) << int(Qt::IgnoreAction);
    QTest::newRow("text, move only") << false << move << int(Qt::IgnoreAction);
}

// A source that honours a move deletes what it gave once the drop says
// "moved": the window takes a copy (or, for a file, a link) and says so, or
// refuses the drop, and the dropped file or text is taken all the same when
// it can be.
void ResultsWindowTest::dropIsNeverAMove() {
    QFETCH(bool, file);
    QFETCH(int, offered);
    QFETCH(int, taken);
    ProgramFixture p;
    WriteBytes(p.path("tags.bak"), "");
    WriteBytes(p.path("default.tag"), "b\r\n");
    WriteBytes(p.path("dropped.tag"), "z\r\n");
    p.writeIni(p.path("default.tag"), p.path("tags.bak"));
    p.start();
    QMimeData mime;
    if (file) {
        mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(p.path("dropped.tag")))});
    } else {
        mime.setText("A dropped saying");
    }
    QList<Qt::DropAction> told;
    const bool accepted = DropOn(p.scr(), &mime, Qt::DropActions(offered), &told);
    // A refused step tells the source nothing was taken, whatever its action.
    QCOMPARE(accepted, taken != Qt::IgnoreAction);
    if (accepted) {
        QCOMPARE(told, QList<Qt::DropAction>(3, Qt::DropAction(taken)));
    }
    if (file) {
        QCOMPARE(p.main->useDefaultTagFile(), !accepted);
    } else {
        QCOMPARE(p.scr()->toPlainText(), accepted ? QString("A dropped saying") : QString());
    }
}

void ResultsWindowTest::drop_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("inserted");
    QTest::newRow("a file") << "file" << true << "";
    QTest::newRow("a file, with its name as text") << "file and text" << true << "";
    QTest::newRow("two files") << "two files" << false << "";
    QTest::newRow("a folder") << "folder" << false << "";
    QTest::newRow("plain text") << "text" << false << "A dropped saying";
}

// A dropped file becomes the current tagline file, as the Open dialog makes
// it; no file name ever becomes a line of the window. Dropped text does.
void ResultsWindowTest::drop() {
    QFETCH(QString, what);
    QFETCH(bool, opens);
    QFETCH(QString, inserted);
    ProgramFixture p;
    WriteBytes(p.path("tags.bak"), "");
    WriteBytes(p.path("default.tag"), "b\r\na\r\n");
    WriteBytes(p.path("dropped.tag"), "z\r\ny\r\n");
    std::filesystem::create_directory(p.path("folder"));
    p.writeIni(p.path("default.tag"), p.path("tags.bak"));
    p.start();
    const QString dropped = QString::fromStdString(p.path("dropped.tag"));
    const QUrl url = QUrl::fromLocalFile(dropped);

    QMimeData mime;
    if (what == "file") {
        mime.setUrls({url});
    } else if (what == "file and text") {
        mime.setUrls({url});
        mime.setText(url.toString());
    } else if (what == "two files") {
        mime.setUrls({url, QUrl::fromLocalFile(QString::fromStdString(p.path("default.tag")))});
        mime.setText(url.toString());
    } else if (what == "folder") {
        mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(p.path("folder")))});
    } else {
        mime.setText(inserted);
    }
    const QString panelBefore = p.main->panelText(0);
    const bool taken = DropOn(p.scr(), &mime);
    QCOMPARE(taken, opens || !inserted.isEmpty());
    QCOMPARE(p.scr()->toPlainText(), inserted);
    if (opens) {
        QCOMPARE(p.main->panelText(0), dropped.toUpper());
        QCOMPARE(p.main->openDialogFileName(), p.path("dropped.tag"));
        QVERIFY(!p.main->useDefaultTagFile());
    } else {
        QCOMPARE(p.main->panelText(0), panelBefore);
        QVERIFY(p.main->useDefaultTagFile());
    }
    // The operations work on the current tagline file.
    p.click("Sort_Btn");
    QVERIFY(p.dialogs.boxes.empty());
    QCOMPARE(ReadBytes(p.path("dropped.tag")), opens ? "y\r\nz\r\n" : "z\r\ny\r\n");
    QCOMPARE(ReadBytes(p.path("default.tag")), opens ? "b\r\na\r\n" : "a\r\nb\r\n");
    // The Open dialog opens with the dropped file's name, as after choosing it there.
    p.click("Open_Btn");
    QCOMPARE(p.dialogs.fileRequests.back().fileName, opens ? dropped : QString());
}

void ResultsWindowTest::pastedFileIsNoText() {
    Started s;
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(QString::fromStdString(s.p.path("tags.bak")))});
    mime->setText(mime->urls().first().toString());
    QGuiApplication::clipboard()->setMimeData(mime);
    s.p.scr()->paste();
    QCOMPARE(s.p.scr()->toPlainText(), QString());
    QGuiApplication::clipboard()->setText("pasted");
    s.p.scr()->paste();
    QCOMPARE(s.p.scr()->toPlainText(), QString("pasted"));
}

QTEST_MAIN(ResultsWindowTest)
#include "results_window_test.moc"
