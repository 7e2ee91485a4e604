// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Debian's strfile and fortune (fortune-mod) as the judges of the fortune
// files the program writes, and the numbers of a strfile index.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

inline constexpr char kStrfile[] = "/usr/bin/strfile";
inline constexpr char kFortune[] = "/usr/games/fortune";

// The standard output of a command line (its paths are the test's own),
// which must succeed unless it may fail.
inline std::string Output(const std::string& command, bool mayFail = false) {
    std::string out;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char chunk[4096];
        std::size_t got = 0;
        while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
            out.append(chunk, got);
        }
        const int status = ::pclose(pipe);
        if (!mayFail) {
            EXPECT_EQ(status, 0) << command;
        }
    }
    return out;
}

// The 32-bit number, most significant byte first, at an index's byte at.
inline std::uint32_t NumberAt(const std::string& index, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value = (value << 8) | static_cast<unsigned char>(index.at(at + i));
    }
    return value;
}
