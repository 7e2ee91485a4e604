// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

#include <QPoint>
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
    // Centred on the screen only the first time it is shown; else each time.
    bool centredOnce = false;
};

// The set-up every window of the program shares, called once its .ui is set
// up: a fixed size, the one the .ui gives it for the design font, scaled to
// the window's font and grown where a text would be cut (ScaleToFont); modeless; its title-bar
// buttons; the program's icon; and its place in the middle of the screen,
// its frame included, when it is shown.
void SetUpWindow(QWidget* window, const WindowLook& look);

// A window that works for another (its owner): the window manager keeps it
// above its owner while both are up (it is transient for the owner). A
// window that the owner waits for (modal) also takes the owner's input while
// it is up: a click on the owner gives the focus back to it, and the owner
// keeps its look.
void SetOwner(QWidget* window, QWidget* owner, bool modal);

// A window that takes no input (mouse, keyboard, wheel, drops) while it keeps
// its look and goes on painting, or that takes input again.
void RefuseInput(QWidget* window, bool refuse);
bool RefusesInput(const QWidget* window);

// A window placed that far from the middle of the screen (a second copy of
// the program, whose main window would hide the first's).
void PlaceOffCentre(QWidget* window, QPoint offset);

// Puts a window, its frame included, in the middle of the screen. A window
// not yet framed by the window manager is placed with the frame the
// program's other windows have.
void CentreOnScreen(QWidget* window);

// The window a box that comes up now belongs to: the window the user works
// in (a tool window that is up, else the active one, else the main window),
// or none.
QWidget* WindowForBox();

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
