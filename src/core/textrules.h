// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quip {

// Upper-cases the letters a to z only; every other byte stays as it is.
std::string UpperAZ(std::string_view text);
void UpperAZInPlace(std::string& text);

// UTF-8 text with Unicode simple case folding (as ICU folds), into out. A byte
// that is no part of valid UTF-8 stays one character of its own, written as
// bytes valid UTF-8 never holds (those of the code point U+DC00 plus the
// byte), so it matches only itself and never part of a real character.
void FoldCaseUtf8Into(std::string_view text, std::string& out);

// The whole-number rule: leading blanks, then an optional sign and decimal
// digits, or "$" and up to eight hexadecimal digits (the 32-bit pattern);
// nothing may follow, and the value must fit a signed 32-bit number.
std::optional<std::int32_t> ParseWholeNumber(std::string_view text);

}  // namespace quip
