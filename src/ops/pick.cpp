#include "ops/pick.h"

#include <random>

#include "ops/textlinefile.h"

namespace quip {

std::optional<std::string> PickTagline(const std::string& path, std::uint64_t seed,
                                       LineEnds lineEnds) {
    std::mt19937_64 random(seed);
    TextLineFile file;
    file.SetLineEnds(lineEnds);
    file.OpenForReading(path);
    std::optional<std::string> kept;
    std::uint64_t seen = 0;
    std::string line;
    while (file.ReadLine(line)) {
        if (line.empty()) {
            continue;
        }
        // The n-th tagline takes the place of the one kept with chance 1/n, so
        // each of the n so far is kept with chance 1/n.
        ++seen;
        if (std::uniform_int_distribution<std::uint64_t>(0, seen - 1)(random) == 0) {
            if (kept) {
                kept->assign(line);
            } else {
                kept.emplace(line);
            }
        }
    }
    file.Close();
    return kept;
}

}  // namespace quip
