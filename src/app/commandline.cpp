/*
 * Matches the whole first parameter, put in upper case, against the known switches, so "/s" sorts
 * but "/sort" gives None.
 */
#include "app/commandline.h"

#include "platform/textrules.h"

namespace quip {

StartupAction ParseSwitchText(std::string_view firstParameter) {
    const std::string upper = UpperAZ(firstParameter);
    if (upper == "/S") {
        return StartupAction::Sort;
    }
    if (upper == "/D") {
        return StartupAction::DeDupe;
    }
    return StartupAction::None;
}

}  // namespace quip
