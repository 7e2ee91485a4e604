// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/window_util.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QMargins>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

#include "windows/font_fit.h"
#include "windows/gauge.h"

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

// Swallows the input a window's on-screen window is given, before any of its
// widgets sees it.
class InputRefusal : public QObject {
public:
    static constexpr const char* kName = "quip_input_refusal";

    explicit InputRefusal(QWidget* window) : QObject(window) { setObjectName(kName); }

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
    QPointer<QWindow> m_handle;
};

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

// The roles the program's own kinds of window have for screen readers: a
// plain top-level widget is a window (Qt would call it a client area), a
// toolbar button a button that knows when its window refuses input.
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

// Tells screen readers that a window's buttons became unavailable or
// available again.
void TellReaders(QWidget* window) {
    QAccessible::State changed;
    changed.disabled = true;
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        QAccessibleStateChangeEvent event(button, changed);
        QAccessible::updateAccessibility(&event);
    }
}

InputRefusal* RefusalOf(const QWidget* window) {
    return static_cast<InputRefusal*>(
        window->findChild<QObject*>(InputRefusal::kName, Qt::FindDirectChildrenOnly));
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
    if (refuse && window->windowHandle() == nullptr) {
        window->winId();  // the on-screen window that input comes to
    }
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

void SetUpWindow(QWidget* window, const WindowLook& look) {
    static const bool readerRoles = [] {
        QAccessible::installFactory(ReaderRoles);
        return true;
    }();
    (void)readerRoles;
    ScaleToFont(window);
    const QSize laidOut = window->size();
    auto* dialog = qobject_cast<QDialog*>(window);
    Qt::WindowFlags flags = dialog != nullptr ? Qt::Dialog : Qt::Window;
    flags |= Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;
    if (look.minimiseBox) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint;
    }
    window->setWindowFlags(flags);
    window->setFixedSize(laidOut);
    if (dialog != nullptr) {
        dialog->setModal(false);
    }
    window->setWindowIcon(ProgramIcon());
    new Placement(window, look.centredOnce);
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

QIcon ProgramIcon() {
    return QIcon(":/icons/quipmill.svg");
}

QStringList FacesFor(const QString& face) {
    return {face, "Arial", "Liberation Sans", "Nimbus Sans", "Helvetica"};
}

PercentGauge::PercentGauge(QProgressBar* bar) : m_bar(bar) {
    TwoToneGauge::DrawAsTwoTone(m_bar);
    m_bar->setRange(0, 100);
    m_bar->setTextVisible(true);
    show();
}

void PercentGauge::setMaximum(std::int32_t maximum) {
    m_maximum = std::max<std::int32_t>(maximum, 0);
    m_progress = std::min(m_progress, m_maximum);
    show();
}

void PercentGauge::reset() {
    m_progress = 0;
    show();
}

void PercentGauge::step() {
    if (m_progress < m_maximum) {
        ++m_progress;
        if (m_progress >= m_nextPercentAt) {
            show();
        }
    }
}

void PercentGauge::show() {
    const int percent =
        m_maximum == 0 ? 0
                       : static_cast<int>(static_cast<std::int64_t>(m_progress) * 100 / m_maximum);
    // The least progress that shows the next percentage.
    m_nextPercentAt = m_maximum == 0
                          ? 0
                          : static_cast<std::int32_t>(
                                (static_cast<std::int64_t>(percent + 1) * m_maximum + 99) / 100);
    if (percent == m_shownPercent) {
        return;
    }
    m_shownPercent = percent;
    m_bar->setValue(percent);
    m_bar->setFormat(QString::number(percent) + "%");
}

}  // namespace quip
