/*
 * Fixes a window's size, flags and place on the screen, and drives a progress bar in whole
 * percentages. SetUpWindow leaves an event filter on the window, which does the centring later,
 * when a show event arrives. PercentGauge sends its changes through one private method, which also
 * works out when the next step has to redraw.
 */
#include "ui/window_util.h"

#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QProgressBar>
#include <QScreen>
#include <QWidget>

#include <algorithm>

#include "ui/gauge.h"

namespace quip {
namespace {

void CentreOnScreen(QWidget* window) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // The middle of the free area less the window's own middle gives its top-left corner: a
        // 400x300 window in a 1920x1040 area at 0,0 goes to 959-199, 519-149, which is 760,370.
        window->move(screen->availableGeometry().center() - window->rect().center());
    }
}

// Centres its window when the program shows it (not when the window manager
// shows it again after a minimise), each time or only the first time.
class Centring : public QObject {
public:
    Centring(QWidget* window, bool once) : QObject(window), m_window(window), m_once(once) {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_window && event->type() == QEvent::Show && !event->spontaneous()) {
            CentreOnScreen(m_window);
            if (m_once) {
                m_window->removeEventFilter(this);
            }
        }
        // The event is only watched, so the window still handles it itself.
        return false;
    }

private:
    QWidget* m_window;
    bool m_once;
};

}  // namespace

void SetUpWindow(QWidget* window, const WindowLook& look) {
    const QSize laidOut = window->size();
    auto* dialog = qobject_cast<QDialog*>(window);
    Qt::WindowFlags flags = dialog != nullptr ? Qt::Dialog : Qt::Window;
    flags |= Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;
    if (look.minimiseBox) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint;
    }
    // Qt hides a visible window when its flags change, so this belongs before the first show.
    window->setWindowFlags(flags);
    window->setFixedSize(laidOut);
    if (dialog != nullptr) {
        dialog->setModal(false);
    }
    if (look.programIcon) {
        window->setWindowIcon(ProgramIcon());
    }
    // The window is the filter's parent and deletes it; a second call would add a second filter.
    new Centring(window, look.centredOnce);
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
    // A lowered maximum pulls the progress down with it, so the percentage never passes 100.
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
    // Widened to 64 bits because progress * 100 leaves the 32-bit range above 21,474,836. With a
    // maximum of 250, progress 2 still gives 0 and the next redraw falls at (250 + 99) / 100 = 3,
    // the first to give 1.
    const int percent =
        m_maximum == 0 ? 0
                       : static_cast<int>(static_cast<std::int64_t>(m_progress) * 100 / m_maximum);
    // The least progress that shows the next percentage.
    m_nextPercentAt = m_maximum == 0
                          ? 0
                          : static_cast<std::int32_t>(
                                (static_cast<std::int64_t>(percent + 1) * m_maximum + 99) / 100);
    // Leaves only after the threshold is renewed, as a new maximum can move it while the
    // percentage stays the same. The initial -1 makes the constructor's call write 0%.
    if (percent == m_shownPercent) {
        return;
    }
    m_shownPercent = percent;
    m_bar->setValue(percent);
    m_bar->setFormat(QString::number(percent) + "%");
}

}  // namespace quip
