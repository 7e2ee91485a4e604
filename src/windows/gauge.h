// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include <QColor>
#include <QObject>

class QProgressBar;

namespace quip {

// Draws a bar as a two-tone gauge: a single black border, the done part in
// the fill colour on the background colour, the percentage centred in bold,
// in the background colour where it stands over the fill and in the fill
// colour elsewhere, so that it reads at every value whatever the palette.
class TwoToneGauge : public QObject {
public:
    // Navy on white, as the progress windows show it.
    static constexpr QColor kFill{0x00, 0x00, 0x80};
    static constexpr QColor kBackground{0xFF, 0xFF, 0xFF};

    // Draws bar from now on; owned by it.
    static void DrawAsTwoTone(QProgressBar* bar);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TwoToneGauge(QProgressBar* bar);
    void paint(QProgressBar* bar) const;
};

// A bar that shows the whole percentage done ("0%" while its maximum is 0),
// never Qt's busy animation. Operations step it once a line, so it redraws
// only when the percentage it shows changes.
class PercentGauge {
public:
    explicit PercentGauge(QProgressBar* bar);

    void setMaximum(std::int32_t maximum);
    void reset();  // progress 0
    void step();   // one more, up to the maximum
    std::int32_t progress() const { return m_progress; }

private:
    void show();

    QProgressBar* m_bar;
    std::int32_t m_maximum = 0;
    std::int32_t m_progress = 0;
    std::int32_t m_nextPercentAt = 0;  // the progress at which the shown percentage changes
    int m_shownPercent = -1;
};

}  // namespace quip
