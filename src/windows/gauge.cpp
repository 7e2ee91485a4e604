// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/gauge.h"

#include <QEvent>
#include <QFont>
#include <QPainter>
#include <QProgressBar>

#include <algorithm>

namespace quip {

TwoToneGauge::TwoToneGauge(QProgressBar* bar) : QObject(bar) {
    bar->installEventFilter(this);
}

void TwoToneGauge::DrawAsTwoTone(QProgressBar* bar) {
    new TwoToneGauge(bar);
    bar->update();
}

bool TwoToneGauge::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Paint) {
        return false;
    }
    paint(static_cast<QProgressBar*>(watched));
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
    painter.setClipRect(filled);
    painter.setPen(kBackground);
    painter.drawText(inner, Qt::AlignCenter, text);
    painter.setClipRect(empty);
    painter.setPen(kFill);
    painter.drawText(inner, Qt::AlignCenter, text);
}

}  // namespace quip
