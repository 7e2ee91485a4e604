// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

namespace quip {

// A window that takes no input (mouse, keyboard, wheel, drops) while it keeps
// its look and goes on painting, or that takes input again.
void RefuseInput(QWidget* window, bool refuse);
bool RefusesInput(const QWidget* window);

}  // namespace quip
