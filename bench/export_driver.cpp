// SPDX-License-Identifier: GPL-3.0-or-later
// Exports lines through the real export dialog, offscreen: the lines of a
// file put into the results window, the Export button, the dialog filled,
// OK, the box answered. Prints the box's text, and the time from OK to the
// end of the export on standard error.
//
//   export_driver PROGRAMDIR LINESFILE EXPORTNAME LINESPERPART

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "answering_dialogs.h"
#include "core/textlinefile.h"
#include "windows/export_window.h"
#include "windows/main_window.h"
#include "windows/results_window.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s PROGRAMDIR LINESFILE EXPORTNAME LINESPERPART\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    AnsweringDialogs dialogs;
    quip::TMain_Frm main(dialogs, {}, argv[1]);
    main.show();
    quip::TDump_Frm dump(main);
    quip::ToolWindows windows;
    windows.dump = &dump;
    main.setToolWindows(windows);

    std::vector<std::string> lines;
    quip::TextLineFile file;
    file.OpenForReading(argv[2]);
    for (std::string line; file.ReadLine(line);) {
        lines.push_back(line);
    }
    file.Close();
    main.results()->appendLines(lines);

    main.findChild<QToolButton*>("Dump_Btn")->click();
    dump.findChild<QLineEdit*>("Dump_Edt")->setText(QString::fromLocal8Bit(argv[3]));
    dump.findChild<QCheckBox*>("Split_Chk")->setChecked(true);
    dump.findChild<QLineEdit*>("Line_Edt")->setText(QString::fromLocal8Bit(argv[4]));
    const auto start = std::chrono::steady_clock::now();
    dump.findChild<QPushButton*>("OK_Btn")->click();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;

    for (const QString& text : dialogs.texts) {
        std::printf("%s\n", text.toLocal8Bit().constData());
    }
    std::fprintf(stderr, "export %.1f ms\n", took.count());
    return dialogs.errorShown || main.results()->lineCount() != 0 ? 1 : 0;
}
