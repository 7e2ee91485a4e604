// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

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

}  // namespace quip
