// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/placement.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "windows/font_fit.h"

namespace quip {
namespace {

// The frame the window manager put around a window of the program last; a
// window not yet framed is placed as if it had the same.
QMargins g_knownFrame;

QMargins FrameOf(const QWidget* window) {
    if (const QWindow* handle = window->windowHandle()) {
        const QMargins frame = handle->frameMargins();
        if (!frame.isNull()) {
            g_knownFrame = frame;
            return frame;
        }
    }
    return g_knownFrame;
}

// The modal window that holds the given one (a box holds every other window;
// a tool window, the window it is transient for), or none.
QWidget* HolderOf(const QWidget* window) {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || modal == window || !modal->isVisible() ||
        modal->windowHandle() == nullptr) {
        return nullptr;
    }
    if (modal->windowModality() == Qt::ApplicationModal) {
        return modal;
    }
    for (const QWindow* w = modal->windowHandle()->transientParent(); w != nullptr;
         w = w->transientParent()) {
        if (w == window->windowHandle()) {
            return modal;
        }
    }
    return nullptr;
}

// Where a window stands and what it stands over. It centres its window when
// the program shows it (not when the window manager shows it again after a
// minimise), each time or only the first time; once the window manager has
// framed it, a frame other than the one it was placed with places it anew.
// It makes the window transient for its owner, so that it stays above it,
// and hands the focus on to the modal window that holds it, if one does.
class Placement : public QObject {
public:
    static constexpr const char* kName = "quip_placement";

    Placement(QWidget* window, bool once) : QObject(window), m_window(window), m_once(once) {
        setObjectName(kName);
        window->installEventFilter(this);
    }

    void setOwner(QWidget* owner) { m_owner = owner; }
    void setOffset(QPoint offset) { m_offset = offset; }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_window && event->type() == QEvent::Show && !event->spontaneous()) {
            shown();
        } else if (watched == m_window && event->type() == QEvent::Hide && !event->spontaneous()) {
            handBackFocus();
        } else if (watched == m_window && event->type() == QEvent::WindowActivate) {
            // A window that a modal one holds takes no input: a click on it
            // (which the window manager answers by making it active) gives
            // the focus back to the window that holds it.
            if (QWidget* holder = HolderOf(m_window)) {
                holder->raise();
                holder->activateWindow();
            }
        } else if (watched == m_handle && event->type() == QEvent::Expose && m_checkFrame &&
                   m_handle->isExposed()) {
            m_checkFrame = false;
            if (FrameOf(m_window) != m_placedWith) {
                CentreOnScreen(m_window);
                m_window->move(m_window->pos() + m_offset);
            }
        }
        return false;
    }

private:
    // A window that goes while its owner stays gives the owner the focus,
    // unless a box is up: the window manager would give it to any window,
    // or to none.
    void handBackFocus() {
        if (m_owner == nullptr || !m_owner->isVisible() ||
            QApplication::activeModalWidget() != nullptr) {
            return;
        }
        m_owner->raise();
        m_owner->activateWindow();
    }

    void shown() {
        // Texts set since the set-up (a label sized to its text) stay whole.
        FitTexts(m_window);
        QWindow* handle = m_window->windowHandle();
        if (handle != nullptr && handle != m_handle) {
            m_handle = handle;
            handle->installEventFilter(this);
        }
        if (handle != nullptr && m_owner != nullptr && m_owner->windowHandle() != nullptr) {
            handle->setTransientParent(m_owner->windowHandle());
        }
        if (m_centre) {
            m_placedWith = FrameOf(m_window);
            CentreOnScreen(m_window);
            m_window->move(m_window->pos() + m_offset);
            m_checkFrame = true;
            m_centre = !m_once;
        }
    }

    QWidget* m_window;
    QPointer<QWidget> m_owner;
    QPointer<QWindow> m_handle;
    bool m_once;
    bool m_centre = true;       // centred at the next showing
    bool m_checkFrame = false;  // placed, and its frame not seen yet
    QMargins m_placedWith;
    QPoint m_offset;  // from the middle of the screen
};

}  // namespace

void PlaceWhenShown(QWidget* window, bool once) {
    new Placement(window, once);
}

void SetOwner(QWidget* window, QWidget* owner, bool modal) {
    if (auto* placement =
            window->findChild<QObject*>(Placement::kName, Qt::FindDirectChildrenOnly)) {
        static_cast<Placement*>(placement)->setOwner(owner);
    }
    window->setWindowModality(modal ? Qt::WindowModal : Qt::NonModal);
}

void PlaceOffCentre(QWidget* window, QPoint offset) {
    if (auto* placement =
            window->findChild<QObject*>(Placement::kName, Qt::FindDirectChildrenOnly)) {
        static_cast<Placement*>(placement)->setOffset(offset);
    }
}

void CentreOnScreen(QWidget* window) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    const QMargins frame = FrameOf(window);
    const QSize outer = window->size().grownBy(frame);
    const QRect area = screen->availableGeometry();
    const QPoint frameAt(area.x() + (area.width() - outer.width()) / 2,
                         area.y() + (area.height() - outer.height()) / 2);
    window->setGeometry(QRect(frameAt + QPoint(frame.left(), frame.top()), window->size()));
}

QWidget* WindowForBox() {
    if (QWidget* modal = QApplication::activeModalWidget();
        modal != nullptr && modal->isVisible()) {
        return modal;
    }
    if (QWidget* active = QApplication::activeWindow(); active != nullptr && active->isVisible()) {
        return active;
    }
    // The window that was active has just gone (a progress window, hidden
    // as its operation failed): the box belongs to the main window, the one
    // plain window of the program.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && top->windowType() == Qt::Window) {
            return top;
        }
    }
    return nullptr;
}

}  // namespace quip
