// SPDX-License-Identifier: GPL-3.0-or-later
// The real main window as a second program for the tests, on the offscreen
// platform, in the program folder given as its one argument. It starts as the
// program starts (the stop signals taken first), writes the boxes of its
// start-up and "ready". Then for each line read from standard input it clicks
// Merge with the files that line names picked (tab between them), and writes
// the boxes the merge showed, one a line, in the program's own form
// ("Information: ...", "Quipmill for Windows: ..."), and "end". At the end of
// its input it ends with status 1 when a stop signal came meanwhile, as an
// unattended run of the program does, else with 0.

#include <QApplication>
#include <QTest>
#include <QToolButton>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "core/signals.h"
#include "windows/dedupe_window.h"
#include "windows/dialogs.h"
#include "windows/main_window.h"
#include "windows/sort_window.h"

namespace {

class Answers : public quip::Dialogs {
public:
    std::vector<std::string> boxes;
    QStringList picks;

    quip::Answer message(quip::MessageKind kind, const QString& text) override {
        boxes.push_back((quip::MessageCaption(kind) + ": " + text).toLocal8Bit().toStdString());
        return kind == quip::MessageKind::Confirmation ? quip::Answer::No : quip::Answer::Ok;
    }
    void errorBox(const QString& text) override {
        boxes.push_back(std::string(quip::kAppTitle) + ": " + text.toLocal8Bit().toStdString());
    }
    quip::FileDialogResult openFiles(QWidget*, const quip::FileDialogRequest& request) override {
        return {picks, request.filterIndex};
    }

    void tell() {
        for (const std::string& box : boxes) {
            std::cout << box << '\n';
        }
        boxes.clear();
    }
};

}  // namespace

int main(int argc, char* argv[]) {
    const int stopSignals = quip::InstallStopSignals();
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: merge_driver PROGRAM-FOLDER\n");
        return 2;
    }
    Answers answers;
    quip::TMain_Frm main(answers, {}, arguments[1].toLocal8Bit().toStdString());
    main.watchStopSignals(stopSignals);
    main.show();
    quip::TSort_Frm sortWindow;
    quip::TDeDupe_Frm dedupeWindow;
    quip::ToolWindows windows;
    windows.sort = &sortWindow;
    windows.dedupe = &dedupeWindow;
    main.setToolWindows(windows);
    QApplication::processEvents();
    answers.tell();
    std::cout << "ready" << std::endl;

    auto* merge = main.findChild<QToolButton*>("Merge_Btn");
    std::string picked;
    while (std::getline(std::cin, picked)) {
        answers.picks = QString::fromLocal8Bit(picked).split('\t', Qt::SkipEmptyParts);
        QTest::mouseClick(merge, Qt::LeftButton);
        answers.tell();
        std::cout << "end" << std::endl;
    }
    return quip::StopSignalReceived() != 0 ? 1 : 0;
}
