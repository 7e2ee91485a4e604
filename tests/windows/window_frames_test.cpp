// SPDX-License-Identifier: GPL-3.0-or-later
// Every window of the program: the fixed size its layout gives, its title-bar
// buttons, the program's icon, and its place in the middle of the screen,
// its frame included, when shown.

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include "program_fixture.h"
#include "windows/program_look.h"

namespace {

struct Frame {
    QSize size;
    bool minimiseBox;
    bool centredOnce;  // else centred at every showing
};

// Where the window's frame stands when the frame is in the middle of the screen.
QPoint Centred(const QWidget* window) {
    return QGuiApplication::primaryScreen()->availableGeometry().center() -
           QRect(QPoint(), window->frameGeometry().size()).center();
}

}  // namespace

class WindowFramesTest : public QObject {
    Q_OBJECT

private slots:
    void eachWindowsFrame_data();
    void eachWindowsFrame();
};

void WindowFramesTest::eachWindowsFrame_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("minimiseBox");
    QTest::addColumn<bool>("centredOnce");
    const struct {
        const char* window;
        Frame frame;
    } rows[] = {
        {"main", {{529, 348}, true, true}},     {"config", {{281, 332}, true, true}},
        {"search", {{282, 124}, false, false}}, {"sort", {{214, 100}, false, false}},
        {"dedupe", {{273, 111}, false, false}}, {"export", {{226, 213}, false, false}},
        {"about", {{394, 249}, false, false}},
    };
    for (const auto& row : rows) {
        QTest::newRow(row.window) << QString(row.window) << row.frame.size << row.frame.minimiseBox
                                  << row.frame.centredOnce;
    }
}

void WindowFramesTest::eachWindowsFrame() {
    QFETCH(QString, window);
    QFETCH(QSize, size);
    QFETCH(bool, minimiseBox);
    QFETCH(bool, centredOnce);

    ProgramFixture p;
    WriteBytes(p.path("tags.bak"), "");
    p.writeIni("", p.path("tags.bak"));
    p.start();
    const std::map<QString, QWidget*> windows = {
        {"main", p.main.get()},           {"config", p.configWindow.get()},
        {"search", p.searchWindow.get()}, {"sort", p.sortWindow.get()},
        {"dedupe", p.dedupeWindow.get()}, {"export", p.dumpWindow.get()},
        {"about", p.aboutWindow.get()},
    };
    QWidget* w = windows.at(window);

    QCOMPARE(w->size(), size);
    QCOMPARE(w->minimumSize(), size);
    QCOMPARE(w->maximumSize(), size);
    const Qt::WindowFlags flags = w->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(flags.testFlag(Qt::WindowMinimizeButtonHint), minimiseBox);
    QCOMPARE(w->windowIcon().pixmap(32, 32).toImage(),
             quip::ProgramIcon().pixmap(32, 32).toImage());

    // The main window was shown as the program starts; the others now.
    w->show();
    QCOMPARE(w->pos(), Centred(w));
    w->hide();
    w->move(Centred(w) + QPoint(7, 5));
    w->show();
    QCOMPARE(w->pos(), centredOnce ? Centred(w) + QPoint(7, 5) : Centred(w));
    w->hide();
}

QTEST_MAIN(WindowFramesTest)
#include "window_frames_test.moc"
