// SPDX-License-Identifier: GPL-3.0-or-later
// Searches the default tagline file of a program folder through the real
// search window, offscreen: the Search button, the text typed, OK, the box
// answered. Prints the box's text, and on standard error the time from OK to
// the box's end and the longest time the windows went without an event pass
// meanwhile (how long a click on Stop could wait).
//
//   search_driver PROGRAMDIR TEXT

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "answering_dialogs.h"
#include "windows/main_window.h"
#include "windows/search_window.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PROGRAMDIR TEXT\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    AnsweringDialogs dialogs;
    quip::TMain_Frm main(dialogs, {}, argv[1]);
    main.show();
    quip::TSrch_Frm search(main);
    quip::ToolWindows windows;
    windows.search = &search;
    main.setToolWindows(windows);

    main.findChild<QToolButton*>("Srch_Btn")->click();
    search.findChild<QLineEdit*>("Srch_Edt")->setText(QString::fromLocal8Bit(argv[2]));
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto lastPass = start;
    std::chrono::duration<double, std::milli> longestGap{0};
    QTimer ticks;
    ticks.setInterval(0);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        longestGap =
            std::max<std::chrono::duration<double, std::milli>>(longestGap, now - lastPass);
        lastPass = now;
    });
    ticks.start();
    search.findChild<QPushButton*>("Ok_Btn")->click();
    const std::chrono::duration<double, std::milli> took = Clock::now() - start;
    ticks.stop();

    for (const QString& text : dialogs.texts) {
        std::printf("%s\n", text.toLocal8Bit().constData());
    }
    std::fprintf(stderr, "search %.1f ms\n", took.count());
    std::fprintf(stderr, "longest gap between event passes %.1f ms\n", longestGap.count());
    return dialogs.errorShown ? 1 : 0;
}
