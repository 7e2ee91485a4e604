// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quip {

// The character set of the user's locale for text (LC_CTYPE, by LC_ALL,
// LC_CTYPE and LANG), as the C library names it ("UTF-8", "ISO-8859-1",
// "ANSI_X3.4-1968" for the C locale and for a locale that is not installed).
std::string LocaleCharset();

// Text to and from the bytes of a character set that ICU's converters know.
class Charset {
public:
    // nullopt for a name ICU does not know.
    static std::optional<Charset> Named(const std::string& name);

    // Characters the character set cannot hold become "?".
    std::string encode(std::u16string_view text) const;
    // Bytes that are no character of the set become U+FFFD.
    std::u16string decode(std::string_view bytes) const;

private:
    struct Converter;
    std::shared_ptr<Converter> m_converter;
};

}  // namespace quip
