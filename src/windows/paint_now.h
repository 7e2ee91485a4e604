// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

namespace quip {

// Puts a shown window on screen as it now stands, before work that lets no
// window events run: waits, a short while at most, until the window system
// shows the window, then draws it and hands the drawing over. A window the
// window system has just been asked to show is not drawn until it says so.
void PaintNow(QWidget* window);

// A seam for tests on a busy machine, whose window manager may take longer to
// show a window than the program waits: the longest wait in milliseconds
// (2000 unless set); gives the one before. The program never sets it.
int SetLongestPaintWait(int milliseconds);

}  // namespace quip
