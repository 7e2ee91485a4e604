// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/font_fit.h"
#include "windows/program_look.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quip {
namespace {

constexpr int kDesignPixels = 11;
constexpr double kQtDefaultPoints = 9.0;

double AverageCharWidth(const QFont& font) {
    // As dialog units are taken: the mean advance of the 52 Latin letters.
    static const QString letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    return QFontMetricsF(font).horizontalAdvance(letters) / static_cast<double>(letters.size());
}

// The widgets of a window placed by their own geometry (not by a layout, not
// windows of their own), each with the ones it holds.
std::vector<QWidget*> PlacedChildren(const QWidget* parent) {
    std::vector<QWidget*> children;
    const QLayout* layout = parent->layout();
    for (QObject* object : parent->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (child == nullptr || child->isWindow() ||
            (layout != nullptr && layout->indexOf(child) >= 0)) {
            continue;
        }
        children.push_back(child);
    }
    return children;
}

// The kinds of widget whose own placed children are laid out with them.
bool HoldsPlacedChildren(const QWidget* widget) {
    return qobject_cast<const QGroupBox*>(widget) != nullptr ||
           (widget->metaObject() == &QWidget::staticMetaObject ||
            widget->metaObject() == &QFrame::staticMetaObject);
}

int Scaled(int at, double scale) {
    return static_cast<int>(std::lround(at * scale));
}

// An edge-true scaling: neighbours that touched still touch.
QRect ScaledRect(const QRect& rect, QSizeF scale) {
    const int left = Scaled(rect.x(), scale.width());
    const int top = Scaled(rect.y(), scale.height());
    return {left, top, Scaled(rect.x() + rect.width(), scale.width()) - left,
            Scaled(rect.y() + rect.height(), scale.height()) - top};
}

// A font of a control's own, set in pixels or points for the design font,
// grows as the window's does.
void ScaleOwnFont(QWidget* widget, double scale) {
    if (!widget->testAttribute(Qt::WA_SetFont) ||
        (widget->font().resolveMask() & QFont::SizeResolved) == 0) {
        return;
    }
    QFont font = widget->font();
    if (font.pixelSize() > 0) {
        font.setPixelSize(Scaled(font.pixelSize(), scale));
    } else {
        font.setPointSizeF(font.pointSizeF() * scale);
    }
    widget->setFont(font);
}

void ScaleChildren(QWidget* parent, QSizeF scale) {
    for (QWidget* child : PlacedChildren(parent)) {
        ScaleOwnFont(child, scale.height());
        if (HoldsPlacedChildren(child)) {
            ScaleChildren(child, scale);
        }
        child->setGeometry(ScaledRect(child->geometry(), scale));
    }
}

QString Shown(const QString& text) {
    // The mnemonic's "&" is not drawn; "&&" draws one.
    QString shown = text;
    shown.replace("&&", QChar(0x1));
    shown.remove('&');
    shown.replace(QChar(0x1), "&");
    return shown;
}

// The width a control needs for its whole text in its font and style, or 0
// for one without text. Only the text's own room counts (not a style's wish
// for a wider button): a text in the room it is drawn in is whole.
int NeededWidth(const QWidget* widget) {
    const QFontMetrics metrics = widget->fontMetrics();
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        if (label->text().isEmpty() || label->wordWrap() || label->textFormat() == Qt::RichText) {
            return 0;
        }
        const QMargins margins = label->contentsMargins();
        return metrics.horizontalAdvance(Shown(label->text())) + 2 * label->margin() +
               std::max(label->indent(), 0) + margins.left() + margins.right();
    }
    const QStyle* style = widget->style();
    const auto* box = qobject_cast<const QAbstractButton*>(widget);
    if (box != nullptr && (qobject_cast<const QCheckBox*>(widget) != nullptr ||
                           qobject_cast<const QRadioButton*>(widget) != nullptr)) {
        if (box->text().isEmpty()) {
            return 0;
        }
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        const bool check = qobject_cast<const QCheckBox*>(widget) != nullptr;
        const QRect room = style->subElementRect(
            check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &option, box);
        return widget->width() - room.width() + metrics.horizontalAdvance(Shown(box->text()));
    }
    if (const auto* button = qobject_cast<const QPushButton*>(widget)) {
        if (button->text().isEmpty()) {
            return 0;
        }
        // The text and the icon beside it, inside the button's frame.
        QStyleOptionButton option;
        option.initFrom(button);
        int across = metrics.horizontalAdvance(Shown(button->text()));
        if (!button->icon().isNull()) {
            across += button->iconSize().width() + 4;
        }
        const QRect room = style->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        return widget->width() - room.width() + across + 4;
    }
    if (const auto* group = qobject_cast<const QGroupBox*>(widget)) {
        return group->title().isEmpty()
                   ? 0
                   : metrics.horizontalAdvance(Shown(group->title())) + 2 * metrics.height();
    }
    return 0;
}

struct Placed {
    QWidget* widget;
    QRect from;  // before it grew or moved
    QRect to;
};

bool Across(const QRect& a, const QRect& b) {  // side by side: their rows meet
    return a.top() <= b.bottom() && b.top() <= a.bottom();
}
bool Down(const QRect& a, const QRect& b) {  // one over the other: their columns meet
    return a.left() <= b.right() && b.left() <= a.right();
}

// Fits the texts among one parent's placed children; returns how much further
// right and down they now reach than before.
QSize FitChildren(QWidget* parent) {
    std::vector<Placed> placed;
    for (QWidget* child : PlacedChildren(parent)) {
        Placed p{child, child->geometry(), child->geometry()};
        QSize grown = p.to.size();
        if (HoldsPlacedChildren(child)) {
            grown += FitChildren(child);
        }
        grown.setWidth(std::max(grown.width(), NeededWidth(child)));
        p.to.setSize(grown);
        placed.push_back(p);
    }
    // What lay beside a control that grew (or moved) moves on by as much;
    // what lay under it moves down.
    auto byLeft = placed;
    std::sort(byLeft.begin(), byLeft.end(),
              [](const Placed& a, const Placed& b) { return a.from.x() < b.from.x(); });
    for (std::size_t i = 0; i < byLeft.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            const Placed& a = byLeft[j];
            if (a.from.x() + a.from.width() <= byLeft[i].from.x() &&
                Across(a.from, byLeft[i].from)) {
                const int shift = (a.to.x() + a.to.width()) - (a.from.x() + a.from.width());
                byLeft[i].to.moveLeft(std::max(byLeft[i].to.x(), byLeft[i].from.x() + shift));
            }
        }
    }
    std::sort(byLeft.begin(), byLeft.end(),
              [](const Placed& a, const Placed& b) { return a.from.y() < b.from.y(); });
    for (std::size_t i = 0; i < byLeft.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            const Placed& a = byLeft[j];
            if (a.from.y() + a.from.height() <= byLeft[i].from.y() &&
                Down(a.from, byLeft[i].from)) {
                const int shift = (a.to.y() + a.to.height()) - (a.from.y() + a.from.height());
                byLeft[i].to.moveTop(std::max(byLeft[i].to.y(), byLeft[i].from.y() + shift));
            }
        }
    }
    int rightFrom = 0;
    int rightTo = 0;
    int bottomFrom = 0;
    int bottomTo = 0;
    for (const Placed& p : byLeft) {
        if (p.to != p.from) {
            p.widget->setGeometry(p.to);
        }
        rightFrom = std::max(rightFrom, p.from.x() + p.from.width());
        rightTo = std::max(rightTo, p.to.x() + p.to.width());
        bottomFrom = std::max(bottomFrom, p.from.y() + p.from.height());
        bottomTo = std::max(bottomTo, p.to.y() + p.to.height());
    }
    return {std::max(0, rightTo - rightFrom), std::max(0, bottomTo - bottomFrom)};
}

void Resize(QWidget* window, QSize size) {
    if (window->minimumSize() == window->maximumSize() && window->minimumSize() != QSize(0, 0)) {
        window->setFixedSize(size);
    } else {
        window->resize(size);
    }
}

}  // namespace

QFont DesignFont() {
    QFont font;
    font.setFamilies(FacesFor("MS Sans Serif"));
    font.setPixelSize(kDesignPixels);
    return font;
}

QFont ProgramFont(const QFont& desktop) {
    QFont font = DesignFont();
    if (desktop.pointSizeF() > kQtDefaultPoints) {
        font.setPointSizeF(desktop.pointSizeF());
    }
    return font;
}

QSizeF FontScale(const QFont& font) {
    const QFont design = DesignFont();
    return {std::max(1.0, AverageCharWidth(font) / AverageCharWidth(design)),
            std::max(1.0, QFontMetricsF(font).height() / QFontMetricsF(design).height())};
}

void ScaleToFont(QWidget* window) {
    const QSizeF scale = FontScale(window->font());
    if (scale != QSizeF(1, 1)) {
        ScaleChildren(window, scale);
        Resize(window, ScaledRect(QRect(QPoint(), window->size()), scale).size());
    }
    FitTexts(window);
}

void FitTexts(QWidget* window) {
    QSize size = window->size() + FitChildren(window);
    // A control placed past the edge (a value that grew) keeps the margin the
    // window's first control has.
    int margin = window->width();
    QPoint reach;
    for (const QWidget* child : PlacedChildren(window)) {
        margin = std::min({margin, child->x(), child->y()});
        reach = QPoint(std::max(reach.x(), child->x() + child->width()),
                       std::max(reach.y(), child->y() + child->height()));
    }
    if (reach.x() > size.width()) {
        size.setWidth(reach.x() + std::max(margin, 0));
    }
    if (size != window->size()) {
        Resize(window, size);
    }
}

}  // namespace quip
