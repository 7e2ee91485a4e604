// The Edit button: the current tagline file goes to the external editor.

#include "app/main_window.h"
#include "editor/editor.h"
#include "editor/qt_launcher.h"

namespace quip {

void TMain_Frm::Edit_BtnClick() {
    QtLauncher launcher;
    EditTagFile(*this, *this, launcher);
}

}  // namespace quip
