// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quip {

// What the about box says of the system it runs on, read once at start.
struct PlatformFacts {
    int platformId = 0;  // 1: the Windows 95 family, 2: the Windows NT family, else other
    int major = 0;
    int minor = 0;
    std::uint32_t build = 0;
    std::string servicePack;
    // The name shown for any other platform ("Linux" from uname).
    std::string otherName = "Windows";
};

// The OS line of the about box, such as "Windows NT 4.0 (Build 1381: Service
// Pack 3)" or, for any other platform, "Linux 6.1".
std::string ShowOsVersion(const PlatformFacts& facts);

// Facts from the system's name and release as uname gives them: the major
// and minor version are the first two numbers of the release ("6.1.0-18" is
// 6 and 1); a part that is missing is 0.
PlatformFacts PlatformFactsFrom(std::string_view systemName, std::string_view release);
// The running system's facts; the defaults when they cannot be read.
PlatformFacts ReadPlatformFacts();

// The machine's total physical memory in bytes, counted in 64 bits; 0 when unknown.
std::uint64_t TotalPhysicalMemory();
// The memory text of the about box: whole kilobytes, grouped by threes with
// the separator, then " KB" ("32,768 KB").
std::string KilobytesText(std::uint64_t bytes, std::string_view separator);
// The thousands separator of the user's locale (LC_ALL, LC_NUMERIC, LANG), as
// UTF-8; "," when the locale gives none.
std::string UserThousandsSeparator();

}  // namespace quip
