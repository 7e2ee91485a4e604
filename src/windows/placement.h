// SPDX-License-Identifier: GPL-3.0-or-later
// Where a window stands and what it stands over: the middle of the screen,
// an offset from it, its owner; and the window a box stands over.
#pragma once

#include <QPoint>

class QWidget;

namespace quip {

// Has a window placed in the middle of the screen when the program shows it,
// each time or only the first time (once), and kept over the owner SetOwner
// gives it. The owner of SetOwner and the offset of PlaceOffCentre count only
// for a window this was called for (SetUpWindow calls it for every window).
void PlaceWhenShown(QWidget* window, bool once);

// A window that works for another (its owner): the window manager keeps it
// above its owner while both are up (it is transient for the owner). A
// window that the owner waits for (modal) also takes the owner's input while
// it is up: a click on the owner gives the focus back to it, and the owner
// keeps its look.
void SetOwner(QWidget* window, QWidget* owner, bool modal);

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

}  // namespace quip
