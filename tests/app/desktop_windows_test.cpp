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
#include "windows/window_util.h"

namespace {

// Where the window's frame stands when the frame is in the middle of the screen.
QPoint Centred(const QWidget* window) {
    // Both centres are rounded alike, which lets the halves cancel: on an area of 1920x1080 at 0,0
    // the centre is (959, 539), that of a 400x300 frame is (199, 149), and the frame belongs at
    // (760, 390), just where CentreOnScreen puts it.
    return QGuiApplication::primaryScreen()->availableGeometry().center() -
           QRect(QPoint(), window->frameGeometry().size()).center();
}

QImage IconImage(const QIcon& icon) {
    // Icons have no comparison of their own, so both are drawn at the same size and compared as
    // pixels.
    return icon.pixmap(32, 32).toImage();
}

// A style whose standard dialog buttons carry pictures, as desktop themes give them.
class PicturedButtonsStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        // This one hint is answered here and the rest go to the base style. With it on, a box
        // whose buttons show no picture has left them out itself; under a style without pictures
        // that check would prove nothing.
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons) {
            return 1;
        }
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

// A started program with two taglines, and what the tests need to act on its windows from outside.
struct Desktop {
    ProgramFixture p;

    Desktop() {
        WriteBytes(p.path("tags.tag"), "alpha\r\nbeta\r\n");
        WriteBytes(p.path("tags.bak"), "");
        p.writeIni(p.path("tags.tag"), p.path("tags.bak"));
        p.start();
        // Boxes recorded during the start are forgotten, so that a test can compare the whole list
        // with what its own steps brought up.
        p.dialogs.boxes.clear();
    }

    QWidget* window(const QString& name) const {
        const std::map<QString, QWidget*> windows = {
            {"search", p.searchWindow.get()}, {"export", p.dumpWindow.get()},
            {"about", p.aboutWindow.get()},   {"sort", p.sortWindow.get()},
            {"dedupe", p.dedupeWindow.get()}, {"config", p.configWindow.get()},
        };
        // An unknown name throws here instead of handing back a null window.
        return windows.at(name);
    }

    // A click where the user would click: through the main window's own
    // on-screen window, so that what the desktop refuses is refused.
    void clickOnScreen(const char* button) {
        QWidget* b = p.main->findChild<QWidget*>(button);
        // The click takes coordinates of the on-screen window, so the middle of the button is
        // mapped to the main window first. A click given to the button widget itself would pass by
        // the filter RefuseInput puts on the on-screen window.
        QTest::mouseClick(p.main->windowHandle(), Qt::LeftButton, {},
                          b->mapTo(p.main.get(), b->rect().center()));
    }

    void activateMain() {
        p.main->activateWindow();
        // A failure here marks the test as failed but leaves this helper alone; the calling test
        // runs on.
        QVERIFY(QTest::qWaitForWindowActive(p.main.get()));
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
    void toolbarNamesForScreenReaders();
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
    // The line gives Clr_Btn something to clear: a count of 1 after a click means the click was
    // refused, 0 that it got through.
    d.p.scr()->setPlainText("one line\n");
    // Taken before the tool window opens, as the picture the main window must still match while it
    // is held.
    const QImage before = d.p.main->grab().toImage();

    d.p.click(opener.toLatin1().constData());
    QWidget* tool = d.window(window);
    QVERIFY(tool->isVisible());
    QVERIFY(tool->windowHandle() != nullptr);
    // The transient parent is set as the window is shown, so it can be checked from here on and
    // not before.
    QCOMPARE(tool->windowHandle()->transientParent(), d.p.main->windowHandle());
    QCOMPARE(tool->windowModality(), Qt::WindowModal);

    // Out of use, and looking just as before: nothing greyed.
    QVERIFY(!d.p.main->takesInput());
    // Input is stopped without disabling the widget, because a disabled window would draw its
    // buttons grey.
    QVERIFY(d.p.main->isEnabled());
    for (QToolButton* button : d.p.main->findChildren<QToolButton*>()) {
        QVERIFY2(button->isEnabled(), qPrintable(button->objectName()));
    }
    // Compared pixel by pixel, so a change of look that the enabled flags do not tell of fails
    // here too.
    QCOMPARE(d.p.main->grab().toImage(), before);
    d.clickOnScreen("Clr_Btn");
    QCOMPARE(d.p.scr()->lineCount(), 1);

    // Called by name, since the window is held as a plain QWidget; the call returns false if it
    // has no such slot.
    QVERIFY(QMetaObject::invokeMethod(tool, "reject"));
    QVERIFY(!tool->isVisible());
    QVERIFY(d.p.main->takesInput());
    // The same click now clears the text, which proves that the earlier one hit the button and was
    // refused.
    d.clickOnScreen("Clr_Btn");
    QCOMPARE(d.p.scr()->lineCount(), 0);
}

void DesktopWindowsTest::progressAndConfigurationWindows() {
    Desktop d;
    // The progress windows stay above the main window and leave it in use.
    for (const char* name : {"sort", "dedupe"}) {
        QWidget* w = d.window(name);
        // Shown directly, without running an operation; showing it is enough to tie it to its
        // owner.
        w->show();
        QCOMPARE(w->windowHandle()->transientParent(), d.p.main->windowHandle());
        QCOMPARE(w->windowModality(), Qt::NonModal);
        QVERIFY(d.p.main->takesInput());
        QCOMPARE(IconImage(w->windowIcon()), IconImage(quip::ProgramIcon()));
        w->hide();
    }
    // The configuration dialog takes the main window off the screen instead.
    d.p.click("Conf_Btn");
    QVERIFY(d.p.configWindow->isVisible());
    QVERIFY(!d.p.main->isVisible());
    // The main window is hidden, so the dialog has no input to hold back and stays modeless.
    QCOMPARE(d.p.configWindow->windowModality(), Qt::NonModal);
}

void DesktopWindowsTest::refusedInputWithoutAToolWindow() {
    // A search closed by its frame goes on: the main window stays out of use
    // until it ends, though no window holds it.
    Desktop d;
    d.p.scr()->setPlainText("one line\n");
    // Input is refused directly here, with no modal window up that could be the one stopping the
    // click.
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
    QTest::newRow("Ctrl+O") << int(Qt::Key_O) << int(Qt::ControlModifier) << "open";
    QTest::newRow("Ctrl+F") << int(Qt::Key_F) << int(Qt::ControlModifier) << "search";
    QTest::newRow("Ctrl+Q") << int(Qt::Key_Q) << int(Qt::ControlModifier) << "exit";
    QTest::newRow("F1") << int(Qt::Key_F1) << int(Qt::NoModifier) << "about";
}

void DesktopWindowsTest::shortcuts() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, does);
    Desktop d;
    // A window's shortcuts work while it is the active one, so the key must not be sent before
    // that.
    d.activateMain();
    d.p.scr()->setFocus();  // typing in the results window, as a user would be
    // The key enters at the on-screen window while a text box has the focus, so the shortcut has
    // to win over typing.
    QTest::keyClick(d.p.main->windowHandle(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    if (does == "open") {
        // The size is checked before the first request is read; a failed check leaves the test.
        QCOMPARE(d.p.dialogs.fileRequests.size(), std::size_t(1));
        QCOMPARE(d.p.dialogs.fileRequests[0].title, QString("Open Tagline File"));
    } else if (does == "search") {
        QVERIFY(d.p.searchWindow->isVisible());
        QVERIFY(!d.p.main->takesInput());
    } else if (does == "about") {
        QVERIFY(d.p.aboutWindow->isVisible());
        QVERIFY(!d.p.main->takesInput());
    } else {
        // The question first; No keeps the program running.
        QCOMPARE(d.p.dialogs.texts(), QStringList{"Are You Sure You Want To Quit Quipmill?"});
        // The answer must have reached the program: asking and then quitting anyway would fail
        // here.
        QVERIFY(!d.p.main->quitRequested());
    }
    // The toolbar stays as it is.
    QCOMPARE(d.p.main->findChildren<QToolButton*>().size(), 11);
}

void DesktopWindowsTest::shortcutsWaitWhileAToolWindowIsUp() {
    Desktop d;
    d.activateMain();
    d.p.click("Abt_Btn");
    // The keys go to the main window itself, not to the tool window in front, so it is the main
    // window that has to turn them down.
    QTest::keyClick(d.p.main->windowHandle(), Qt::Key_O, Qt::ControlModifier);
    QTest::keyClick(d.p.main->windowHandle(), Qt::Key_F, Qt::ControlModifier);
    QVERIFY(d.p.dialogs.fileRequests.empty());
    QVERIFY(!d.p.searchWindow->isVisible());
    QVERIFY(d.p.aboutWindow->isVisible());
}

void DesktopWindowsTest::toolbarNamesForScreenReaders() {
    Desktop d;
    const QList<QToolButton*> buttons = d.p.main->findChildren<QToolButton*>();
    // The search goes through all levels of children, so a tool button added anywhere in the main
    // window changes this count.
    QCOMPARE(buttons.size(), 11);
    for (QToolButton* button : buttons) {
        // Without this check, an empty tip and an empty name would match and pass below.
        QVERIFY(!button->toolTip().isEmpty());
        QCOMPARE(button->accessibleName(), button->toolTip());
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(button);
        QVERIFY(a != nullptr);
        // Asked through the interface a screen reader uses. ButtonForReaders falls back to the
        // button's own text when the name is empty, so a lost name would show up here as some
        // other text.
        QCOMPARE(a->text(QAccessible::Name), button->toolTip());
    }
}

void DesktopWindowsTest::textBoxesNamedByTheirLabels_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("label");
    // Dump_Edt stands in two windows under different labels, which is why a row names its window
    // as well as its box.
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

    QLabel* named = nullptr;
    for (QLabel* l : w->findChildren<QLabel*>()) {
        // The buddy link is what makes Alt and the label's letter move the focus to the box.
        if (l->buddy() == edit) {
            named = l;
        }
    }
    QVERIFY(named != nullptr);
    // Alt and the underlined letter put the focus in the box.
    const qsizetype amp = named->text().indexOf('&');
    // An ampersand must be there with a letter after it. In "E&xport", for example, amp is 1 and
    // the letter is the x at 2.
    QVERIFY(amp >= 0 && amp + 1 < named->text().size());
    // Qt's key codes for the letters A to Z equal their upper-case character codes, so the letter
    // can be used as the key below.
    const QChar letter = named->text().at(amp + 1).toUpper();
    if (window == "export") {
        d.p.scr()->setPlainText("one line\n");
        d.p.click("Dump_Btn");
        d.p.dumpWindow->findChild<QCheckBox*>("Split_Chk")->setChecked(true);
        // A disabled box cannot take the focus, so it is enabled here whatever its window has made
        // of it.
        edit->setEnabled(true);
    } else if (window == "search") {
        d.p.click("Srch_Btn");
    } else {
        d.p.click("Conf_Btn");
    }
    w->activateWindow();
    // The application's focus widget belongs to the active window; checked too early, the last
    // comparison could find none.
    QVERIFY(QTest::qWaitForWindowActive(w));
    w->findChild<QPushButton*>("Canc_Btn")->setFocus();  // away from the box first
    QTest::keyClick(w->windowHandle(), Qt::Key(letter.unicode()), Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), edit);
}

void DesktopWindowsTest::messageBoxes_data() {
    QTest::addColumn<int>("kind");
    // Chooses errorBox over message; the kind plays no part in such a row.
    QTest::addColumn<bool>("standardErrorBox");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("buttons");
    QTest::newRow("error") << int(quip::MessageKind::Error) << false << "Error" << 1;
    QTest::newRow("warning") << int(quip::MessageKind::Warning) << false << "Warning" << 1;
    QTest::newRow("information") << int(quip::MessageKind::Information) << false << "Information"
                                 << 1;
    QTest::newRow("confirmation") << int(quip::MessageKind::Confirmation) << false << "Confirm"
                                  << 2;
    QTest::newRow("standard error box")
        << int(quip::MessageKind::Error) << true << "Quipmill for Windows" << 1;
}

void DesktopWindowsTest::messageBoxes() {
    QFETCH(int, kind);
    QFETCH(bool, standardErrorBox);
    QFETCH(QString, caption);
    QFETCH(int, buttons);
    // Setting a style deletes the one before it, so the name is kept to create that style afresh
    // at the end.
    const QString styleName = QApplication::style()->name();
    QApplication::setStyle(new PicturedButtonsStyle);

    // The real dialogs, used without a running program: these boxes do come up and wait for an
    // answer.
    quip::QtDialogs dialogs;
    // Filled in while the box is up and compared after it has closed, so it holds values and no
    // pointer to the box.
    struct Seen {
        bool up = false;
        QString caption;
        QImage icon;
        int buttons = 0;
        int pictured = 0;
        QPoint at;
        QPoint centred;
    } seen;
    // Twice: the second box must stand where the first did.
    for (int round = 0; round < 2; ++round) {
        // Queued before the box is opened, because the call that opens it returns after the
        // answer. The timer fires in the box's own event loop, reads the box and answers it;
        // without the click the test would hang.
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
            // The position of a top-level widget includes its frame, as Centred does, so the two
            // can be compared.
            seen.at = box->pos();
            seen.centred = Centred(box);
            // A box without a default button is answered with its first one, so that it closes
            // either way.
            QAbstractButton* answer = box->defaultButton();
            if (answer == nullptr) {
                answer = all.value(0);
            }
            answer->click();
        });
        if (standardErrorBox) {
            dialogs.errorBox("Cannot open file x.tag: File not found.");
        } else {
            dialogs.message(quip::MessageKind(kind), "A text of some length for the box.");
        }
        // Stays false if the active modal widget was no message box, so the values below are not
        // read from an empty record.
        QVERIFY(seen.up);
        QCOMPARE(seen.caption, caption);
        QCOMPARE(seen.icon, IconImage(quip::ProgramIcon()));
        QCOMPARE(seen.buttons, buttons);
        QCOMPARE(seen.pictured, 0);
        QCOMPARE(seen.at, seen.centred);
        // Cleared so that the second round cannot pass on what the first one saw.
        seen = Seen{};
    }
    QApplication::setStyle(QStyleFactory::create(styleName));
}

void DesktopWindowsTest::messageBoxOverTheToolWindow() {
    Desktop d;
    d.p.click("Srch_Btn");
    d.p.searchWindow->activateWindow();
    // The search window must be active before the box opens, as the box goes to the window the
    // user is working in.
    QVERIFY(QTest::qWaitForWindowActive(d.p.searchWindow.get()));
    quip::QtDialogs dialogs;
    QWindow* over = nullptr;
    QTimer::singleShot(0, [&over] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            // Read while the box is up, for its on-screen window may be gone once it is answered.
            // If no box came, this stays null and the comparison at the end fails.
            over = box->windowHandle()->transientParent();
            box->defaultButton()->click();
        }
    });
    dialogs.message(quip::MessageKind::Information, "0 Taglines Found, Out Of 2");
    // The search window and not the main window: otherwise the box could end up behind the tool
    // window that holds the main one.
    QCOMPARE(over, d.p.searchWindow->windowHandle());
}

// Several tests wait for a window to become active, so the desktop or platform they run on has to
// grant activation.
QTEST_MAIN(DesktopWindowsTest)
#include "desktop_windows_test.moc"
