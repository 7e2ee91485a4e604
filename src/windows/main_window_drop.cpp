// SPDX-License-Identifier: GPL-3.0-or-later
// A file dropped on the results window: it becomes the current tagline file,
// as choosing it in the Open dialog makes it.

#include "core/paths.h"
#include "ui_main_window.h"
#include "windows/main_window.h"
#include "windows/results_window.h"
#include "windows/text.h"

namespace quip {

void TMain_Frm::createDropTarget() {
    connect(m_ui->Scr, &ResultsWindow::fileDropped, this, [this](const QString& path) {
        // Not in the middle of an operation, which works on the file it began with.
        runGuarded([this, path] { OpenDroppedFile(path); });
    });
}

void TMain_Frm::OpenDroppedFile(const QString& path) {
    OpenDialogSelectionChange(path);
    m_openDialogFileName = AbsolutePath(LocalBytes(path));
    m_useDefaultTagFile = false;
}

}  // namespace quip
