// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A stand-in for the program's message boxes and file dialogs: it records each
// box and gives the answers a test chose, so no window test waits on a screen.

#include <QApplication>
#include <QStringList>
#include <QWidget>

#include <deque>
#include <functional>
#include <vector>

#include "windows/dialogs.h"

struct RecordedBox {
    quip::MessageKind kind;
    QString caption;
    QString text;
    bool errorBox = false;                             // the standard error box
    Qt::CursorShape cursorUnderBox = Qt::ArrowCursor;  // the override cursor when it came up
    QStringList visibleWindows;  // object names of the top-level windows then shown
};

class ScriptedDialogs : public quip::Dialogs {
public:
    std::vector<RecordedBox> boxes;
    std::deque<quip::Answer> answers;                // for confirmations; No when none is left
    std::deque<quip::FileDialogResult> fileResults;  // empty result (cancel) when none is left
    std::vector<quip::FileDialogRequest> fileRequests;
    // Paths the user moves over in the next file dialog, before its result.
    QStringList selectionWalk;
    // Runs while a box is up, for a test that looks at the screen then.
    std::function<void()> whileBoxIsUp;

    quip::Answer message(quip::MessageKind kind, const QString& text) override {
        record(kind, quip::MessageCaption(kind), text, false);
        if (kind != quip::MessageKind::Confirmation) {
            return quip::Answer::Ok;
        }
        if (answers.empty()) {
            return quip::Answer::No;
        }
        quip::Answer a = answers.front();
        answers.pop_front();
        return a;
    }

    void errorBox(const QString& text) override {
        record(quip::MessageKind::Error, quip::kAppTitle, text, true);
    }

    quip::FileDialogResult openFiles(QWidget*, const quip::FileDialogRequest& request) override {
        fileRequests.push_back(request);
        for (const QString& path : selectionWalk) {
            if (request.selectionChanged) {
                request.selectionChanged(path);
            }
        }
        selectionWalk.clear();
        if (fileResults.empty()) {
            return {QStringList(), request.filterIndex};
        }
        quip::FileDialogResult r = fileResults.front();
        fileResults.pop_front();
        return r;
    }

    QStringList texts() const {
        QStringList out;
        for (const auto& b : boxes) {
            out << b.text;
        }
        return out;
    }

private:
    void record(quip::MessageKind kind, const QString& caption, const QString& text, bool error) {
        RecordedBox box{kind, caption, text, error, Qt::ArrowCursor, {}};
        if (const QCursor* c = QApplication::overrideCursor()) {
            box.cursorUnderBox = c->shape();
        }
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible()) {
                box.visibleWindows << w->objectName();
            }
        }
        boxes.push_back(box);
        if (whileBoxIsUp) {
            whileBoxIsUp();
        }
    }
};
