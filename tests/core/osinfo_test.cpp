// SPDX-License-Identifier: GPL-3.0-or-later
// The OS line and the memory text of the about box.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>

#include "core/osinfo.h"

namespace {

// One row pairs the facts handed to ShowOsVersion with the exact line expected back, so a change
// to spacing or punctuation in the about box shows up here.
struct OsCase {
    quip::PlatformFacts facts;
    const char* line;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of
// OsCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const OsCase& c, std::ostream* os) {
    *os << c.line;
}

class ShowOsVersionTest : public testing::TestWithParam<OsCase> {};

TEST_P(ShowOsVersionTest, NamesThePlatform) {
    EXPECT_EQ(quip::ShowOsVersion(GetParam().facts), GetParam().line);
}

// Leaves otherName as PlatformFacts sets it, which gives the Windows wording. The Linux row is
// built with PlatformFactsFrom instead.
quip::PlatformFacts Facts(int id, int major, int minor, std::uint32_t build, const char* pack) {
    quip::PlatformFacts f;
    f.platformId = id;
    f.major = major;
    f.minor = minor;
    f.build = build;
    f.servicePack = pack;
    return f;
}

// In 0x040A08AE the low half 0x08AE is 2222 and the high half repeats version 4.10, while platform
// 2 shows its build number whole. An empty service pack drops the colon as well, and " A " keeps
// its blanks. Platform 0 shows neither build nor pack, hence "ignored".
INSTANTIATE_TEST_SUITE_P(
    Lines, ShowOsVersionTest,
    testing::Values(OsCase{Facts(2, 4, 0, 1381, "Service Pack 3"),
                           "Windows NT 4.0 (Build 1381: Service Pack 3)"},
                    OsCase{Facts(2, 3, 51, 1057, ""), "Windows NT 3.51 (Build 1057)"},
                    // The Windows 95 family keeps the low 16 bits of the build number.
                    OsCase{Facts(1, 4, 10, 0x040A08AE, ""), "Windows 95 4.10 (Build 2222)"},
                    OsCase{Facts(1, 4, 0, 0x04000000u | 950, " A "),
                           "Windows 95 4.0 (Build 950:  A )"},
                    OsCase{Facts(0, 3, 10, 1234, "ignored"), "Windows 3.10"},
                    OsCase{quip::PlatformFacts{}, "Windows 0.0"},
                    OsCase{quip::PlatformFactsFrom("Linux", "6.1.0-18-amd64"), "Linux 6.1"}));

struct ReleaseCase {
    const char* release;
    int major;
    int minor;
};

void PrintTo(const ReleaseCase& c, std::ostream* os) {
    *os << '"' << c.release << '"';
}

class ReleaseTest : public testing::TestWithParam<ReleaseCase> {};

// The system name must arrive unchanged in otherName with platformId 0, whatever the release text
// holds.
TEST_P(ReleaseTest, TakesTheFirstTwoNumbers) {
    const quip::PlatformFacts f = quip::PlatformFactsFrom("Linux", GetParam().release);
    EXPECT_EQ(f.platformId, 0);
    EXPECT_EQ(f.otherName, "Linux");
    EXPECT_EQ(f.major, GetParam().major);
    EXPECT_EQ(f.minor, GetParam().minor);
}

// Numbers are read whole, so "6.10" gives minor 10 and not 1. What follows the second number is
// ignored, and a part that is missing or no number counts as 0, as in "4", "4.x" and "".
INSTANTIATE_TEST_SUITE_P(Releases, ReleaseTest,
                         testing::Values(ReleaseCase{"6.1.0-18-amd64", 6, 1},
                                         ReleaseCase{"5.15.153.1-microsoft", 5, 15},
                                         ReleaseCase{"6.10", 6, 10}, ReleaseCase{"4", 4, 0},
                                         ReleaseCase{"4.x", 4, 0}, ReleaseCase{"", 0, 0}));

// The real version differs from machine to machine, so the test asks just for a major number above
// 0. It expects to run on Linux.
TEST(PlatformFactsTest, RunningSystemIsNamed) {
    const quip::PlatformFacts f = quip::ReadPlatformFacts();
    EXPECT_EQ(f.otherName, "Linux");
    EXPECT_GT(f.major, 0);
}

// The separator is a string and not a char because it may take several bytes, as in the last row
// of the table.
struct MemoryCase {
    std::uint64_t bytes;
    const char* separator;
    const char* text;
};

void PrintTo(const MemoryCase& c, std::ostream* os) {
    *os << c.bytes << " bytes";
}

class KilobytesTextTest : public testing::TestWithParam<MemoryCase> {};

TEST_P(KilobytesTextTest, GroupsWholeKilobytes) {
    EXPECT_EQ(quip::KilobytesText(GetParam().bytes, GetParam().separator), GetParam().text);
}

// 1049599 is one byte short of 1025 KB and gives 1,024. A 32-bit count would turn 4 GiB + 1024
// bytes into 1 KB. The last text is split into pieces because a hex escape swallows the hex digits
// after it: "\xAF048" would be read as one escape.
INSTANTIATE_TEST_SUITE_P(
    Totals, KilobytesTextTest,
    testing::Values(MemoryCase{33554432, ",", "32,768 KB"}, MemoryCase{655360, ",", "640 KB"},
                    MemoryCase{1073741824, ",", "1,048,576 KB"},
                    MemoryCase{1049599, ",", "1,024 KB"},  // the remainder is dropped
                    // Beyond 4 GiB nothing wraps.
                    MemoryCase{24ull << 30, ",", "25,165,824 KB"},
                    MemoryCase{(4ull << 30) + 1024, ",", "4,194,305 KB"},
                    MemoryCase{1023, ",", "0 KB"}, MemoryCase{33554432, ".", "32.768 KB"},
                    MemoryCase{1073741824, "\xE2\x80\xAF",
                               "1\xE2\x80\xAF"
                               "048\xE2\x80\xAF"
                               "576 KB"}));

// The bound also guards the unit: a total given in kilobytes would fail on a machine with up to 64
// GiB.
TEST(TotalPhysicalMemoryTest, IsTheMachinesWholeMemory) {
    // No machine that runs these tests has less than 64 MiB.
    EXPECT_GT(quip::TotalPhysicalMemory(), 64ull << 20);
}

struct LocaleCase {
    const char* lcAll;
    const char* lang;
    const char* separator;
};

void PrintTo(const LocaleCase& c, std::ostream* os) {
    *os << "LC_ALL=" << c.lcAll << " LANG=" << c.lang;
}

class ThousandsSeparatorTest : public testing::TestWithParam<LocaleCase> {
protected:
    // The environment belongs to the whole process, so values left behind would reach later tests.
    // TearDown also runs after a failed expectation.
    void TearDown() override {
        ::unsetenv("LC_ALL");
        ::unsetenv("LC_NUMERIC");
        ::unsetenv("LANG");
    }
};

// LC_NUMERIC ranks between LC_ALL and LANG, so a value from the caller's shell would hide the LANG
// under test. An LC_ALL that is set but empty counts as not set.
TEST_P(ThousandsSeparatorTest, ComesFromTheUsersLocale) {
    ::unsetenv("LC_NUMERIC");
    ::setenv("LC_ALL", GetParam().lcAll, 1);
    ::setenv("LANG", GetParam().lang, 1);
    EXPECT_EQ(quip::UserThousandsSeparator(), GetParam().separator);
}

// The third row shows LC_ALL winning over LANG. The C locale has no separator of its own, so "C"
// and the empty row show the fallback to a comma.
INSTANTIATE_TEST_SUITE_P(Locales, ThousandsSeparatorTest,
                         testing::Values(LocaleCase{"", "en_US.UTF-8", ","},
                                         LocaleCase{"", "de_DE.UTF-8", "."},
                                         LocaleCase{"de_DE.UTF-8", "en_US.UTF-8", "."},
                                         LocaleCase{"", "C", ","}, LocaleCase{"", "", ","}));

}  // namespace
