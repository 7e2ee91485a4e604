// One merge through the real main window, on the offscreen platform, for the
// kill test: kill_merge_driver PROGRAM-FOLDER PICKED-FILE... The window starts
// as the program starts it (the stop signals taken first), writes the boxes of
// its start-up and "ready", and waits for a line on standard input. Then it
// clicks Merge with all the files picked at once, writes the boxes the merge
// showed, one a line, and "end". It ends with status 1 when a signal asked it
// to end meanwhile, as an unattended run of the program does, else with 0.

#include <QApplication>
#include <QTest>
#include <QToolButton>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "app/dialogs.h"
#include "app/main_window.h"
#include "ops/dedupe_window.h"
#include "ops/sort_window.h"
#include "platform/signals.h"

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
    if (arguments.size() < 3) {
        std::fprintf(stderr, "usage: kill_merge_driver PROGRAM-FOLDER PICKED-FILE...\n");
        return 2;
    }
    Answers answers;
    answers.picks = arguments.mid(2);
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

    std::string go;
    if (!std::getline(std::cin, go)) {
        return 2;
    }
    QTest::mouseClick(main.findChild<QToolButton*>("Merge_Btn"), Qt::LeftButton);
    answers.tell();
    std::cout << "end" << std::endl;
    return quip::StopSignalReceived() != 0 ? 1 : 0;
}
