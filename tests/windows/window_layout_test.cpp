// SPDX-License-Identifier: GPL-3.0-or-later
// Every window in larger fonts and in each style at hand: every text whole
// in the room it is drawn in, no two controls over each other, each control
// inside its window; the windows larger by the font, never smaller.

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QTest>

#include "program_fixture.h"
#include "windows/font_fit.h"

namespace {

// Takes its own copy, because remove() edits in place. The ampersand marks a shortcut letter and
// isn't drawn, so "&Open" is measured as "Open".
QString Shown(QString text) {
    return text.remove('&');
}

// The room a control draws its text in, and the text's width; an empty
// room for a control without text.
std::pair<int, int> TextAndRoom(const QWidget* w) {
    const QFontMetrics m = w->fontMetrics();
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        if (label->text().isEmpty()) {
            return {0, 0};
        }
        // The margin lies on both sides of the text: a contents width of 100 with a margin of 2
        // leaves 96.
        return {m.horizontalAdvance(Shown(label->text())),
                label->contentsRect().width() - 2 * label->margin()};
    }
    if (const auto* check = qobject_cast<const QCheckBox*>(w)) {
        QStyleOptionButton o;
        o.initFrom(check);
        o.text = check->text();
        // The style is asked for the contents rectangle because the indicator and its spacing take
        // a share of the width that differs between styles.
        return {m.horizontalAdvance(Shown(check->text())),
                w->style()->subElementRect(QStyle::SE_CheckBoxContents, &o, w).width()};
    }
    if (const auto* button = qobject_cast<const QPushButton*>(w)) {
        QStyleOptionButton o;
        o.initFrom(button);
        // An icon shares the contents rectangle with the text, so its width and a gap of 4 count
        // as text: a 16 pixel icon adds 20.
        const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
        return {m.horizontalAdvance(Shown(button->text())) + icon,
                w->style()->subElementRect(QStyle::SE_PushButtonContents, &o, w).width()};
    }
    if (const auto* group = qobject_cast<const QGroupBox*>(w)) {
        return {m.horizontalAdvance(Shown(group->title())), group->width()};
    }
    // A line edit ends here. 0 fits in 0, so it passes the text check but still faces the bounds
    // and overlap checks.
    return {0, 0};
}

// Where a control's text is inked, for a label; the control, for any other.
QRect InkOf(const QWidget* w) {
    const auto* label = qobject_cast<const QLabel*>(w);
    if (label == nullptr) {
        return w->rect();
    }
    const QFontMetrics m = w->fontMetrics();
    const QString text = Shown(label->text());
    const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(),
                                                      -label->margin(), -label->margin());
    const QRect line = w->style()->itemTextRect(m, room, label->alignment(), true, text);
    // tightBoundingRect() is relative to the baseline, so its top is usually negative. With the
    // line's top at 5 and an ascent of 12 the baseline is at 17, and ink starting at -9 lands at
    // 8.
    return m.tightBoundingRect(text).translated(line.left(), line.top() + m.ascent());
}

bool Checked(const QWidget* w) {
    return qobject_cast<const QLabel*>(w) || qobject_cast<const QCheckBox*>(w) ||
           qobject_cast<const QPushButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QGroupBox*>(w);
}

}  // namespace

class WindowLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void everyTextWhole_data();
    void everyTextWhole();
};

void WindowLayoutTest::everyTextWhole_data() {
    QTest::addColumn<QString>("style");
    QTest::addColumn<int>("points");
    QStringList styles = {"Fusion", "Windows"};
    // This style comes from a plugin that may not be installed; without it the table has 10 rows,
    // with it 15.
    if (QStyleFactory::keys().contains("Adwaita-Dark", Qt::CaseInsensitive)) {
        styles << "Adwaita-Dark";
    }
    for (const QString& style : styles) {
        // 0 points leaves the fixture's font alone and also skips the growth check at the end of
        // the test.
        QTest::addRow("%s, the design font", qPrintable(style)) << style << 0;
        for (const int points : {9, 10, 12, 14}) {
            QTest::addRow("%s, %d pt", qPrintable(style), points) << style << points;
        }
    }
}

void WindowLayoutTest::everyTextWhole() {
    QFETCH(QString, style);
    QFETCH(int, points);
    QApplication::setStyle(QStyleFactory::create(style));
    ProgramFixture p;
    WriteBytes(p.path("tags.bak"), "");
    p.writeIni("", p.path("tags.bak"));
    if (points != 0) {
        p.font.setPointSize(points);
    }
    p.start();
    const struct {
        const char* name;
        QWidget* window;
        QSize designed;
    } windows[] = {
        {"main", p.main.get(), {529, 348}},           {"config", p.configWindow.get(), {281, 332}},
        {"search", p.searchWindow.get(), {282, 124}}, {"sort", p.sortWindow.get(), {214, 100}},
        {"dedupe", p.dedupeWindow.get(), {273, 111}}, {"export", p.dumpWindow.get(), {226, 213}},
        {"about", p.aboutWindow.get(), {394, 249}},
    };
    for (const auto& [name, window, designed] : windows) {
        window->show();
        const QRect inside(QPoint(), window->size());
        std::vector<std::pair<const QWidget*, QRect>> placed;
        for (const QWidget* w : window->findChildren<QWidget*>()) {
            // findChildren() searches the whole tree, so it also returns hidden controls and those
            // in a separate window parented to this one; neither belongs to this layout.
            if (!w->isVisible() || w->window() != window || !Checked(w)) {
                continue;
            }
            const QString what = QString("%1: %2").arg(name, w->objectName());
            const auto [text, room] = TextAndRoom(w);
            // QVERIFY2 returns from the test function on failure, so the first bad control ends
            // the row and later windows go unchecked.
            QVERIFY2(text <= room,
                     qPrintable(QString("%1 text %2 in %3").arg(what).arg(text).arg(room)));
            // Controls may be nested several levels deep, so positions are mapped to the window
            // before they are compared.
            const QRect at(w->mapTo(window, QPoint()), w->size());
            QVERIFY2(inside.contains(at), qPrintable(what));
            // Bounds are checked on the whole control but overlap on the ink, so a label's blank
            // area may lie under a neighbour.
            const QRect ink = InkOf(w).translated(at.topLeft());
            for (const auto& [other, otherAt] : placed) {
                // A group box rightly covers the controls inside it, so ancestor and descendant
                // are not compared.
                if (!w->isAncestorOf(other) && !other->isAncestorOf(w)) {
                    QVERIFY2(!ink.intersects(otherAt),
                             qPrintable(what + " over " + other->objectName()));
                }
            }
            placed.emplace_back(w, ink);
        }
        if (points != 0) {
            // Both sides must grow strictly: at any set point size the main window needs at least
            // 530 by 349.
            QVERIFY2(window->width() > designed.width() && window->height() > designed.height(),
                     name);
        }
        window->hide();
    }
}

QTEST_MAIN(WindowLayoutTest)
#include "window_layout_test.moc"
