// SPDX-License-Identifier: GPL-3.0-or-later
// De-dupes the default tagline file of a program folder through the real
// windows, offscreen: the De-Dupe button with its progress windows, the box
// answered. Prints the box's text and the results window's line count, and on
// standard error the time from the click to the end of the run.
//
//   dedupe_driver PROGRAMDIR

#include <QApplication>
#include <QToolButton>

#include <chrono>
#include <cstdio>

#include "answering_dialogs.h"
#include "windows/dedupe_window.h"
#include "windows/main_window.h"
#include "windows/sort_window.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PROGRAMDIR\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    AnsweringDialogs dialogs;
    quip::TMain_Frm main(dialogs, {}, argv[1]);
    main.show();
    quip::TSort_Frm sort;
    quip::TDeDupe_Frm dedupe;
    quip::ToolWindows windows;
    windows.sort = &sort;
    windows.dedupe = &dedupe;
    main.setToolWindows(windows);

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    main.findChild<QToolButton*>("Dupe_Btn")->click();
    const std::chrono::duration<double, std::milli> took = Clock::now() - start;

    for (const QString& text : dialogs.texts) {
        std::printf("%s\n", text.toLocal8Bit().constData());
    }
    std::printf("%d lines in the results window\n", main.resultLineCount());
    std::fprintf(stderr, "de-dupe %.1f ms\n", took.count());
    return dialogs.errorShown ? 1 : 0;
}
