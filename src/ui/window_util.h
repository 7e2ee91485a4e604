#pragma once

#include <cstdint>

class QProgressBar;
class QWidget;

namespace quip {

// Puts a window in the middle of the screen.
void CentreOnScreen(QWidget* window);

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
