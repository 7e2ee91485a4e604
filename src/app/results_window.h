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

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    class HeldLine;
    // How many blocks hold a line too long to show whole; shared with them,
    // since the document may outlive this object's own members.
    std::shared_ptr<int> m_heldLines = std::make_shared<int>(0);
};

}  // namespace quip
