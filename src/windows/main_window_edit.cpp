// SPDX-License-Identifier: GPL-3.0-or-later
// The Edit button: the current tagline file goes to the external editor.

#include "ops/editor.h"
#include "windows/main_window.h"
#include "windows/qt_launcher.h"

namespace quip {

void TMain_Frm::Edit_BtnClick() {
    QtLauncher launcher;
    EditTagFile(*this, *this, launcher);
}

}  // namespace quip
