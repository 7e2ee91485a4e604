#pragma once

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

}  // namespace quip
