// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The two ways bytes become text on screen and back.

#include <QString>

#include <optional>
#include <string>
#include <string_view>

#include "core/codepage.h"

class QLineEdit;

namespace quip {

// Names and the program's own texts (file names, settings values, the
// messages of the boxes, the command-line switch): bytes of the user's
// locale, as the file system and the terminal take them.
QString LocalText(std::string_view bytes);
std::string LocalBytes(const QString& text);

// Tagline text (the results window, the search text): bytes of the tagline
// files' code page (Windows-1252 unless the settings name another), shown with
// NUL, LF and CR as their control pictures; and back, only when the code page
// holds every character of the text.
QString TaglineText(std::string_view bytes);
std::optional<std::string> TaglineBytesExactly(const QString& text);
// The same, as the results window needs them: exact, when given, says whether
// TaglineBytes of the text gives back exactly the bytes; and back with "?" for
// a character the code page cannot hold.
QString TaglineText(std::string_view bytes, bool* exact);
std::string TaglineBytes(std::u16string_view text);
// As TaglineText(bytes, exact), at the end of text: with Windows-1252, straight
// into the text's own storage (the results window's fast path for many lines).
void AppendTaglineText(QString& text, std::string_view bytes, bool* exact);
// The code page of the texts above, from the settings loaded at start.
void SetTaglineCodePage(const CodePage& page);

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
