#pragma once

#include <string>
#include <vector>

namespace velquin {

// What the end of start-up opens, decided from the keys the preferences held before this run
// touched them: a fresh install goes through the setup wizard; an install from before the wizard
// keeps its preferences, sees the upgrade notice once and is marked as set up; an existing install
// is never reset to "not set up".
struct FirstRunDecision {
    // Start-up writes setupCompleted = false before anything else reads it (a fresh install).
    static bool isFreshInstall(const std::vector<std::string> &keysBefore) { return keysBefore.empty(); }

    bool showSetup = false;
    bool showUpgradeNotice = false;
    bool markSetupCompleted = false;

    static FirstRunDecision decide(const std::vector<std::string> &keysBefore, bool setupCompleted,
                                   bool upgradeNoticeShown, bool headless);

    friend bool operator==(const FirstRunDecision &, const FirstRunDecision &) = default;
};

} // namespace velquin
