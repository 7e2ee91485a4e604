// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/results_window.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>
#include <map>
#include <memory>

#include "core/codepage.h"
#include "windows/text.h"

namespace quip {
namespace {

// Laying out a line on screen costs tens of bytes and a fraction of a
// microsecond for each of its characters, however few of them show; so a
// longer line shows only its beginning, and its block holds the whole line.
constexpr std::size_t kShownLength = 4096;

// Appended lines share blocks, parted by line separators: a block of the
// document costs its editor some microseconds to make, a line separator next
// to nothing. On screen the lines of a block are lines like any other, and
// the block stays small enough to lay out at once.
constexpr int kLinesPerBlock = 64;
constexpr std::size_t kCharactersPerBlock = 4096;

// The operation's change to the document is no step the user can undo: the
// undo history starts anew after it, and holds none of its text meanwhile.
class OperationEdit {
public:
    explicit OperationEdit(QTextDocument* document) : m_document(document) {
        m_document->setUndoRedoEnabled(false);
    }
    ~OperationEdit() { m_document->setUndoRedoEnabled(true); }
    OperationEdit(const OperationEdit&) = delete;
    OperationEdit& operator=(const OperationEdit&) = delete;

private:
    QTextDocument* m_document;
};

constexpr bool IsLineEndCode(char16_t c) {
    return c == QChar::ParagraphSeparator || c == QChar::LineSeparator;
}

int LinesOfBlock(const QTextBlock& block) {
    return static_cast<int>(block.text().count(QChar::LineSeparator)) + 1;
}

}  // namespace

// The bytes of a line too long to show whole, held by the block that shows
// its beginning, for as long as that block still shows what it was given.
class ResultsWindow::HeldLine : public QTextBlockUserData {
public:
    HeldLine(std::string bytes, QString shown, std::shared_ptr<int> count)
        : m_bytes(std::move(bytes)), m_shown(std::move(shown)), m_count(std::move(count)) {
        ++*m_count;
    }
    ~HeldLine() override { --*m_count; }

    // The whole line, when the block is as it was made; else nullptr (the
    // user has changed it, and the block's own text is the line now).
    static const std::string* Of(const QTextBlock& block) {
        const auto* held = dynamic_cast<const HeldLine*>(block.userData());
        if (held == nullptr || block.length() - 1 != held->m_shown.size() ||
            block.text() != held->m_shown) {
            return nullptr;
        }
        return &held->m_bytes;
    }

private:
    std::string m_bytes;
    QString m_shown;
    std::shared_ptr<int> m_count;
};

ResultsWindow::ResultsWindow(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setTabChangesFocus(true);
    setUndoRedoEnabled(true);
    // What a screen reader calls it.
    setAccessibleName("Results");
}

bool ResultsWindow::IsLineEnd(QChar c) {
    return IsLineEndCode(c.unicode());
}

int ResultsWindow::lineCount() const {
    const QString raw = document()->toRawText();
    const std::u16string_view text = Utf16Of(raw);
    const auto ends = std::count_if(text.begin(), text.end(), IsLineEndCode);
    // The text after the last line end is a line unless it is empty.
    const bool lastIsLine = !text.empty() && !IsLineEndCode(text.back());
    return static_cast<int>(ends) + (lastIsLine ? 1 : 0);
}

std::vector<std::string> ResultsWindow::lines() const {
    std::vector<std::string> out;
    // The whole text at once: much faster than walking the blocks for a
    // results window of many lines.
    const QString raw = document()->toRawText();
    const std::u16string_view text = Utf16Of(raw);
    // Blocks that hold a line too long to show whole, by block number.
    std::map<int, const std::string*> held;
    if (*m_heldLines > 0) {
        for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
            if (const std::string* bytes = HeldLine::Of(block)) {
                held.emplace(block.blockNumber(), bytes);
            }
        }
    }
    const std::size_t size = text.size();
    std::size_t start = 0;
    int blockNumber = 0;
    bool blockStart = true;
    while (start < size) {
        std::size_t end = start;
        while (end < size && !IsLineEndCode(text[end])) {
            ++end;
        }
        const auto found = blockStart ? held.find(blockNumber) : held.end();
        if (found != held.end()) {
            out.push_back(*found->second);
        } else {
            out.push_back(TaglineBytes(text.substr(start, end - start)));
        }
        if (end == size) {
            break;
        }
        blockStart = text[end] == QChar::ParagraphSeparator;
        blockNumber += blockStart ? 1 : 0;
        start = end + 1;
    }
    return out;
}

void ResultsWindow::appendLines(const std::vector<std::string>& lines) {
    if (lines.empty()) {
        return;
    }
    QTextDocument* doc = document();
    const OperationEdit edit(doc);
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    QTextBlock last = doc->lastBlock();
    const QString lastText = last.text();
    // A text that ends in a line separator ends in a line end: the separator
    // becomes a block's end, so that the new lines start a block of their own.
    if (!lastText.isEmpty() && lastText.back() == QChar::LineSeparator) {
        cursor.deletePreviousChar();
        cursor.insertBlock();
    }
    const bool endsInLineEnd = doc->lastBlock().length() <= 1;
    int blockNumber = doc->lastBlock().blockNumber();

    QString text;
    std::size_t length = 1;
    for (const std::string& line : lines) {
        length += std::min(line.size(), kShownLength) + 1;
    }
    text.reserve(static_cast<qsizetype>(length));
    if (!endsInLineEnd) {
        text += QChar::ParagraphSeparator;
        ++blockNumber;
    }
    const int firstBlock = blockNumber;
    std::vector<std::pair<int, std::size_t>> longLines;  // block number, line
    int linesInBlock = 0;
    std::size_t charactersInBlock = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view shown = std::string_view(lines[i]).substr(0, kShownLength);
        // The line ends the one before it; that end is set once it is known
        // whether the line starts a block.
        const qsizetype lineStart = text.size();
        bool exact = true;
        AppendTaglineText(text, shown, &exact);
        // A line longer than it shows, or one that does not come back from
        // what it shows (invalid UTF-8, a byte the code page leaves
        // undefined), has a block of its own, which holds its bytes.
        const bool held = lines[i].size() > kShownLength || !exact;
        if (linesInBlock > 0 &&
            (held || linesInBlock == kLinesPerBlock || charactersInBlock >= kCharactersPerBlock)) {
            text[lineStart - 1] = QChar::ParagraphSeparator;
            ++blockNumber;
            linesInBlock = 0;
            charactersInBlock = 0;
        }
        if (held) {
            longLines.emplace_back(blockNumber, i);
        }
        ++linesInBlock;
        charactersInBlock += shown.size();
        if (held) {
            linesInBlock = kLinesPerBlock;  // nothing joins it
        }
        if (endsInLineEnd || i + 1 < lines.size()) {
            text += QChar::LineSeparator;
        }
    }
    // As before, a text that ended in a line end ends in one again.
    if (endsInLineEnd) {
        text.back() = QChar::ParagraphSeparator;
    }
    cursor.insertText(text);

    // The layout counts a block it has not laid out yet as one line; the
    // scroll bar is to reach every line from the start.
    for (QTextBlock block = doc->findBlockByNumber(firstBlock); block.isValid();
         block = block.next()) {
        block.setLineCount(LinesOfBlock(block));
    }
    for (const auto& [number, i] : longLines) {
        QTextBlock block = doc->findBlockByNumber(number);
        block.setUserData(new HeldLine(lines[i], block.text(), m_heldLines));
    }
    cursor.endEditBlock();
}

void ResultsWindow::removeFirstLines(int count) {
    if (count <= 0) {
        return;
    }
    const QString raw = document()->toRawText();
    qsizetype end = 0;
    for (int ends = 0; end < raw.size() && ends < count; ++end) {
        ends += IsLineEnd(raw[end]) ? 1 : 0;
    }
    const OperationEdit edit(document());
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::Start);
    if (end < raw.size()) {
        cursor.setPosition(static_cast<int>(end), QTextCursor::KeepAnchor);
    } else {
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    }
    cursor.removeSelectedText();
    QTextBlock first = document()->firstBlock();
    first.setLineCount(LinesOfBlock(first));
    cursor.endEditBlock();
}

void ResultsWindow::keyPressEvent(QKeyEvent* event) {
    // Enter makes no new line here, and no Tab a tab character (Tab alone
    // has moved the focus on before it gets here).
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
        event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
        event->ignore();
        return;
    }
    // Ctrl+Y redoes, as on the desktop the program comes from.
    if (event->key() == Qt::Key_Y && event->modifiers() == Qt::ControlModifier) {
        redo();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

bool ResultsWindow::HoldsLocalFiles(const QMimeData* source) {
    if (!source->hasUrls()) {
        return false;
    }
    const QList<QUrl> urls = source->urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

QString ResultsWindow::DroppedFile(const QMimeData* source) {
    if (!HoldsLocalFiles(source)) {
        return {};
    }
    const QList<QUrl> urls = source->urls();
    if (urls.size() != 1) {
        return {};
    }
    const QString path = urls.first().toLocalFile();
    return QFileInfo(path).isDir() ? QString() : path;
}

namespace {

// What the window takes of a drag: a copy where the source offers one, else
// a link; never a move, which would let the source delete what it gave.
bool TakeAsCopyOrLink(QDropEvent* event, bool linkWillDo) {
    const Qt::DropActions offered = event->possibleActions();
    Qt::DropAction action = Qt::IgnoreAction;
    if (offered & Qt::CopyAction) {
        action = Qt::CopyAction;
    } else if (linkWillDo && (offered & Qt::LinkAction)) {
        action = Qt::LinkAction;
    }
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return false;
    }
    event->setDropAction(action);
    event->accept();
    return true;
}

}  // namespace

// Text dragged within the window moves as the user's own editing does; text
// from anywhere else is copied.
bool ResultsWindow::FromElsewhere(const QDropEvent* event) const {
    return event->source() != this && event->source() != viewport();
}

// A drag of files is taken (as a copy or a link) when it would open one
// file, and refused else; false when it holds no files.
bool ResultsWindow::TakeFileDrag(QDragMoveEvent* event) {
    if (!HoldsLocalFiles(event->mimeData())) {
        return false;
    }
    if (DroppedFile(event->mimeData()).isEmpty()) {
        event->ignore();
    } else {
        TakeAsCopyOrLink(event, true);
    }
    return true;
}

void ResultsWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!TakeFileDrag(event)) {
        QPlainTextEdit::dragEnterEvent(event);
        if (event->isAccepted() && FromElsewhere(event)) {
            TakeAsCopyOrLink(event, false);
        }
    }
}

void ResultsWindow::dragMoveEvent(QDragMoveEvent* event) {
    if (!TakeFileDrag(event)) {
        QPlainTextEdit::dragMoveEvent(event);
        if (event->isAccepted() && FromElsewhere(event)) {
            TakeAsCopyOrLink(event, false);
        }
    }
}

void ResultsWindow::dropEvent(QDropEvent* event) {
    if (HoldsLocalFiles(event->mimeData())) {
        const QString path = DroppedFile(event->mimeData());
        if (!path.isEmpty() && TakeAsCopyOrLink(event, true)) {
            emit fileDropped(path);
        } else {
            event->ignore();
        }
        return;
    }
    if (!FromElsewhere(event)) {
        QPlainTextEdit::dropEvent(event);
        return;
    }
    if (!(event->possibleActions() & Qt::CopyAction)) {
        event->ignore();
        return;
    }
    // The text goes in as a copy: the editing below sees a drop that offers
    // nothing else.
    QDropEvent copy(event->position(), Qt::CopyAction, event->mimeData(), event->buttons(),
                    event->modifiers());
    QPlainTextEdit::dropEvent(&copy);
    if (copy.isAccepted()) {
        TakeAsCopyOrLink(event, false);
    } else {
        event->ignore();
    }
}

// A file's name is no tagline: neither a drop nor a paste of files inserts it.
bool ResultsWindow::canInsertFromMimeData(const QMimeData* source) const {
    return !HoldsLocalFiles(source) && QPlainTextEdit::canInsertFromMimeData(source);
}

void ResultsWindow::insertFromMimeData(const QMimeData* source) {
    if (!HoldsLocalFiles(source)) {
        QPlainTextEdit::insertFromMimeData(source);
    }
}

}  // namespace quip
