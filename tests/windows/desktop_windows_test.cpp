// SPDX-License-Identifier: GPL-3.0-or-later
// The windows as the desktop sees them: tool windows that stay above the main
// window and hold its input while the main window keeps its look, the keys
// beside the toolbar, the names a screen reader reads, and the program's
// message boxes (caption, icon, buttons, place).

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QStyleFactory>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>

#include "program_fixture.h"
#include "windows/program_look.h"

namespace {

// Where the window's frame stands when the frame is in the middle of the screen.
QPoint Centred(const QWidget* window) {
    // Uses the same whole-number rounding as QRect::center(). On a free area of 1024 by 768 the
    // centre is (511, 383). A frame of 301 by 101 has its own centre at (150, 50), so it stands at
    // (361, 333).
    return QGuiApplication::primaryScreen()->availableGeometry().center() -
           QRect(QPoint(), window->frameGeometry().size()).center();
}

// QIcon has no comparison of its own, so icons are drawn at one fixed size and compared as images.
QImage IconImage(const QIcon& icon) {
    return icon.pixmap(32, 32).toImage();
}

// A style whose standard dialog buttons carry pictures, as desktop themes give them.
class PicturedButtonsStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        // Just this hint is overridden. messageBoxes() installs the style to show that the
        // program's boxes stay without pictures even where the theme asks for them.
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons) {
            return 1;
        }
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

// A started program with two taglines, an empty results window and no boxes on record. The texts
// and counts the tests expect rest on this state.
struct Desktop {
    ProgramFixture p;

    Desktop() {
        // The two lines are already sorted and have no duplicate, hence "0 Duplicates Found Out Of
        // 2 Taglines." in the shortcut test.
        WriteBytes(p.path("tags.tag"), "alpha\r\nbeta\r\n");
        WriteBytes(p.path("tags.bak"), "");
        // An editor that cannot start: Edit says so instead of starting one.
        p.writeIni(p.path("tags.tag"), p.path("tags.bak"),
                   "[Preferences]\r\nEditor=" + p.path("no editor") + "\r\n");
        p.start();
        // Boxes from the start-up are dropped, so that a test can compare the full list with what
        // it caused itself.
        p.dialogs.boxes.clear();
    }

    // Gives plain pointers, with the fixture keeping the windows. A name that is not in the table
    // makes at() throw.
    QWidget* window(const QString& name) const {
        const std::map<QString, QWidget*> windows = {
            {"search", p.searchWindow.get()}, {"export", p.dumpWindow.get()},
            {"about", p.aboutWindow.get()},   {"sort", p.sortWindow.get()},
            {"dedupe", p.dedupeWindow.get()}, {"config", p.configWindow.get()},
        };
        return windows.at(name);
    }

    // A click where the user would click: through the main window's own
    // on-screen window, so that what the desktop refuses is refused.
    void clickOnScreen(const char* button) {
        // The event goes to the window and not to the button, so the button's centre has to be
        // turned into the main window's coordinates.
        QWidget* b = p.main->findChild<QWidget*>(button);
        QTest::mouseClick(p.main->windowHandle(), Qt::LeftButton, {},
                          b->mapTo(p.main.get(), b->rect().center()));
    }

    // The desktop may grant activation later, so this waits for it, up to a minute, and goes on as
    // soon as it comes. A failed check returns from this helper and not from the calling test.
    void activateMain() {
        p.main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(p.main.get(), 60000));
    }
};

}  // namespace

class DesktopWindowsTest : public QObject {
    Q_OBJECT

private slots:
    void toolWindowsStayAboveAndHoldTheMainWindow_data();
    void toolWindowsStayAboveAndHoldTheMainWindow();
    void progressAndConfigurationWindows();
    void refusedInputWithoutAToolWindow();
    void shortcuts_data();
    void shortcuts();
    void shortcutsWaitWhileAToolWindowIsUp();
    void enterPressesAFocusedToolbarButton();
    void statusPanelsShowTheirWholeTexts();
    void exitWhileBusyWaitsForTheOperation_data();
    void exitWhileBusyWaitsForTheOperation();
    void toolbarNamesForScreenReaders();
    void rolesAndStatesForScreenReaders();
    void textBoxesNamedByTheirLabels_data();
    void textBoxesNamedByTheirLabels();
    void messageBoxes_data();
    void messageBoxes();
    void messageBoxOverTheToolWindow();
};

void DesktopWindowsTest::toolWindowsStayAboveAndHoldTheMainWindow_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("opener");
    QTest::newRow("search") << "search"
                            << "Srch_Btn";
    QTest::newRow("export") << "export"
                            << "Dump_Btn";
    QTest::newRow("about") << "about"
                           << "Abt_Btn";
}

void DesktopWindowsTest::toolWindowsStayAboveAndHoldTheMainWindow() {
    QFETCH(QString, window);
    QFETCH(QString, opener);
    Desktop d;
    // The export window does not open over an empty results window, so a line is needed. It also
    // gives the Clear button something to remove.
    d.p.scr()->setPlainText("one line\n");
    // Taken before the tool window opens, to be compared pixel by pixel with the main window while
    // it is held.
    const QImage before = d.p.main->grab().toImage();

    d.p.click(opener.toLatin1().constData());
    QWidget* tool = d.window(window);
    QVERIFY(tool->isVisible());
    QVERIFY(tool->windowHandle() != nullptr);
    // The transient parent tells the desktop which window this one belongs to and has to stay
    // above.
    QCOMPARE(tool->windowHandle()->transientParent(), d.p.main->windowHandle());
    QCOMPARE(tool->windowModality(), Qt::WindowModal);

    // Out of use, and looking just as before: nothing greyed.
    QVERIFY(!d.p.main->takesInput());
    QVERIFY(d.p.main->isEnabled());
    for (QToolButton* button : d.p.main->findChildren<QToolButton*>()) {
        QVERIFY2(button->isEnabled(), qPrintable(button->objectName()));
    }
    QCOMPARE(d.p.main->grab().toImage(), before);
    // The line is still there after the click, so Clear was refused.
    d.clickOnScreen("Clr_Btn");
    QCOMPARE(d.p.scr()->lineCount(), 1);

    // The slot is called by name because the window is known here just as a QWidget. invokeMethod
    // gives false when there is no such slot, so the check covers that too.
    QVERIFY(QMetaObject::invokeMethod(tool, "reject"));
    QVERIFY(!tool->isVisible());
    QVERIFY(d.p.main->takesInput());
    // The same click now clears the window. This also shows that the earlier click had been aimed
    // at the button and was not simply a miss.
    d.clickOnScreen("Clr_Btn");
    QCOMPARE(d.p.scr()->lineCount(), 0);
}

void DesktopWindowsTest::progressAndConfigurationWindows() {
    Desktop d;
    // The progress windows stay above the main window and leave it in use.
    for (const char* name : {"sort", "dedupe"}) {
        QWidget* w = d.window(name);
        // Shown by hand and not through an operation, so that its place and modality can be looked
        // at in peace.
        w->show();
        QCOMPARE(w->windowHandle()->transientParent(), d.p.main->windowHandle());
        QCOMPARE(w->windowModality(), Qt::NonModal);
        QVERIFY(d.p.main->takesInput());
        QCOMPARE(IconImage(w->windowIcon()), IconImage(quip::ProgramIcon()));
        w->hide();
    }
    // The configuration dialog takes the main window off the screen instead.
    d.p.click("Conf_Btn");
    // With the main window hidden there is nothing for the dialog to hold, so it can be non-modal.
    QVERIFY(d.p.configWindow->isVisible());
    QVERIFY(!d.p.main->isVisible());
    QCOMPARE(d.p.configWindow->windowModality(), Qt::NonModal);
}

void DesktopWindowsTest::refusedInputWithoutAToolWindow() {
    // A search closed by its frame goes on: the main window stays out of use
    // until it ends, though no window holds it.
    Desktop d;
    d.p.scr()->setPlainText("one line\n");
    // Set directly, with no tool window open. The refusal below therefore comes from the main
    // window itself and not from Qt's window modality.
    d.p.main->setMainEnabled(false);
    d.clickOnScreen("Clr_Btn");
    QCOMPARE(d.p.scr()->lineCount(), 1);
    d.p.main->setMainEnabled(true);
    d.clickOnScreen("Clr_Btn");
    QCOMPARE(d.p.scr()->lineCount(), 0);
}

void DesktopWindowsTest::shortcuts_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("does");
    const int ctrl = Qt::ControlModifier;
    // The key goes through a cast because the column was declared as int, and QTest accepts just a
    // value of the column's own type. The last column picks the check that shortcuts() makes.
    QTest::newRow("Ctrl+O") << int(Qt::Key_O) << ctrl << "open";
    QTest::newRow("Ctrl+M") << int(Qt::Key_M) << ctrl << "merge";
    QTest::newRow("Ctrl+F") << int(Qt::Key_F) << ctrl << "search";
    QTest::newRow("Ctrl+S") << int(Qt::Key_S) << ctrl << "sort";
    QTest::newRow("Ctrl+D") << int(Qt::Key_D) << ctrl << "dedupe";
    QTest::newRow("Ctrl+L") << int(Qt::Key_L) << ctrl << "clear";
    QTest::newRow("Ctrl+E") << int(Qt::Key_E) << ctrl << "export";
    QTest::newRow("Ctrl+Shift+E") << int(Qt::Key_E) << int(ctrl | Qt::ShiftModifier) << "edit";
    QTest::newRow("Ctrl+,") << int(Qt::Key_Comma) << ctrl << "configure";
    QTest::newRow("Ctrl+Q") << int(Qt::Key_Q) << ctrl << "exit";
    QTest::newRow("F1") << int(Qt::Key_F1) << int(Qt::NoModifier) << "about";
}

void DesktopWindowsTest::shortcuts() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, does);
    Desktop d;
    d.activateMain();
    d.p.scr()->setFocus();  // typing in the results window, as a user would be
    if (does == "clear") {
        // Clearing an empty window would look the same as doing nothing, so there has to be some
        // text first.
        QTest::keyClicks(d.p.scr(), "typed");
    }
    // Sent to the window with the focus in the results editor, so the shortcut must win over the
    // editor's own use of the key.
    QTest::keyClick(d.p.main->windowHandle(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // The commands whose effect here is a single box: the file has no duplicates, the results
    // window is empty and the editor cannot be started.
    const std::map<QString, QString> boxes = {
        {"dedupe", "0 Duplicates Found Out Of 2 Taglines."},
        {"export", "No Taglines To Export!"},
        {"edit", "Unable To Start The External Editor!"},
    };
    if (does == "open" || does == "merge") {
        QCOMPARE(d.p.dialogs.fileRequests.size(), std::size_t(1));
        QCOMPARE(d.p.dialogs.fileRequests[0].title,
                 QString(does == "open" ? "Open Tagline File" : "Pick Files To Merge"));
    } else if (does == "sort") {
        // The file was sorted already and would look the same after a sort. The backup, empty
        // until now, shows that one took place.
        QCOMPARE(ReadBytes(d.p.path("tags.bak")), std::string("alpha\r\nbeta\r\n"));
        QVERIFY(d.p.dialogs.boxes.empty());
    } else if (boxes.count(does) != 0) {
        QCOMPARE(d.p.dialogs.texts(), QStringList{boxes.at(does)});
    } else if (does == "clear") {
        QCOMPARE(d.p.scr()->toPlainText(), QString());
    } else if (does == "configure") {
        QVERIFY(d.p.configWindow->isVisible());
        QVERIFY(!d.p.main->isVisible());
    } else if (does == "search") {
        QVERIFY(d.p.searchWindow->isVisible());
        QVERIFY(!d.p.main->takesInput());
    } else if (does == "about") {
        QVERIFY(d.p.aboutWindow->isVisible());
        QVERIFY(!d.p.main->takesInput());
    } else {
        // The question first; No keeps the program running.
        QCOMPARE(d.p.dialogs.texts(), QStringList{"Are You Sure You Want To Quit Quipmill?"});
        QVERIFY(!d.p.main->quitRequested());
    }
    // The toolbar stays as it is.
    QCOMPARE(d.p.main->findChildren<QToolButton*>().size(), 11);
}

void DesktopWindowsTest::shortcutsWaitWhileAToolWindowIsUp() {
    Desktop d;
    d.activateMain();
    d.p.click("Abt_Btn");
    // Two keys with different effects: one would ask for a file and the other would show a second
    // tool window beside the open one.
    QTest::keyClick(d.p.main->windowHandle(), Qt::Key_O, Qt::ControlModifier);
    QTest::keyClick(d.p.main->windowHandle(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(d.p.dialogs.fileRequests.empty());
    QVERIFY(!d.p.searchWindow->isVisible());
    QVERIFY(d.p.aboutWindow->isVisible());
}

void DesktopWindowsTest::enterPressesAFocusedToolbarButton() {
    Desktop d;
    d.activateMain();
    // Written after the start, as the file from the set-up is already sorted and a sort would
    // leave no trace in it.
    WriteBytes(d.p.path("tags.tag"), "beta\r\nalpha\r\n");
    d.p.main->findChild<QToolButton*>("Sort_Btn")->setFocus();
    // Return on the main keys and Enter on the keypad are different key codes in Qt, so both are
    // tried, the second on the About button below.
    QTest::keyClick(d.p.main->windowHandle(), Qt::Key_Return);
    // Polls until the file is sorted, as the effect need not be there yet when keyClick returns.
    QTRY_COMPARE_WITH_TIMEOUT(ReadBytes(d.p.path("tags.tag")), std::string("alpha\r\nbeta\r\n"),
                              60000);
    d.activateMain();
    d.p.main->findChild<QToolButton*>("Abt_Btn")->setFocus();
    QTest::keyClick(d.p.main->windowHandle(), Qt::Key_Enter, Qt::KeypadModifier);
    QTRY_VERIFY_WITH_TIMEOUT(d.p.aboutWindow->isVisible(), 60000);
}

// The activity panel holds its longest text; a file name too long for its
// panel loses its middle, and the panel's hint holds it whole.
void DesktopWindowsTest::statusPanelsShowTheirWholeTexts() {
    Desktop d;
    auto* activity = d.p.main->findChild<QLabel*>("Status_Panel1");
    auto* file = d.p.main->findChild<QLabel*>("Status_Panel0");
    for (const char* text : {"Idle", "Sorting...", "De-Duping...", "Searching...", "Exporting...",
                             "Merging Files..."}) {
        // Measured in the label's own font against the room inside its margins and frame, which is
        // less than its full width.
        QVERIFY2(
            activity->fontMetrics().horizontalAdvance(text) <= activity->contentsRect().width(),
            text);
    }
    QCOMPARE(file->width(), 400);
    // QRect::right() is the last column inside the rectangle: a panel from 0 with width 400 ends
    // at 399, and the next may start at 400. The strict comparison therefore rules out an overlap
    // but allows the panels to touch.
    QVERIFY(file->geometry().right() < activity->geometry().left());
    QVERIFY(activity->geometry().right() <= d.p.main->width());

    const QString shortName = QString::fromStdString(d.p.path("tags.tag")).toUpper();
    QCOMPARE(file->text(), shortName);
    const QString longName =
        "/HOME/SOMEONE/A FOLDER WITH A VERY LONG NAME INDEED/AND ANOTHER "
        "ONE BELOW IT/YET ANOTHER FOLDER OF TAGLINES/MY TAGLINES.TAG";
    // The name is handed over in small letters, so the capitals checked below are the window's own
    // doing.
    d.p.dialogs.selectionWalk = {longName.toLower()};
    d.p.click("Open_Btn");
    // panelText() gives the name whole, while the label holds the shortened form with an ellipsis
    // (0x2026). Code that needs the name must not take it from the label.
    QCOMPARE(d.p.main->panelText(0), longName);
    QCOMPARE(file->toolTip(), longName);
    QVERIFY(file->text().contains(QChar(0x2026)));
    QVERIFY(file->text().startsWith("/HOME/"));
    QVERIFY(file->text().endsWith("MY TAGLINES.TAG"));
    QVERIFY(file->fontMetrics().horizontalAdvance(file->text()) <= file->contentsRect().width());
}

void DesktopWindowsTest::exitWhileBusyWaitsForTheOperation_data() {
    QTest::addColumn<QString>("how");      // the close box, or Ctrl+Q
    QTest::addColumn<bool>("duplicates");  // the de-dupe leaves lines in the results window
    QTest::addColumn<bool>("yes");         // the answer to the Exit question
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("ends");
    // Closing asks when the de-dupe has left lines in the results window, while Ctrl+Q asks in
    // both of its rows. In the row with nothing gathered the program ends although the prepared
    // answer is No, because no question is put.
    QTest::newRow("close, lines gathered, No") << "close" << true << false << true << false;
    QTest::newRow("close, lines gathered, Yes") << "close" << true << true << true << true;
    QTest::newRow("close, nothing gathered") << "close" << false << false << false << true;
    QTest::newRow("Ctrl+Q, No") << "key" << false << false << true << false;
    QTest::newRow("Ctrl+Q, Yes") << "key" << true << true << true << true;
}

// Asked to end while a de-dupe runs: the window says so at once, the
// operation goes on to its end and its box, and then the Exit question comes
// (for a close, only when the results window holds lines to lose).
void DesktopWindowsTest::exitWhileBusyWaitsForTheOperation() {
    QFETCH(QString, how);
    QFETCH(bool, duplicates);
    QFETCH(bool, yes);
    QFETCH(bool, asked);
    QFETCH(bool, ends);
    Desktop d;
    d.activateMain();
    // In the first case the second "beta" goes to the results window, which gives the close
    // something to ask about: 1 duplicate out of 3. The single line gives none out of 1.
    WriteBytes(d.p.path("tags.tag"), duplicates ? "beta\r\nalpha\r\nbeta\r\n" : "beta\r\n");
    // The exit notice takes the place of the file name in this panel, so the name is kept to check
    // that it returns after a No.
    const QString fileName = d.p.main->panelText(0);
    // The answer has to be queued now, as the Exit question comes up within the click below. Where
    // no question is asked it stays unused.
    d.p.dialogs.answers.push_back(yes ? quip::Answer::Yes : quip::Answer::No);
    QStringList shownUnderTheBox;
    d.p.dialogs.whileBoxIsUp = [&] {
        // The hook runs for later boxes too, the Exit question among them. Acting on the first box
        // alone keeps it from asking to exit again under that question.
        if (d.p.dialogs.boxes.size() != 1) {
            return;
        }
        if (how == "close") {
            d.p.main->close();
        } else {
            // Where the focus is then: the de-dupe's progress window.
            QTest::keyClick(QApplication::activeWindow() != nullptr
                                ? QApplication::activeWindow()->windowHandle()
                                : d.p.dedupeWindow->windowHandle(),
                            Qt::Key_Q, Qt::ControlModifier);
        }
        shownUnderTheBox << d.p.main->panelText(0) << d.p.main->panelText(1);
    };
    d.p.click("Dupe_Btn");
    // The hook refers to local variables that are destroyed before the Desktop is, so it is taken
    // out once the click is done.
    d.p.dialogs.whileBoxIsUp = nullptr;
    QStringList expected{duplicates ? "1 Duplicates Found Out Of 3 Taglines."
                                    : "0 Duplicates Found Out Of 1 Taglines."};
    if (asked) {
        expected << "Are You Sure You Want To Quit Quipmill?";
    }
    QCOMPARE(d.p.dialogs.texts(), expected);
    if (how == "close") {
        QCOMPARE(shownUnderTheBox, (QStringList{"Exiting after De-Duping...", "De-Duping..."}));
    }
    QCOMPARE(d.p.main->quitRequested(), ends);
    // After a No the program has to be fully back: the file name shown again, the panel idle and
    // the gathered line still in the results window.
    if (!ends) {
        QCOMPARE(d.p.main->panelText(0), fileName);
        QCOMPARE(d.p.main->panelText(1), QString("Idle"));
        QCOMPARE(d.p.scr()->lineCount(), duplicates ? 1 : 0);
    }
}

void DesktopWindowsTest::toolbarNamesForScreenReaders() {
    Desktop d;
    const QList<QToolButton*> buttons = d.p.main->findChildren<QToolButton*>();
    QCOMPARE(buttons.size(), 11);
    for (QToolButton* button : buttons) {
        QVERIFY(!button->toolTip().isEmpty());
        QCOMPARE(button->accessibleName(), button->toolTip());
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(button);
        QVERIFY(a != nullptr);
        // Asks through the accessibility interface, which is what a screen reader uses, and not
        // just through the widget's property.
        QCOMPARE(a->text(QAccessible::Name), button->toolTip());
    }
}

void DesktopWindowsTest::rolesAndStatesForScreenReaders() {
    Desktop d;
    QCOMPARE(QAccessible::queryAccessibleInterface(d.p.main.get())->role(), QAccessible::Window);
    QCOMPARE(QAccessible::queryAccessibleInterface(d.p.scr())->text(QAccessible::Name),
             QString("Results"));

    const QList<QToolButton*> buttons = d.p.main->findChildren<QToolButton*>();
    // A screen reader must hear a button as disabled and without actions while the widget itself
    // stays enabled and keeps its look. The checks return from the lambda alone, and the text
    // passed in tells which step failed.
    auto expectUnavailable = [&](bool unavailable, const char* when) {
        for (QToolButton* button : buttons) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(button);
            QVERIFY2(a->state().disabled == unavailable, when);
            QVERIFY2(a->actionInterface()->actionNames().isEmpty() == unavailable, when);
            QVERIFY2(a->text(QAccessible::Name) == button->toolTip(), when);
            QVERIFY2(button->isEnabled(), when);  // its look stays
        }
    };
    expectUnavailable(false, "idle");
    for (const char* tool : {"Srch_Btn", "Dump_Btn", "Abt_Btn"}) {
        // Without a line the Export button brings up a message box and no window, so the main
        // window would not be held.
        if (std::string(tool) == "Dump_Btn") {
            d.p.scr()->setPlainText("one line\n");
        }
        d.p.click(tool);
        expectUnavailable(true, tool);
        for (QWidget* w : {static_cast<QWidget*>(d.p.searchWindow.get()),
                           static_cast<QWidget*>(d.p.dumpWindow.get()),
                           static_cast<QWidget*>(d.p.aboutWindow.get())}) {
            // Closes whichever of the three windows the click opened. Then the buttons must be
            // announced as usable again before the next round.
            if (w->isVisible()) {
                QMetaObject::invokeMethod(w, "reject");
            }
        }
        expectUnavailable(false, tool);
    }
}

void DesktopWindowsTest::textBoxesNamedByTheirLabels_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("label");
    const struct {
        const char* window;
        const char* box;
        const char* label;
    } rows[] = {
        {"config", "Tag_Edt", "Default Tagline File"}, {"config", "Back_Edt", "Backup File"},
        {"config", "Dump_Edt", "Default Dump File"},   {"config", "Line_Edt", "No Of Lines"},
        {"config", "Edit_Edt", "External Editor"},     {"export", "Dump_Edt", "Export File"},
        {"export", "Line_Edt", "No Of Lines"},         {"search", "Srch_Edt", "Search String"},
    };
    for (const auto& r : rows) {
        // The window goes into the row's name because the box names alone are not unique: Dump_Edt
        // and Line_Edt are found both in the configuration dialog and in the export window.
        QTest::newRow((std::string(r.window) + " " + r.box).c_str())
            << QString(r.window) << QString(r.box) << QString(r.label);
    }
}

void DesktopWindowsTest::textBoxesNamedByTheirLabels() {
    QFETCH(QString, window);
    QFETCH(QString, box);
    QFETCH(QString, label);
    Desktop d;
    QWidget* w = d.window(window);
    auto* edit = w->findChild<QLineEdit*>(box);
    QVERIFY(edit != nullptr);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(edit);
    QVERIFY(a != nullptr);
    QCOMPARE(a->text(QAccessible::Name), label);

    // The buddy is the widget that takes the focus when the label's Alt key is pressed. The label
    // is looked for from the box's side, since the labels' own names are not needed.
    QLabel* named = nullptr;
    for (QLabel* l : w->findChildren<QLabel*>()) {
        if (l->buddy() == edit) {
            named = l;
        }
    }
    QVERIFY(named != nullptr);
    // Alt and the underlined letter put the focus in the box.
    const qsizetype amp = named->text().indexOf('&');
    // An ampersand at the very end would leave no letter to read, so the character after it is
    // checked to exist.
    QVERIFY(amp >= 0 && amp + 1 < named->text().size());
    // Qt's key codes for letters are those of the capitals. A label "&Name" gives 'N', which is
    // 0x4E and equal to Qt::Key_N; a small 'n' would match no such key.
    const QChar letter = named->text().at(amp + 1).toUpper();
    if (window == "export") {
        d.p.scr()->setPlainText("one line\n");
        d.p.click("Dump_Btn");
        // The number box must be enabled for the Alt key to reach it, as a disabled widget cannot
        // take the focus.
        d.p.dumpWindow->findChild<QCheckBox*>("Split_Chk")->setChecked(true);
        edit->setEnabled(true);
    } else if (window == "search") {
        d.p.click("Srch_Btn");
    } else {
        d.p.click("Conf_Btn");
    }
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w, 60000));
    w->findChild<QPushButton*>("Canc_Btn")->setFocus();  // away from the box first
    QTest::keyClick(w->windowHandle(), Qt::Key(letter.unicode()), Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), edit);
}

void DesktopWindowsTest::messageBoxes_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("standardErrorBox");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("buttons");
    QTest::newRow("error") << int(quip::MessageKind::Error) << false << "Error" << 1;
    QTest::newRow("warning") << int(quip::MessageKind::Warning) << false << "Warning" << 1;
    QTest::newRow("information") << int(quip::MessageKind::Information) << false << "Information"
                                 << 1;
    QTest::newRow("confirmation") << int(quip::MessageKind::Confirmation) << false << "Confirm"
                                  << 2;
    // Goes through errorBox(), which takes no kind, so the kind in this row is not used. Its
    // caption is the program's and not the word "Error".
    QTest::newRow("standard error box")
        << int(quip::MessageKind::Error) << true << "Quipmill for Windows" << 1;
}

void DesktopWindowsTest::messageBoxes() {
    QFETCH(int, kind);
    QFETCH(bool, standardErrorBox);
    QFETCH(QString, caption);
    QFETCH(int, buttons);
    // The name is kept and not the style object: setStyle() makes the application delete the old
    // style, so the end of the test has to create a new one from the name.
    const QString styleName = QApplication::style()->name();
    QApplication::setStyle(new PicturedButtonsStyle);

    // The real dialogs, unlike the fixture's, which record their boxes and answer from a prepared
    // list.
    quip::QtDialogs dialogs;
    // The values are copied while the box is up, because it can no longer be examined once the
    // call that showed it has returned.
    struct Seen {
        bool up = false;
        QString caption;
        QImage icon;
        int buttons = 0;
        int pictured = 0;
        QPoint at;
        QPoint centred;
        int width = 0;
    } seen;
    // Twice: the second box must stand where the first did.
    for (int round = 0; round < 2; ++round) {
        // The call that shows the box does not return until it is answered. The timer is therefore
        // set beforehand and fires inside the box's own event loop, where it reads the box and
        // then presses a button to end it.
        QTimer::singleShot(0, [&seen] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) {
                return;
            }
            seen.up = true;
            seen.caption = box->windowTitle();
            seen.icon = IconImage(box->windowIcon());
            const QList<QAbstractButton*> all = box->buttons();
            seen.buttons = int(all.size());
            seen.pictured = int(std::count_if(
                all.begin(), all.end(), [](QAbstractButton* b) { return !b->icon().isNull(); }));
            // pos() is the corner of the frame and not of the inside, the same point that
            // Centred() works out, so the two can be compared.
            seen.at = box->pos();
            seen.centred = Centred(box);
            seen.width = box->width();
            // A box may have no default button set, and then its first button gives the answer.
            QAbstractButton* answer = box->defaultButton();
            if (answer == nullptr) {
                answer = all.value(0);
            }
            answer->click();
        });
        if (standardErrorBox) {
            dialogs.errorBox("Cannot open file x.tag: File not found.");
        } else {
            // The second text is much shorter, so a box sized by its text alone would be too
            // narrow for its caption.
            dialogs.message(quip::MessageKind(kind),
                            round == 0 ? "A text of some length for the box." : "Done.");
        }
        QVERIFY(seen.up);
        QCOMPARE(seen.caption, caption);
        QCOMPARE(seen.icon, IconImage(quip::ProgramIcon()));
        QCOMPARE(seen.buttons, buttons);
        QCOMPARE(seen.pictured, 0);
        QCOMPARE(seen.at, seen.centred);
        // The caption whole in a bold title font, beside a title bar's icon
        // and buttons, also over a short text.
        QFont title = QApplication::font();
        title.setBold(true);
        QVERIFY(seen.width >= QFontMetrics(title).horizontalAdvance(caption) + 100);
        // Emptied for the next round. Otherwise a second box that did not come up would pass on
        // the values of the first.
        seen = Seen{};
    }
    // Puts the former style back for the tests that follow, as the style belongs to the whole
    // application.
    QApplication::setStyle(QStyleFactory::create(styleName));
}

void DesktopWindowsTest::messageBoxOverTheToolWindow() {
    Desktop d;
    d.p.click("Srch_Btn");
    d.p.searchWindow->activateWindow();
    // The box is asked for when the search window is active for certain, as a box placed over
    // whatever window is active would otherwise depend on timing.
    QVERIFY(QTest::qWaitForWindowActive(d.p.searchWindow.get(), 60000));
    quip::QtDialogs dialogs;
    QWindow* over = nullptr;
    QTimer::singleShot(0, [&over] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            over = box->windowHandle()->transientParent();
            box->defaultButton()->click();
        }
    });
    dialogs.message(quip::MessageKind::Information, "0 Taglines Found, Out Of 2");
    // The box belongs to the search window and not to the main window below it, so it cannot end
    // up behind the window the user is working in.
    QCOMPARE(over, d.p.searchWindow->windowHandle());
}

QTEST_MAIN(DesktopWindowsTest)
#include "desktop_windows_test.moc"
