// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quip {

// Files are bytes in the Windows-1252 code page. Decoding is used only to
// compare and to show lines; encoding gives back exactly the bytes decoded.
// The five bytes the code page leaves undefined map to the C1 controls of the
// same value. NUL, LF and CR, which the results window cannot hold inside a
// line, show as the control pictures U+2400, U+240A and U+240D.
char16_t Cp1252ToUnicode(unsigned char byte);
std::u16string DecodeCp1252(std::string_view bytes);
// For the results window: as DecodeCp1252, with the control pictures.
std::u16string DecodeCp1252ForDisplay(std::string_view bytes);
// As DecodeCp1252ForDisplay, into out, which has room for bytes.size() characters.
void DecodeCp1252ForDisplayInto(std::string_view bytes, char16_t* out);
// Characters the code page cannot hold become "?".
std::string EncodeCp1252(std::u16string_view text);
// The bytes of a text only when the code page holds every character of it.
std::optional<std::string> EncodeCp1252Exactly(std::u16string_view text);

// The byte order mark that may begin a UTF-8 file.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// The code page of the tagline files, as the settings name it: Windows-1252
// (the rules above), UTF-8, or a single-byte code page of ICU's converters
// that keeps ASCII in place (IBM437, ISO-8859-15, KOI8-R, ...). Files stay
// bytes; a code page only decodes them to compare and to show them, and
// encodes typed text back.
//
// UTF-8 bytes that are no valid UTF-8 decode to U+FFFD and are never changed
// on disk. In UTF-8 the control pictures are characters of their own: a line
// holding NUL, LF or CR, or invalid bytes, shows them as pictures or U+FFFD and
// cannot be encoded back from what it shows (see decodeForDisplay).
class CodePage {
public:
    // Windows-1252.
    CodePage() = default;
    // The code page of a settings value: "" gives Windows-1252; nullopt for a
    // name ICU's converters do not know, or one that is neither UTF-8 nor a
    // single-byte code page with ASCII in its place.
    static std::optional<CodePage> Named(std::string_view name);

    bool isWindows1252() const { return !m_utf8 && !m_table; }
    bool isUtf8() const { return m_utf8; }
    // The character of each byte of a single-byte code page other than
    // Windows-1252 (U+FFFD where there is none); else nullptr.
    const std::array<char16_t, 256>* byteTable() const;

    // The text of bytes, for comparing: what cannot be decoded is U+FFFD.
    std::u16string decode(std::string_view bytes) const;
    // The text for the windows, with NUL, LF and CR as control pictures.
    // exact, when given, says whether encode gives back exactly the bytes.
    std::u16string decodeForDisplay(std::string_view bytes, bool* exact = nullptr) const;
    // Characters the code page cannot hold become "?".
    std::string encode(std::u16string_view text) const;
    // The bytes of a text only when the code page holds every character of it.
    std::optional<std::string> encodeExactly(std::u16string_view text) const;

private:
    struct Table;
    bool encodeInto(std::u16string_view text, std::string& out) const;

    bool m_utf8 = false;
    std::shared_ptr<const Table> m_table;  // a single-byte code page other than Windows-1252
};

// The single-byte page a name gives (the MergeCodePage setting): empty,
// unknown names and UTF-8 give Windows-1252.
CodePage SingleByteSourcePage(std::string_view name);

}  // namespace quip
