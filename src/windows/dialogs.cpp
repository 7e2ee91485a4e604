// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHideEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QSpacerItem>
#include <QWindow>

#include <algorithm>
#include <cstdio>

#include "windows/placement.h"
#include "windows/program_look.h"
#include "windows/text.h"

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
// exists; the program's pickers accept a typed name of a file that does not,
// by the Open button as by Enter, and take every typed name in the order typed.
class AnyFilesDialog : public QFileDialog {
public:
    AnyFilesDialog(QWidget* parent, const QString& title) : QFileDialog(parent, title) {
        setOption(QFileDialog::DontUseNativeDialog, true);
        m_nameBox = findChild<QLineEdit*>("fileNameEdit");
        // After Qt's own look at the typed text, which may leave the button off.
        if (m_nameBox != nullptr) {
            connect(m_nameBox, &QLineEdit::textChanged, this, [this] {
                if (m_openButton != nullptr) {
                    keepOpenButtonOn();
                }
            });
        }
    }

    // The files chosen: the names in the name box, in their order there (Qt
    // puts the names of the files picked in the list there too); else Qt's.
    QStringList chosenFiles() const {
        const QStringList typed = typedNames();
        if (typed.isEmpty()) {
            return selectedFiles();
        }
        QStringList files;
        for (const QString& name : typed) {
            files << (QFileInfo(name).isAbsolute() ? name : directory().absoluteFilePath(name));
        }
        return files;
    }

    void accept() override {
        const QStringList files = chosenFiles();
        const bool allExist = std::all_of(files.begin(), files.end(),
                                          [](const QString& f) { return QFileInfo::exists(f); });
        const bool folderTyped = std::any_of(files.begin(), files.end(),
                                             [](const QString& f) { return QFileInfo(f).isDir(); });
        // Existing files, and a typed folder (which opens it), take Qt's own way.
        if (files.isEmpty() || allExist || folderTyped) {
            QFileDialog::accept();
            return;
        }
        // Past Qt's check that every name exists.
        QDialog::accept();  // NOLINT(bugprone-parent-virtual-call)
    }

protected:
    // The Open button is made anew with the dialog's mode: it is looked up
    // once the dialog is set up and shows.
    void showEvent(QShowEvent* event) override {
        QFileDialog::showEvent(event);
        auto* buttons = findChild<QDialogButtonBox*>("buttonBox");
        QPushButton* open = buttons != nullptr ? buttons->button(QDialogButtonBox::Open) : nullptr;
        if (open != nullptr && open != m_openButton) {
            m_openButton = open;
            m_openButton->installEventFilter(this);
            keepOpenButtonOn();
        }
    }

    // Qt turns the Open button off while a typed name names no file; here
    // such a name is a choice like any other.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_openButton && event->type() == QEvent::EnabledChange) {
            keepOpenButtonOn();
        }
        return QFileDialog::eventFilter(watched, event);
    }

private:
    void keepOpenButtonOn() {
        if (!m_openButton->isEnabled() && !typedNames().isEmpty()) {
            m_openButton->setEnabled(true);
        }
    }

    // The names in the name box: one name, or several in double quotes.
    QStringList typedNames() const {
        if (m_nameBox == nullptr) {
            return {};
        }
        const QString text = m_nameBox->text();
        if (!text.contains('"')) {
            return text.trimmed().isEmpty() ? QStringList() : QStringList{text};
        }
        QStringList names;
        const QStringList parts = text.split('"');
        for (qsizetype i = 1; i < parts.size(); i += 2) {
            if (!parts[i].isEmpty()) {
                names << parts[i];
            }
        }
        return names;
    }

    QLineEdit* m_nameBox = nullptr;
    QPushButton* m_openButton = nullptr;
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
        holdCaption(caption);
    }

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        if (m_over != nullptr && m_over->isVisible() && windowHandle() != nullptr) {
            windowHandle()->setTransientParent(m_over->windowHandle());
        }
        CentreOnScreen(this);
        // Over every window of the program (and over the other copy's,
        // which may have the focus), with the focus.
        raise();
        activateWindow();
    }

    // The window it came up over has the focus again.
    void hideEvent(QHideEvent* event) override {
        QMessageBox::hideEvent(event);
        if (m_over != nullptr && m_over->isVisible()) {
            m_over->raise();
            m_over->activateWindow();
        }
    }

private:
    // A box at least as wide as its caption in a bold title font, beside the
    // title bar's icon and buttons, so that the window manager shows it whole.
    void holdCaption(const QString& caption) {
        auto* grid = qobject_cast<QGridLayout*>(layout());
        if (grid == nullptr) {
            return;
        }
        QFont title = font();
        title.setBold(true);
        const QFontMetrics metrics(title);
        const int width = metrics.horizontalAdvance(caption) * 5 / 4 + 6 * metrics.height();
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }

    QPointer<QWidget> m_over;
};
// On the desktop the pickers come from, "*.*" matches every file, also one
// without a dot in its name; Qt's "*.*" does not. Qt is given "*" for it,
// and the list of filters still reads as the program gives it.
QStringList PatternsForQt(const QStringList& filters) {
    QStringList forQt;
    for (QString filter : filters) {
        filter.replace("(*.*)", "(*)");
        forQt << filter;
    }
    return forQt;
}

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
        QPushButton* ok = box.addButton("OK", QMessageBox::AcceptRole);
        box.setDefaultButton(ok);
        box.setEscapeButton(ok);
    }
    ArrowCursorScope arrow;
    waitFor(box);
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
    QPushButton* ok = box.addButton("OK", QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    ArrowCursorScope arrow;
    waitFor(box);
}

FileDialogResult QtDialogs::openFiles(QWidget* parent, const FileDialogRequest& request) {
    FileDialogResult result;
    result.filterIndex = request.filterIndex;
    // Qt's own dialog, so that a typed name of a file that does not exist is accepted.
    AnyFilesDialog dialog(parent, request.title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(request.multiple ? QFileDialog::ExistingFiles : QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    const QStringList filters = QtFilters(request.filter);
    const QStringList forQt = PatternsForQt(filters);
    dialog.setNameFilters(forQt);
    if (request.filterIndex >= 0 && request.filterIndex < forQt.size()) {
        dialog.selectNameFilter(forQt[request.filterIndex]);
    }
    auto* filterBox = dialog.findChild<QComboBox*>("fileTypeCombo");
    if (filterBox != nullptr && filterBox->count() == filters.size()) {
        for (int i = 0; i < filters.size(); ++i) {
            filterBox->setItemText(i, filters[i]);
        }
    }
    if (!request.fileName.isEmpty()) {
        dialog.selectFile(request.fileName);
    }
    if (request.selectionChanged) {
        QObject::connect(&dialog, &QFileDialog::currentChanged, &dialog, request.selectionChanged);
    }
    if (waitFor(dialog) == QDialog::Accepted) {
        result.files = dialog.chosenFiles();
        result.filterIndex = filterBox != nullptr
                                 ? filterBox->currentIndex()
                                 : static_cast<int>(forQt.indexOf(dialog.selectedNameFilter()));
    }
    return result;
}

int QtDialogs::waitFor(QDialog& dialog) {
    m_waiting.emplace_back(&dialog);
    const int result = dialog.exec();
    m_waiting.pop_back();
    return result;
}

void QtDialogs::closeWaitingDialogs() {
    // The newest first: each one's answer lets the one below it go on.
    for (auto it = m_waiting.rbegin(); it != m_waiting.rend(); ++it) {
        QDialog* dialog = *it;
        if (dialog == nullptr || !dialog->isVisible()) {
            continue;
        }
        auto* box = qobject_cast<QMessageBox*>(dialog);
        if (box != nullptr && box->escapeButton() != nullptr) {
            box->escapeButton()->click();
        } else {
            dialog->reject();
        }
    }
}

}  // namespace quip
