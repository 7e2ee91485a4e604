#pragma once

#include <string_view>

namespace quip {

enum class StartupAction { None, Sort, DeDupe };

// The action of the first command-line parameter: "/S" sorts and "/D"
// de-dupes, in any letter case; anything else is no switch.
StartupAction ParseSwitchText(std::string_view firstParameter);

}  // namespace quip
