// The Edit button: the current tagline file goes to the external editor.

#include "app/Main.h"
#include "export/QtLauncher.h"
#include "export/editor.h"

namespace quip {

void TMain_Frm::Edit_BtnClick() {
    QtLauncher launcher;
    EditTagFile(*this, launcher);
}

}  // namespace quip
