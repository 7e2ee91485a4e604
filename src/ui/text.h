#pragma once

// The two ways bytes become text on screen and back.

#include <QString>

#include <optional>
#include <string>
#include <string_view>

class QLineEdit;

namespace quip {

// Names and the program's own texts (file names, settings values, the
// messages of the boxes, the command-line switch): bytes of the user's
// locale, as the file system and the terminal take them.
QString LocalText(std::string_view bytes);
std::string LocalBytes(const QString& text);

// Tagline text (the results window, the search text): bytes of the tagline
// file's code page, Windows-1252, shown with NUL, LF and CR as their control
// pictures; and back, only when the code page holds every character of the
// text.
QString TaglineText(std::string_view bytes);
std::optional<std::string> TaglineBytesExactly(const QString& text);

// A text box that shows a name held as bytes, as LocalText. While the box
// still shows what it was given, the name's own bytes come back, so a name
// that is no valid text in the locale's character set still names its own
// file; once the text is changed, the bytes of the text as it stands.
class NameBox {
public:
    void show(QLineEdit* box, std::string bytes);
    std::string bytes() const;

private:
    QLineEdit* m_box = nullptr;
    QString m_shown;
    std::string m_bytes;
};

// The UTF-16 code units of a text, as the code page layer takes them.
std::u16string_view Utf16Of(const QString& text);

}  // namespace quip
