#include "ui/window_util.h"

#include <QGuiApplication>
#include <QProgressBar>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace quip {

void CentreOnScreen(QWidget* window) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        window->move(screen->availableGeometry().center() - window->rect().center());
    }
}

PercentGauge::PercentGauge(QProgressBar* bar) : m_bar(bar) {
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
