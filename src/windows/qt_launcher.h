// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ops/editor.h"

namespace quip {

// Starts programs through Qt, detached: they live on when this program ends.
class QtLauncher : public Launcher {
public:
    bool start(const std::vector<std::string>& command, const std::string& folder) override;
};

}  // namespace quip
