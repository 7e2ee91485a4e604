// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

#include "core/texts.h"
#include "ops/host.h"

class QWidget;

namespace quip {

// The filter of the dialogs that pick tagline files: the Open button's and
// the Merge button's.
inline constexpr char kTagFileFilter[] = "Tagline Files (*.tag)|*.tag|All Files (*.*)|*.*";

// What a file-open dialog is asked to look like.
struct FileDialogRequest {
    QString title;
    QString filter;       // "Description|pattern|Description|pattern"
    int filterIndex = 0;  // the pair selected when it opens
    QString fileName;     // shown in the name box when it opens
    bool multiple = false;
    // Called with the full path each time the selection in the dialog changes.
    std::function<void(const QString&)> selectionChanged;
};

struct FileDialogResult {
    QStringList files;    // empty when cancelled
    int filterIndex = 0;  // the pair chosen
};

// Every message box and file dialog of the program goes through here, so that a
// test can answer them without a screen.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // A message box of the program's own: OK, or Yes and No for a confirmation.
    virtual Answer message(MessageKind kind, const QString& text) = 0;
    // The standard error box: title caption, stop icon, OK.
    virtual void errorBox(const QString& text) = 0;
    virtual FileDialogResult openFiles(QWidget* parent, const FileDialogRequest& request) = 0;
    // Closes every box and file dialog that waits for an answer as Esc
    // would: OK, No to a question, Cancel. For a signal that asks the program
    // to end: no one may be there to answer.
    virtual void closeWaitingDialogs() {}
};

// The message of the standard error box: a full stop is added when the last
// character is above ".".
QString StandardErrorText(const QString& message);

// The caption of a message box of each kind.
QString MessageCaption(MessageKind kind);

// A box that no one can see (an unattended run without a screen), as one
// line on standard error: its caption, ": " and its text.
void WriteBoxLine(const QString& caption, const QString& text);

// Qt's own dialogs.
class QtDialogs : public Dialogs {
public:
    Answer message(MessageKind kind, const QString& text) override;
    void errorBox(const QString& text) override;
    FileDialogResult openFiles(QWidget* parent, const FileDialogRequest& request) override;
    void closeWaitingDialogs() override;

private:
    // Runs a dialog to its answer; while it waits, closeWaitingDialogs may close it.
    int waitFor(QDialog& dialog);
    std::vector<QPointer<QDialog>> m_waiting;
};

}  // namespace quip
