// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/settings_file.h"

#include <algorithm>
#include <optional>

#include "core/codepage.h"
#include "core/textrules.h"

namespace quip {

// Turns the text values of a settings file into a filled Settings. ReadSettings fetches each value
// through ReadTextSetting, which caps its length in bytes, and hands it to the converter for its
// type. The converters raise nothing for text they don't know but fall back to a default, so a
// missing key and a misspelt value both leave a usable setting.
std::string ReadTextSetting(const ProfileFile& ini, std::string_view section,
                            std::string_view key) {
    std::string value = ini.read(section, key);
    if (value.size() > kMaxSettingLength) {
        value.resize(kMaxSettingLength);
    }
    return value;
}

bool FlagFromText(std::string_view text) {
    // A missing key reads as "" and so means on; so does "false" in small letters.
    return text != "False";
}

std::int32_t SplitLinesFromText(std::string_view text) {
    std::string number(text);
    // "0x1F" becomes "$1F" for the parser; a bare "0x" has no digits and is passed on unchanged.
    if (number.size() > 2 && number[0] == '0' && (number[1] == 'x' || number[1] == 'X')) {
        number.replace(0, 2, "$");
    }
    return ParseWholeNumber(number).value_or(100);
}

namespace {

bool SameLetters(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters from b as a holds.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return UpperAZ(std::string_view(&x, 1)) == UpperAZ(std::string_view(&y, 1));
           });
}

}  // namespace

LineEnds LineEndsFromText(std::string_view text) {
    if (SameLetters(text, "LF")) {
        return LineEnds::Lf;
    }
    if (SameLetters(text, "Auto")) {
        return LineEnds::Auto;
    }
    return LineEnds::CrLf;
}

DedupeOrder DedupeOrderFromText(std::string_view text) {
    return SameLetters(text, "File") ? DedupeOrder::File : DedupeOrder::Sorted;
}

std::string ShownSettingValue(std::string_view value) {
    constexpr std::size_t kShown = 40;
    std::size_t end = 0;
    // Counts characters but moves end in bytes: 40 two-byte characters leave end at 80. The do
    // loop takes at least one byte, so malformed text can't stall it.
    for (std::size_t characters = 0; end < value.size() && characters < kShown; ++characters) {
        // On to the next character's first byte (a UTF-8 continuation byte is 10xxxxxx).
        do {
            ++end;
        } while (end < value.size() && (static_cast<unsigned char>(value[end]) & 0xC0) == 0x80);
    }
    // A value of exactly 40 characters ends with end at its size and gets no dots.
    return end < value.size() ? std::string(value.substr(0, end)) + "..." : std::string(value);
}

Settings ReadSettings(const ProfileFile& ini) {
    Settings s;
    s.tagFileName = ReadTextSetting(ini, "Defaults", "TagFile");
    s.dumpFileName = ReadTextSetting(ini, "Defaults", "DumpFile");
    s.backupFileName = ReadTextSetting(ini, "Backup", "BackupFile");
    s.editorName = ReadTextSetting(ini, "Preferences", "Editor");
    s.splitOn = FlagFromText(ReadTextSetting(ini, "Preferences", "Split"));
    s.markersOn = FlagFromText(ReadTextSetting(ini, "Preferences", "PellixMarkers"));
    s.splitLineCount = SplitLinesFromText(ReadTextSetting(ini, "Preferences", "SplitLines"));
    const std::string codePage = ReadTextSetting(ini, "Preferences", "CodePage");
    if (std::optional<CodePage> page = CodePage::Named(codePage)) {
        s.codePage = *page;
    } else {
        // codePage keeps its default here, and the text is kept for the warning.
        s.unknownCodePage = codePage;
    }
    s.lineEnds = LineEndsFromText(ReadTextSetting(ini, "Preferences", "LineEnds"));
    s.mergeCodePage = SingleByteSourcePage(ReadTextSetting(ini, "Preferences", "MergeCodePage"));
    s.dedupeOrder = DedupeOrderFromText(ReadTextSetting(ini, "Preferences", "DeDupeOrder"));
    return s;
}

}  // namespace quip
