#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/lineends.h"

namespace quip {

// One tagline picked at random from a tagline file: every line that is not
// empty is as likely as every other, lines read by the rules of TextLineFile
// in one pass, holding only the line read and the line kept (reservoir
// sampling), by the line-end convention given. The same seed gives the same
// pick. Nothing when the file holds no line that is not empty; an IoError
// when it cannot be read.
std::optional<std::string> PickTagline(const std::string& path, std::uint64_t seed,
                                       LineEnds lineEnds = LineEnds::CrLf);

}  // namespace quip
