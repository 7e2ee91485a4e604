// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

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

}  // namespace quip
