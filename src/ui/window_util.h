#pragma once

#include <cstdint>

#include <QStringList>

class QIcon;
class QProgressBar;
class QWidget;

namespace quip {

// How a window of the program looks and where it stands.
struct WindowLook {
    // The system menu and a minimise box beside the close box; else the
    // close box alone.
    bool minimiseBox = false;
    // The program's icon in the title bar.
    bool programIcon = false;
    // Centred on the screen only the first time it is shown; else each time.
    bool centredOnce = false;
};

// The set-up every window of the program shares, called once its .ui is set
// up: a fixed size, the one the .ui gives it; modeless; its title-bar
// buttons and icon; and its place in the middle of the screen when it is
// shown.
void SetUpWindow(QWidget* window, const WindowLook& look);

// The program's icon: a keyboard with its cable.
QIcon ProgramIcon();

// The faces for a text laid out in the given one: that face, then the
// nearest narrow sans-serif faces, which keep the text inside its control
// where that face is missing.
QStringList FacesFor(const QString& face);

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
