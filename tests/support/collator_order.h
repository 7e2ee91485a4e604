// SPDX-License-Identifier: GPL-3.0-or-later
// The sort's order checked against ICU's collator itself, pair by pair: the
// lines without their hyphens and apostrophes never compare greater than the
// next; where they compare equal, hyphens and apostrophes break the tie (a
// line without them first), and lines still equal keep their file order.
#pragma once

#include <gtest/gtest.h>
#include <unicode/ucol.h>

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/codepage.h"
#include "core/collate.h"

inline std::u16string WithoutHyphensAndApostrophes(const quip::CodePage& page,
                                                   const std::string& line) {
    std::string kept;
    for (char c : line) {
        if (c != '-' && c != '\'') {
            kept += c;
        }
    }
    return page.decode(kept);
}

inline std::string HyphensAndApostrophes(const std::string& line) {
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '-' || line[i] == '\'') {
            out += std::to_string(i) + line[i];
        }
    }
    return out;
}

// Sorts lines of the code page and checks the order pair by pair.
inline void ExpectCollatorOrder(const std::vector<std::string>& lines, const std::string& locale,
                                const quip::CodePage& page) {
    std::vector<std::string_view> views(lines.begin(), lines.end());
    quip::SortLinesInLocale(views, locale, {.utf8 = page.isUtf8(), .byteTable = page.byteTable()});

    std::map<const char*, std::size_t> fileIndex;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        fileIndex[lines[i].data()] = i;
    }
    std::vector<std::size_t> order;
    for (std::string_view v : views) {
        ASSERT_TRUE(fileIndex.count(v.data()) == 1);
        ASSERT_EQ(v.size(), lines[fileIndex[v.data()]].size());
        order.push_back(fileIndex[v.data()]);
    }
    std::vector<std::size_t> everyLine = order;
    std::sort(everyLine.begin(), everyLine.end());
    ASSERT_TRUE(std::adjacent_find(everyLine.begin(), everyLine.end()) == everyLine.end())
        << "a line came out twice";
    ASSERT_EQ(everyLine.size(), lines.size());

    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_open(locale.c_str(), &status);
    ASSERT_TRUE(U_SUCCESS(status));
    ucol_setStrength(collator, UCOL_SECONDARY);
    for (std::size_t k = 1; k < order.size(); ++k) {
        const std::string& a = lines[order[k - 1]];
        const std::string& b = lines[order[k]];
        const std::u16string ka = WithoutHyphensAndApostrophes(page, a);
        const std::u16string kb = WithoutHyphensAndApostrophes(page, b);
        UCollationResult r = ucol_strcoll(collator, ka.data(), static_cast<int32_t>(ka.size()),
                                          kb.data(), static_cast<int32_t>(kb.size()));
        ASSERT_NE(r, UCOL_GREATER) << "\"" << a << "\" before \"" << b << "\"";
        if (r == UCOL_EQUAL) {
            std::string ta = HyphensAndApostrophes(a), tb = HyphensAndApostrophes(b);
            ASSERT_FALSE(!ta.empty() && tb.empty()) << "\"" << a << "\" before \"" << b << "\"";
            if (ta == tb) {
                ASSERT_LT(order[k - 1], order[k])
                    << "file order lost: \"" << a << "\", \"" << b << "\"";
            }
        }
    }
    ucol_close(collator);
}
