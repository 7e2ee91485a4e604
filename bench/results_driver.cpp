// SPDX-License-Identifier: GPL-3.0-or-later
// Appends the lines of a tagline file to the real results window of the real
// main window, offscreen, as an operation does (one line at a time, with the
// event passes of a long loop), until they are all on screen. Prints the
// window's line count and a checksum of its lines, and on standard error the
// time from the first line to the window's last repaint.
//
//   results_driver PROGRAMDIR TAGFILE [COUNT]
//
// COUNT limits the lines taken from TAGFILE (0 appends none: the program's own
// start and end alone).

#include <QApplication>
#include <QScrollBar>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "answering_dialogs.h"
#include "core/textlinefile.h"
#include "windows/main_window.h"
#include "windows/results_window.h"

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s PROGRAMDIR TAGFILE [COUNT]\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    AnsweringDialogs dialogs;
    quip::TMain_Frm main(dialogs, {}, argv[1]);
    main.show();
    QCoreApplication::processEvents();

    const long limit = argc == 4 ? std::strtol(argv[3], nullptr, 10) : -1;
    std::vector<std::string> lines;
    quip::TextLineFile file;
    file.SetReadBuffer(64 * 1024);
    file.OpenForReading(argv[2]);
    std::string line;
    while ((limit < 0 || static_cast<long>(lines.size()) < limit) && file.ReadLine(line)) {
        lines.push_back(line);
    }
    file.Close();

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    for (const std::string& l : lines) {
        main.appendResult(l);
        main.processEvents(quip::EventPass::TimeSliced);
    }
    main.processEvents(quip::EventPass::Now);
    // As a search's end shows it: the window scrolled to its end and drawn.
    quip::ResultsWindow* scr = main.results();
    scr->verticalScrollBar()->setValue(scr->verticalScrollBar()->maximum());
    scr->viewport()->repaint();
    const std::chrono::duration<double, std::milli> took = Clock::now() - start;

    const std::vector<std::string> shown = main.resultLines();
    unsigned long long sum = 1469598103934665603ULL;
    for (const std::string& l : shown) {
        for (unsigned char c : l) {
            sum = (sum ^ c) * 1099511628211ULL;
        }
        sum = (sum ^ 0x0A) * 1099511628211ULL;
    }
    std::printf("%d lines, checksum %016llx\n", main.resultLineCount(), sum);
    std::fprintf(stderr, "results %.1f ms\n", took.count());
    return dialogs.errorShown ? 1 : 0;
}
