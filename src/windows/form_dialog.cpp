// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/form_dialog.h"

#include <QShowEvent>

namespace quip {

// Refills a dialog on the program's own shows, so entries survive a restore.
void FormDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        FormShow();
    }
}

}  // namespace quip
