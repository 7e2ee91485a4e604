// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/profile.h"
#include "core/settings.h"

namespace quip {

inline constexpr std::size_t kMaxSettingLength = 1023;

// The editor started when the settings name none.
#ifdef _WIN32
inline constexpr std::string_view kDefaultEditor = "notepad.exe";
#else
inline constexpr std::string_view kDefaultEditor = "xdg-open";
#endif

// A text setting: the stored value, cut to its first 1023 characters.
std::string ReadTextSetting(const ProfileFile& ini, std::string_view section, std::string_view key);
// A setting's value as a message names it: its first 40 characters, and
// "..." after them when it is longer (a UTF-8 character is never cut in two).
std::string ShownSettingValue(std::string_view value);
// A flag: off only for the exact text "False".
bool FlagFromText(std::string_view text);
// A whole number: "0x"/"0X" before hexadecimal digits, else the whole-number
// rule; 100 when the text is no number.
std::int32_t SplitLinesFromText(std::string_view text);

// The LineEnds setting: "LF" or "Auto" in any letter case; every other text,
// "CRLF" and the empty one among them, gives the line-file layer's own rules.
LineEnds LineEndsFromText(std::string_view text);

// The DeDupeOrder setting: "File" in any letter case; every other text,
// "Sorted" and the empty one among them, gives the sorted de-dupe.
DedupeOrder DedupeOrderFromText(std::string_view text);

// Reads every setting in the order the main window needs them. The editor
// stays empty when none is stored (the window puts the default in).
Settings ReadSettings(const ProfileFile& ini);

}  // namespace quip
