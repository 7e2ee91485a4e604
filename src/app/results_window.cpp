#include "app/results_window.h"

#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>

#include "platform/codepage.h"
#include "ui/text.h"

namespace quip {
namespace {

// Laying out a line on screen costs tens of bytes and a fraction of a
// microsecond for each of its characters, however few of them show; so a
// longer line shows only its beginning, and its block holds the whole line.
constexpr std::size_t kShownLength = 4096;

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
    setUndoRedoEnabled(false);
}

int ResultsWindow::lineCount() const {
    const QTextDocument* doc = document();
    int blocks = doc->blockCount();
    return doc->lastBlock().length() <= 1 ? blocks - 1 : blocks;
}

std::vector<std::string> ResultsWindow::lines() const {
    std::vector<std::string> out;
    const int count = lineCount();
    out.reserve(static_cast<std::size_t>(count));
    // The whole text at once, its lines parted by paragraph separators: much
    // faster than walking the blocks for a results window of many lines.
    const QString raw = document()->toRawText();
    const std::u16string_view text = Utf16Of(raw);
    const std::size_t size = text.size();
    std::size_t start = 0;
    for (int i = 0; i < count && start <= size; ++i) {
        std::size_t end = start;
        while (end < size && text[end] != QChar::ParagraphSeparator) {
            ++end;
        }
        out.push_back(TaglineBytes(text.substr(start, end - start)));
        start = end + 1;
    }
    if (*m_heldLines > 0) {
        int i = 0;
        for (QTextBlock block = document()->begin(); block.isValid() && i < count;
             block = block.next(), ++i) {
            if (const std::string* held = HeldLine::Of(block)) {
                out[static_cast<std::size_t>(i)] = *held;
            }
        }
    }
    return out;
}

void ResultsWindow::appendLines(const std::vector<std::string>& lines) {
    if (lines.empty()) {
        return;
    }
    QString text;
    const bool endsInLineEnd = document()->lastBlock().length() <= 1;
    const int firstBlock = document()->lastBlock().blockNumber() + (endsInLineEnd ? 0 : 1);
    if (!endsInLineEnd) {
        text += '\n';
    }
    std::vector<std::size_t> longLines;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // A line that does not come back from what it shows (invalid UTF-8,
        // a byte the code page leaves undefined) is held as well.
        bool exact = true;
        text += TaglineText(std::string_view(lines[i]).substr(0, kShownLength), &exact);
        if (lines[i].size() > kShownLength || !exact) {
            longLines.push_back(i);
        }
        if (endsInLineEnd || i + 1 < lines.size()) {
            text += '\n';
        }
    }
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    for (std::size_t i : longLines) {
        QTextBlock block = document()->findBlockByNumber(firstBlock + static_cast<int>(i));
        block.setUserData(new HeldLine(lines[i], block.text(), m_heldLines));
    }
}

void ResultsWindow::removeFirstLines(int count) {
    if (count <= 0) {
        return;
    }
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::Start);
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
        event->ignore();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

}  // namespace quip
