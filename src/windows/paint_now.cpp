// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/paint_now.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>
#include <QWidget>
#include <QWindow>

namespace quip {
namespace {

// Long enough for a window manager to map a window; a window that is never
// shown (minimised, on no screen) costs no more than this.
int g_longestWaitMs = 2000;

}  // namespace

void PaintNow(QWidget* window) {
    if (!window->isVisible()) {
        return;
    }
    // Over the window that was active: a window manager that keeps a window
    // it did not give the focus under the active one would hide it there.
    // Platforms without a screen have no stacking to ask for.
    const QString platform = QGuiApplication::platformName();
    if (platform != "offscreen" && platform != "minimal") {
        window->raise();
    }
    QWindow* handle = window->windowHandle();
    QElapsedTimer waited;
    waited.start();
    // Input waits for the operation's own event passes.
    while (handle != nullptr && !handle->isExposed() && waited.elapsed() < g_longestWaitMs) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QThread::msleep(1);
    }
    window->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

int SetLongestPaintWait(int milliseconds) {
    const int before = g_longestWaitMs;
    g_longestWaitMs = milliseconds;
    return before;
}

}  // namespace quip
