// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/gauge.h"

#include <QEvent>
#include <QFont>
#include <QPainter>
#include <QProgressBar>
#include <QString>

#include <algorithm>
#include <cstdint>

namespace quip {

// Paints a progress bar in two tones and drives it by whole percentages. TwoToneGauge is an event
// filter that takes over the bar's paint events. PercentGauge installs it, counts steps up to a
// maximum and writes to the bar only when the percentage changes.
TwoToneGauge::TwoToneGauge(QProgressBar* bar) : QObject(bar) {
    bar->installEventFilter(this);
}

void TwoToneGauge::DrawAsTwoTone(QProgressBar* bar) {
    // The bar becomes the filter's parent and deletes it, so no pointer is kept.
    new TwoToneGauge(bar);
    bar->update();
}

bool TwoToneGauge::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Paint) {
        return false;
    }
    paint(static_cast<QProgressBar*>(watched));
    // Ends the event here; otherwise the bar would paint its own look over this one.
    return true;
}

void TwoToneGauge::paint(QProgressBar* bar) const {
    QPainter painter(bar);
    const QRect outer = bar->rect();
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(outer.adjusted(0, 0, -1, -1));

    const QRect inner = outer.adjusted(1, 1, -1, -1);
    const qint64 span = static_cast<qint64>(bar->maximum()) - bar->minimum();
    const qint64 done = static_cast<qint64>(bar->value()) - bar->minimum();
    // In 64 bits, as the product can exceed an int. With a range of 0 to 200, value 50 and 98
    // pixels inside, 50 * 98 / 200 gives 24.
    const int doneWidth =
        span <= 0 ? 0 : static_cast<int>(std::clamp<qint64>(done, 0, span) * inner.width() / span);
    const QRect filled(inner.left(), inner.top(), doneWidth, inner.height());
    const QRect empty(inner.left() + doneWidth, inner.top(), inner.width() - doneWidth,
                      inner.height());
    painter.fillRect(filled, kFill);
    painter.fillRect(empty, kBackground);
    if (!bar->isTextVisible()) {
        return;
    }
    QFont bold = bar->font();
    bold.setBold(true);
    painter.setFont(bold);
    const QString text = bar->text();
    // The text is drawn twice in the same place, each time clipped to one part, so a letter across
    // the edge changes colour there.
    painter.setClipRect(filled);
    painter.setPen(kBackground);
    painter.drawText(inner, Qt::AlignCenter, text);
    painter.setClipRect(empty);
    painter.setPen(kFill);
    painter.drawText(inner, Qt::AlignCenter, text);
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
    // With progress 7 of 250 this is 700 / 250 = 2, and the next change is due at (3 * 250 + 99) /
    // 100 = 8 steps, rounded up.
    const int percent =
        m_maximum == 0 ? 0
                       : static_cast<int>(static_cast<std::int64_t>(m_progress) * 100 / m_maximum);
    // The least progress that shows the next percentage.
    m_nextPercentAt = m_maximum == 0
                          ? 0
                          : static_cast<std::int32_t>(
                                (static_cast<std::int64_t>(percent + 1) * m_maximum + 99) / 100);
    // The threshold is already renewed by now, since a new maximum can move it while the
    // percentage stays.
    if (percent == m_shownPercent) {
        return;
    }
    m_shownPercent = percent;
    m_bar->setValue(percent);
    m_bar->setFormat(QString::number(percent) + "%");
}

}  // namespace quip
