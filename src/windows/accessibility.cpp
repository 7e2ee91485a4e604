// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/accessibility.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "windows/input_refusal.h"

namespace quip {
namespace {

// A button as a screen reader sees it: unavailable while its window refuses
// input, though it looks as it always does, and pressed by the reader only
// when it is available.
class ButtonForReaders : public QAccessibleWidget {
public:
    explicit ButtonForReaders(QAbstractButton* button)
        : QAccessibleWidget(button, QAccessible::Button) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (RefusesInput(widget()->window())) {
            state.disabled = true;
            state.focusable = false;
        }
        return state;
    }

    QString text(QAccessible::Text t) const override {
        QString text = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && text.isEmpty()) {
            text = static_cast<QAbstractButton*>(widget())->text().remove('&');
        }
        return text;
    }

    QStringList actionNames() const override {
        return state().disabled ? QStringList() : QStringList{pressAction()};
    }
    void doAction(const QString& name) override {
        if (name == pressAction() && !state().disabled) {
            static_cast<QAbstractButton*>(widget())->animateClick();
        }
    }
};

}  // namespace

QAccessibleInterface* ReaderRoles(const QString& className, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr) {
        return nullptr;
    }
    if (className == "QToolButton") {
        return new ButtonForReaders(static_cast<QAbstractButton*>(widget));
    }
    if (className == "QWidget" && widget->isWindow()) {
        return new QAccessibleWidget(widget, QAccessible::Window);
    }
    return nullptr;
}

}  // namespace quip
