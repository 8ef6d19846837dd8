/*
 * Turns the keys stored before this run, two progress flags and the headless switch into flags for
 * the caller to act on; nothing is written here.
 */
#include "VelquinApp/Shell/FirstRunDecision.h"

#include "VelquinApp/Settings/Settings.h"

#include <algorithm>

namespace velquin {

FirstRunDecision FirstRunDecision::decide(const std::vector<std::string> &keysBefore, bool setupCompleted,
                                          bool upgradeNoticeShown, bool headless)
{
    const auto holds = [&](std::string_view key) {
        return std::find(keysBefore.begin(), keysBefore.end(), key) != keysBefore.end();
    };
    FirstRunDecision decision;
    // A list with other keys but neither of these two falls through to the upgrade path below.
    if (keysBefore.empty() || holds(SettingsKeys::setupCompleted) ||
        holds(SettingsKeys::accessibilityUpgradeNoticeShown)) {
        decision.showSetup = !setupCompleted && !headless;
        return decision;
    }
    decision.showUpgradeNotice = !headless && !upgradeNoticeShown;
    // Set even when headless, where the notice stays off.
    decision.markSetupCompleted = true;
    return decision;
}

} // namespace velquin
