/*
 * Turns bytes into QString and back by two separate routes, the locale's character set and
 * Windows-1252. Text must go back by the route it came, since the same bytes can mean different
 * characters in each.
 */
#include "ui/text.h"

#include "platform/codepage.h"

namespace quip {

QString LocalText(std::string_view bytes) {
    return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string LocalBytes(const QString& text) {
    return text.toLocal8Bit().toStdString();
}

QString TaglineText(std::string_view bytes) {
    const std::u16string text = DecodeCp1252ForDisplay(bytes);
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::optional<std::string> TaglineBytesExactly(const QString& text) {
    return EncodeCp1252Exactly(Utf16Of(text));
}

// The view borrows the string's storage: it must not outlive text or any change to it.
std::u16string_view Utf16Of(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

}  // namespace quip
