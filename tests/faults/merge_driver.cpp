// A second program for the two-programs test: the real main window, on the
// offscreen platform, in the program folder given as the first argument. For
// each line read from standard input it picks the file that line names and
// clicks Merge, then writes the boxes the merge showed, one a line, in the
// program's own form ("Information: ...", "Quipmill for Windows: ..."), and
// "end". It writes the boxes of its start-up, then "ready", first.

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

namespace {

class Answers : public quip::Dialogs {
public:
    std::vector<std::string> boxes;
    QString pick;

    quip::Answer message(quip::MessageKind kind, const QString& text) override {
        boxes.push_back((quip::MessageCaption(kind) + ": " + text).toLocal8Bit().toStdString());
        return kind == quip::MessageKind::Confirmation ? quip::Answer::No : quip::Answer::Ok;
    }
    void errorBox(const QString& text) override {
        boxes.push_back(std::string(quip::kAppTitle) + ": " + text.toLocal8Bit().toStdString());
    }
    quip::FileDialogResult openFiles(QWidget*, const quip::FileDialogRequest& request) override {
        return {pick.isEmpty() ? QStringList() : QStringList{pick}, request.filterIndex};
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
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: merge_driver PROGRAM-FOLDER\n");
        return 2;
    }
    Answers answers;
    quip::TMain_Frm main(answers, {}, arguments[1].toLocal8Bit().toStdString());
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
        answers.pick = QString::fromLocal8Bit(picked);
        QTest::mouseClick(merge, Qt::LeftButton);
        answers.tell();
        std::cout << "end" << std::endl;
    }
    return 0;
}
