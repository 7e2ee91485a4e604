// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPlainTextEdit>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quip {

// The results window: an editable list of text lines. Lines travel in and out
// as the bytes of the tagline file's code page; what the user types is encoded
// the same way. Its line count leaves out an empty last line. A line too long
// to show whole shows its beginning and still travels out whole, unless the
// user changes it.
//
// The user's own typing can be undone; a change an operation makes (lines
// appended or taken out, the window cleared) starts a new undo history. Tab
// moves the focus on. A local file dropped on the window is handed to the
// main window (fileDropped) and never inserted as text; dropped text is.
class ResultsWindow : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit ResultsWindow(QWidget* parent = nullptr);

    int lineCount() const;
    // Every line, as bytes, in order.
    std::vector<std::string> lines() const;
    // Appends lines at the end, each as a new last line, in one edit.
    void appendLines(const std::vector<std::string>& lines);
    // Removes the first count lines.
    void removeFirstLines(int count);

signals:
    // One local file, not a folder, was dropped on the window.
    void fileDropped(const QString& path);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    class HeldLine;
    // Whether a character of the document's raw text ends a line: a block's
    // end, or a line separator inside a block.
    static bool IsLineEnd(QChar c);
    // The file a drag would open: one local file that is not a folder; else "".
    static QString DroppedFile(const QMimeData* source);
    static bool HoldsLocalFiles(const QMimeData* source);
    static bool TakeFileDrag(QDragMoveEvent* event);
    bool FromElsewhere(const QDropEvent* event) const;
    // How many blocks hold a line too long to show whole; shared with them,
    // since the document may outlive this object's own members.
    std::shared_ptr<int> m_heldLines = std::make_shared<int>(0);
};

}  // namespace quip
