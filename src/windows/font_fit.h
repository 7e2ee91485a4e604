// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QSizeF>

class QWidget;

namespace quip {

// The font every window's sizes and places were drawn for: 8-point MS Sans
// Serif, 11 pixels high (or the nearest sans face at that height).
QFont DesignFont();

// The program's font: the design font, at the size the desktop asks for when
// that is larger than Qt's own 9-point default (a font the user chose).
QFont ProgramFont(const QFont& desktop);

// How much larger the given font is than the design font, across (by its
// average character width) and down (by its height); never below 1.
QSizeF FontScale(const QFont& font);

// Scales a window laid out in pixels for the design font to its own font,
// as dialogs are scaled by their dialog units: every place and size across by
// the average character width, down by the height. At the design font
// nothing moves. Then FitTexts.
void ScaleToFont(QWidget* window);

// Makes every text of the window whole in the current font and style: a
// label, check box, button or group box too small for its text grows to it,
// what lies beside it moves on, and the boxes that hold them (the window too)
// grow with them. Texts that fit are left as they are.
void FitTexts(QWidget* window);

}  // namespace quip
