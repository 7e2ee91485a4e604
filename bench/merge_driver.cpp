// SPDX-License-Identifier: GPL-3.0-or-later
// Merges files into the default tagline file of a program folder through the
// real Merge button, offscreen, the picker giving the files named. Prints the
// box's text, and the time of the merge on standard error.
//
//   merge_driver PROGRAMDIR FILE...

#include <QApplication>
#include <QToolButton>

#include <chrono>
#include <cstdio>

#include "answering_dialogs.h"
#include "windows/main_window.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s PROGRAMDIR FILE...\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    AnsweringDialogs dialogs;
    quip::TMain_Frm main(dialogs, {}, argv[1]);
    main.show();
    for (int i = 2; i < argc; ++i) {
        dialogs.picked << QString::fromLocal8Bit(argv[i]);
    }

    const auto start = std::chrono::steady_clock::now();
    main.findChild<QToolButton*>("Merge_Btn")->click();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;

    for (const QString& text : dialogs.texts) {
        std::printf("%s\n", text.toLocal8Bit().constData());
    }
    std::fprintf(stderr, "merge %.1f ms\n", took.count());
    return dialogs.errorShown ? 1 : 0;
}
