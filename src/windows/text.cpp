// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/text.h"

#include <QLineEdit>

#include "core/codepage.h"

namespace quip {

// Converts between bytes and Qt text by two routes: names follow the locale, taglines one
// process-wide code page. Replacing that page affects later conversions only; text already decoded
// stays as it was. NameBox keeps the original bytes beside the text, since decoding may lose some.
QString LocalText(std::string_view bytes) {
    return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string LocalBytes(const QString& text) {
    return text.toLocal8Bit().toStdString();
}

namespace {

CodePage& TaglineCodePage() {
    static CodePage page;
    return page;
}

}  // namespace

void SetTaglineCodePage(const CodePage& page) {
    TaglineCodePage() = page;
}

QString TaglineText(std::string_view bytes) {
    return TaglineText(bytes, nullptr);
}

QString TaglineText(std::string_view bytes, bool* exact) {
    const std::u16string text = TaglineCodePage().decodeForDisplay(bytes, exact);
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

void AppendTaglineText(QString& text, std::string_view bytes, bool* exact) {
    if (!TaglineCodePage().isWindows1252()) {
        text += TaglineText(bytes, exact);
        return;
    }
    if (exact != nullptr) {
        *exact = true;
    }
    const qsizetype at = text.size();
    // One byte makes one UTF-16 unit: 3 bytes after 5 characters resize the text to 8 and decode
    // from index 5.
    text.resize(at + static_cast<qsizetype>(bytes.size()));
    DecodeCp1252ForDisplayInto(bytes, reinterpret_cast<char16_t*>(text.data() + at));
}

std::optional<std::string> TaglineBytesExactly(const QString& text) {
    return TaglineCodePage().encodeExactly(Utf16Of(text));
}

std::string TaglineBytes(std::u16string_view text) {
    return TaglineCodePage().encode(text);
}

void NameBox::show(QLineEdit* box, std::string bytes) {
    m_box = box;
    m_bytes = std::move(bytes);
    m_box->setText(LocalText(m_bytes));
    // Read back from the box, which may alter what it is given, so that bytes() compares like with
    // like.
    m_shown = m_box->text();
}

std::string NameBox::bytes() const {
    if (m_box == nullptr) {
        return m_bytes;
    }
    const QString text = m_box->text();
    // Text typed back to what was shown also yields the original bytes.
    return text == m_shown ? m_bytes : LocalBytes(text);
}

std::u16string_view Utf16Of(const QString& text) {
    // The view borrows the string's storage, so the string must outlive it unchanged.
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

}  // namespace quip
