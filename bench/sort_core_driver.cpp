// SPDX-License-Identifier: GPL-3.0-or-later
// The sort's core alone, in process: loads a tagline file as the sort does,
// then sorts its lines in the given locale on the given numbers of threads,
// each a few times over, and prints the median time of each on standard error
// and a checksum of each order on standard output (the orders must agree).
//
//   sort_core_driver FILE LOCALE RUNS THREADS...

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/collate.h"
#include "core/wholefile.h"
#include "core/workers.h"

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s FILE LOCALE RUNS THREADS...\n", argv[0]);
        return 2;
    }
    const quip::LineList list = quip::LoadWholeFile(argv[1]);
    const int runs = std::max(1, std::atoi(argv[3]));
    for (int a = 4; a < argc; ++a) {
        const auto threads = static_cast<unsigned>(std::atoi(argv[a]));
        quip::SetWorkerThreads(threads);
        std::vector<double> ms;
        std::vector<std::string_view> lines;
        for (int run = 0; run < runs; ++run) {
            lines = list.lines;
            const auto start = std::chrono::steady_clock::now();
            quip::SortLinesInLocale(lines, argv[2]);
            ms.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
        }
        std::sort(ms.begin(), ms.end());
        unsigned long long sum = 0;
        for (std::string_view line : lines) {
            sum = sum * 1000003 + static_cast<unsigned long long>(line.data() - list.text.data());
        }
        std::printf("%llx\n", sum);
        std::fprintf(stderr, "%u threads: median %.1f ms\n", threads, ms[ms.size() / 2]);
    }
    return 0;
}
