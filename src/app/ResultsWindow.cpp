/*
 * Holds result lines in a plain text editor and gives them back as bytes. Text comes in by
 * appendLines, decoded from code page 1252, and goes out by lineAt and lines, encoded to it again.
 * Each line is one text block, and an empty last block only marks that the line before it has
 * ended; lineCount, lines and appendLines share that rule.
 */
#include "app/ResultsWindow.h"

#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "platform/codepage.h"

namespace quip {
namespace {

QString ToDisplay(std::string_view bytes) {
    std::u16string text = DecodeCp1252ForDisplay(bytes);
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::string FromDisplay(const QString& text) {
    return EncodeCp1252(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                            static_cast<std::size_t>(text.size())));
}

}  // namespace

ResultsWindow::ResultsWindow(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // With undo on, the document would keep a record of the text added and removed.
    setUndoRedoEnabled(false);
}

int ResultsWindow::lineCount() const {
    const QTextDocument* doc = document();
    int blocks = doc->blockCount();
    // A block's length counts its separator, so 1 means empty. "a\nb\n" has three blocks and gives
    // 2; an empty document has one and gives 0.
    return doc->lastBlock().length() <= 1 ? blocks - 1 : blocks;
}

std::string ResultsWindow::lineAt(int index) const {
    // An index without a block gives an empty string, as the invalid block returned has no text.
    return FromDisplay(document()->findBlockByNumber(index).text());
}

std::vector<std::string> ResultsWindow::lines() const {
    std::vector<std::string> out;
    const int count = lineCount();
    out.reserve(static_cast<std::size_t>(count));
    // The whole text at once, its lines parted by paragraph separators: much
    // faster than walking the blocks for a results window of many lines.
    const QString raw = document()->toRawText();
    const char16_t* text = reinterpret_cast<const char16_t*>(raw.utf16());
    const std::size_t size = static_cast<std::size_t>(raw.size());
    std::size_t start = 0;
    for (int i = 0; i < count && start <= size; ++i) {
        std::size_t end = start;
        while (end < size && text[end] != QChar::ParagraphSeparator) {
            ++end;
        }
        out.push_back(EncodeCp1252(std::u16string_view(text + start, end - start)));
        start = end + 1;
    }
    return out;
}

void ResultsWindow::appendLines(const std::vector<std::string>& lines) {
    if (lines.empty()) {
        return;
    }
    QString text;
    // The text keeps its way of ending: adding "b" to "a\n" gives "a\nb\n", while adding it to "a"
    // puts the break first and gives "a\nb".
    const bool endsInLineEnd = document()->lastBlock().length() <= 1;
    if (!endsInLineEnd) {
        text += '\n';
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        text += ToDisplay(lines[i]);
        if (endsInLineEnd || i + 1 < lines.size()) {
            text += '\n';
        }
    }
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
}

void ResultsWindow::removeFirstLines(int count) {
    if (count <= 0) {
        return;
    }
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::Start);
    // Blocks count from 0, so this is the first line to stay, and selecting up to its start takes
    // the removed lines' ends too. Without such a block everything goes.
    QTextBlock last = document()->findBlockByNumber(count);
    if (last.isValid()) {
        cursor.setPosition(last.position(), QTextCursor::KeepAnchor);
    } else {
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    }
    cursor.removeSelectedText();
}

void ResultsWindow::keyPressEvent(QKeyEvent* event) {
    // Enter makes no new line here.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // An ignored key event passes on to the parent widget.
        event->ignore();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

}  // namespace quip
