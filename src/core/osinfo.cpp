// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/osinfo.h"

#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include <unicode/dcfmtsym.h>
#include <unicode/locid.h>

#include <cstdlib>

#include "core/userlocale.h"

namespace quip {
namespace {

// The numbers at the start of text, up to the first character that is no digit.
int LeadingNumber(std::string_view& text) {
    int value = 0;
    while (!text.empty() && text.front() >= '0' && text.front() <= '9') {
        // Growth stops at nine digits, so value stays within int, but further digits are still
        // removed: "12345678901" gives 123456789 and the caller finds what follows the number.
        if (value < 100000000) {
            value = value * 10 + (text.front() - '0');
        }
        text.remove_prefix(1);
    }
    return value;
}

}  // namespace

std::string ShowOsVersion(const PlatformFacts& facts) {
    std::string name;
    std::int32_t build = 0;
    switch (facts.platformId) {
        case 1:
            name = "Windows 95";
            // For platform 1 only the low 16 bits count as the build, so 0x040003B6 shows as 950.
            build = static_cast<std::int32_t>(facts.build & 0xFFFFu);
            break;
        case 2:
            name = "Windows NT";
            build = static_cast<std::int32_t>(facts.build);
            break;
        default:
            return facts.otherName + " " + std::to_string(facts.major) + "." +
                   std::to_string(facts.minor);
    }
    // The parenthesis stays open, because a service pack goes inside it before the return closes
    // it.
    std::string line = name + " " + std::to_string(facts.major) + "." +
                       std::to_string(facts.minor) + " (Build " + std::to_string(build);
    if (!facts.servicePack.empty()) {
        line += ": " + facts.servicePack;
    }
    return line + ")";
}

PlatformFacts PlatformFactsFrom(std::string_view systemName, std::string_view release) {
    PlatformFacts facts;
    if (!systemName.empty()) {
        facts.otherName = std::string(systemName);
    }
    facts.major = LeadingNumber(release);
    // LeadingNumber has cut the major number off release, so "6.1.0-18" is now ".1.0-18". Without
    // a dot here the minor version stays 0.
    if (!release.empty() && release.front() == '.') {
        release.remove_prefix(1);
        facts.minor = LeadingNumber(release);
    }
    return facts;
}

PlatformFacts ReadPlatformFacts() {
    struct utsname names {};
    if (::uname(&names) != 0) {
        return {};
    }
    return PlatformFactsFrom(names.sysname, names.release);
}

std::uint64_t TotalPhysicalMemory() {
    struct sysinfo info {};
    if (::sysinfo(&info) != 0) {
        return 0;
    }
    // totalram counts units of this many bytes, and a unit of 0 is taken as 1. Widening before the
    // multiplication keeps a 32-bit long from overflowing.
    const std::uint64_t unit = info.mem_unit == 0 ? 1 : info.mem_unit;
    return static_cast<std::uint64_t>(info.totalram) * unit;
}

std::string KilobytesText(std::uint64_t bytes, std::string_view separator) {
    const std::string digits = std::to_string(bytes / 1024);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A separator goes in where the digits left are a multiple of three: in "32768" at i = 2.
        // The test of i keeps "768" from starting with one.
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            text += separator;
        }
        text += digits[i];
    }
    return text + " KB";
}

std::string UserThousandsSeparator() {
    const std::string name = UserLocaleFor("LC_NUMERIC");
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = name.empty() ? icu::Locale::getRoot() : icu::Locale(name.c_str());
    icu::DecimalFormatSymbols symbols(locale, status);
    std::string separator;
    if (U_SUCCESS(status)) {
        symbols.getConstSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol)
            .toUTF8String(separator);
    }
    // Covers both a failed ICU call and an empty symbol.
    return separator.empty() ? std::string(",") : separator;
}

}  // namespace quip
