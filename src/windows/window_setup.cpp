// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/window_setup.h"

#include <QAccessible>
#include <QDialog>
#include <QWidget>

#include "windows/accessibility.h"
#include "windows/font_fit.h"
#include "windows/placement.h"
#include "windows/program_look.h"

namespace quip {

// Gives a window its scaled size, flags, icon and placement, and has to run before the window is
// shown, because setWindowFlags hides a visible one.
void SetUpWindow(QWidget* window, const WindowLook& look) {
    // The initialiser of a static runs once, so later windows do not install the factory again.
    static const bool readerRoles = [] {
        QAccessible::installFactory(ReaderRoles);
        return true;
    }();
    (void)readerRoles;
    ScaleToFont(window);
    // Taken after scaling, so that the size fixed below includes any growth.
    const QSize laidOut = window->size();
    auto* dialog = qobject_cast<QDialog*>(window);
    Qt::WindowFlags flags = dialog != nullptr ? Qt::Dialog : Qt::Window;
    flags |= Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;
    if (look.minimiseBox) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint;
    }
    window->setWindowFlags(flags);
    window->setFixedSize(laidOut);
    if (dialog != nullptr) {
        dialog->setModal(false);
    }
    window->setWindowIcon(ProgramIcon());
    PlaceWhenShown(window, look.centredOnce);
}

}  // namespace quip
