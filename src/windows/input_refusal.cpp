// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/input_refusal.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace quip {
namespace {

// Swallows the input a window's on-screen window is given, before any of its
// widgets sees it.
class InputRefusal : public QObject {
public:
    // RefusalOf finds the filter again by this object name, so the name must stay unique among the
    // window's direct children.
    static constexpr const char* kName = "quip_input_refusal";

    // The window is the parent, which ends the filter's life with its own and makes it a direct
    // child that RefusalOf can find.
    explicit InputRefusal(QWidget* window) : QObject(window) { setObjectName(kName); }

    // The filter leaves the old handle before it takes the new one, so at most one on-screen
    // window is filtered, even if the widget's handle has changed between calls.
    void refuse(QWindow* handle, bool on) {
        if (m_handle != nullptr) {
            m_handle->removeEventFilter(this);
        }
        m_handle = on ? handle : nullptr;
        if (m_handle != nullptr) {
            m_handle->installEventFilter(this);
        }
    }
    bool refusing() const { return m_handle != nullptr; }

    // True ends the event here. What is not listed, such as painting, resizing, closing and mouse
    // moves, goes on to the window.
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::Wheel:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::ContextMenu:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
            case QEvent::TabletPress:
            case QEvent::TabletRelease:
            case QEvent::DragEnter:
            case QEvent::DragMove:
            case QEvent::Drop:
                return true;
            default:
                return false;
        }
    }

private:
    // Becomes null by itself when the on-screen window is destroyed; refusing() is then false.
    QPointer<QWindow> m_handle;
};

InputRefusal* RefusalOf(const QWidget* window) {
    return static_cast<InputRefusal*>(
        window->findChild<QObject*>(InputRefusal::kName, Qt::FindDirectChildrenOnly));
}

// Tells screen readers that a window's buttons became unavailable or
// available again.
void TellReaders(QWidget* window) {
    // The event names the state that flipped, not its new value, so the same one serves both
    // directions.
    QAccessible::State changed;
    changed.disabled = true;
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        QAccessibleStateChangeEvent event(button, changed);
        QAccessible::updateAccessibility(&event);
    }
}

}  // namespace

void RefuseInput(QWidget* window, bool refuse) {
    InputRefusal* refusal = RefusalOf(window);
    if (refusal == nullptr) {
        if (!refuse) {
            return;
        }
        refusal = new InputRefusal(window);
    }
    // Without a handle refuse() would store null and refuse nothing; winId() makes Qt create it.
    if (refuse && window->windowHandle() == nullptr) {
        window->winId();  // the on-screen window that input comes to
    }
    // Readers are told only of a real change: a second refusal in a row goes from true to true and
    // announces nothing.
    const bool was = refusal->refusing();
    refusal->refuse(window->windowHandle(), refuse);
    if (was != refusal->refusing()) {
        TellReaders(window);
    }
}

bool RefusesInput(const QWidget* window) {
    const InputRefusal* refusal = RefusalOf(window);
    return refusal != nullptr && refusal->refusing();
}

}  // namespace quip
