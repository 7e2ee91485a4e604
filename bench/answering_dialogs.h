// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Message boxes and file dialogs for a benchmark driver: every box is answered
// at once as its default button would be and its text kept; the file dialog
// gives the files the driver was told to pick.

#include <QStringList>

#include "windows/dialogs.h"

class AnsweringDialogs : public quip::Dialogs {
public:
    QStringList texts;
    QStringList picked;
    bool errorShown = false;

    quip::Answer message(quip::MessageKind kind, const QString& text) override {
        texts << text;
        errorShown = errorShown || kind == quip::MessageKind::Error;
        return kind == quip::MessageKind::Confirmation ? quip::Answer::No : quip::Answer::Ok;
    }
    void errorBox(const QString& text) override {
        texts << text;
        errorShown = true;
    }
    quip::FileDialogResult openFiles(QWidget*, const quip::FileDialogRequest& request) override {
        return {picked, request.filterIndex};
    }
};
