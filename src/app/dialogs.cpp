#include "app/dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QWindow>

#include <algorithm>
#include <cstdio>

#include "ui/text.h"
#include "ui/window_util.h"

namespace quip {
namespace {

QStringList QtFilters(const QString& filter) {
    const QStringList parts = filter.split('|');
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        // The description already names its patterns; Qt reads the ones in brackets.
        filters << (parts[i].contains('(') ? parts[i] : parts[i] + " (" + patterns + ")");
    }
    return filters;
}

// While a box is up the cursor is the arrow; the previous one comes back after.
class ArrowCursorScope {
public:
    ArrowCursorScope() { QApplication::setOverrideCursor(Qt::ArrowCursor); }
    ~ArrowCursorScope() { QApplication::restoreOverrideCursor(); }
};

// Qt's dialog lets several files be picked only when every one of them
// exists; the program's pickers accept a typed name of a file that does not.
class AnyFilesDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override {
        const QStringList files = selectedFiles();
        const bool allExist = std::all_of(files.begin(), files.end(),
                                          [](const QString& f) { return QFileInfo::exists(f); });
        const bool folderTyped = std::any_of(files.begin(), files.end(),
                                             [](const QString& f) { return QFileInfo(f).isDir(); });
        // Existing files, and a typed folder (which opens it), take Qt's own way.
        if (files.isEmpty() || allExist || folderTyped) {
            QFileDialog::accept();
            return;
        }
        QDialog::accept();
    }
};

// A box of the program: the program's icon, its buttons all alike (text
// only, never a picture), over the window the user works in, and centred on
// the screen once it has taken the size of its text.
class ProgramBox : public QMessageBox {
public:
    ProgramBox(Icon icon, const QString& caption, const QString& text)
        : QMessageBox(icon, caption, text, QMessageBox::NoButton, nullptr) {
        setWindowIcon(ProgramIcon());
        m_over = WindowForBox();
    }

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        if (m_over != nullptr && m_over->isVisible() && windowHandle() != nullptr) {
            windowHandle()->setTransientParent(m_over->windowHandle());
        }
        CentreOnScreen(this);
    }

private:
    QPointer<QWidget> m_over;
};

}  // namespace

void WriteBoxLine(const QString& caption, const QString& text) {
    std::fprintf(stderr, "%s: %s\n", LocalBytes(caption).c_str(), LocalBytes(text).c_str());
    std::fflush(stderr);
}

QString StandardErrorText(const QString& message) {
    if (!message.isEmpty() && message.back().unicode() > '.') {
        return message + '.';
    }
    return message;
}

QString MessageCaption(MessageKind kind) {
    switch (kind) {
        case MessageKind::Error:
            return "Error";
        case MessageKind::Warning:
            return "Warning";
        case MessageKind::Information:
            return "Information";
        case MessageKind::Confirmation:
            return "Confirm";
    }
    return {};
}

Answer QtDialogs::message(MessageKind kind, const QString& text) {
    const bool question = kind == MessageKind::Confirmation;
    QMessageBox::Icon icon = QMessageBox::Critical;
    switch (kind) {
        case MessageKind::Error:
            icon = QMessageBox::Critical;
            break;
        case MessageKind::Warning:
            icon = QMessageBox::Warning;
            break;
        case MessageKind::Information:
            icon = QMessageBox::Information;
            break;
        case MessageKind::Confirmation:
            icon = QMessageBox::Question;
            break;
    }
    ProgramBox box(icon, MessageCaption(kind), text);
    QPushButton* yes = nullptr;
    QPushButton* no = nullptr;
    if (question) {
        yes = box.addButton("&Yes", QMessageBox::YesRole);
        no = box.addButton("&No", QMessageBox::NoRole);
        box.setDefaultButton(yes);
        // Esc answers No; a close by the frame is told apart below.
        box.setEscapeButton(no);
    } else {
        box.setDefaultButton(box.addButton("OK", QMessageBox::AcceptRole));
    }
    ArrowCursorScope arrow;
    box.exec();
    if (!question) {
        return Answer::Ok;
    }
    if (box.clickedButton() == yes) {
        return Answer::Yes;
    }
    return box.clickedButton() == no ? Answer::No : Answer::None;
}

void QtDialogs::errorBox(const QString& text) {
    ProgramBox box(QMessageBox::Critical, kAppTitle, text);
    box.setDefaultButton(box.addButton("OK", QMessageBox::AcceptRole));
    ArrowCursorScope arrow;
    box.exec();
}

FileDialogResult QtDialogs::openFiles(QWidget* parent, const FileDialogRequest& request) {
    FileDialogResult result;
    result.filterIndex = request.filterIndex;
    AnyFilesDialog dialog(parent, request.title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(request.multiple ? QFileDialog::ExistingFiles : QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::ReadOnly, false);
    // Qt's own dialog, so that a typed name of a file that does not exist is accepted.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    const QStringList filters = QtFilters(request.filter);
    dialog.setNameFilters(filters);
    if (request.filterIndex >= 0 && request.filterIndex < filters.size()) {
        dialog.selectNameFilter(filters[request.filterIndex]);
    }
    if (!request.fileName.isEmpty()) {
        dialog.selectFile(request.fileName);
    }
    if (request.selectionChanged) {
        QObject::connect(&dialog, &QFileDialog::currentChanged, &dialog, request.selectionChanged);
    }
    if (dialog.exec() == QDialog::Accepted) {
        result.files = dialog.selectedFiles();
        result.filterIndex = static_cast<int>(filters.indexOf(dialog.selectedNameFilter()));
    }
    return result;
}

}  // namespace quip
