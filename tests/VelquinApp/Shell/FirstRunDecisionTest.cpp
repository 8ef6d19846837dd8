/*
 * Checks what a start does about first-run setup, given the settings keys stored earlier, two
 * flags and whether the run is headless. Each row is one install history, and the whole
 * FirstRunDecision is compared at once.
 */
#include "VelquinApp/Shell/FirstRunDecision.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velquin {
namespace {

struct FirstRunCase {
    const char *name;
    // Only key names are given here, not values: a setupCompleted key with the flag still false
    // marks an unfinished setup, while soundEnabled without that key marks an install older than
    // the wizard.
    std::vector<std::string> keysBefore;
    bool setupCompleted;
    bool upgradeNoticeShown;
    bool headless;
    FirstRunDecision expected;
};

class FirstRunDecisionTest : public ::testing::TestWithParam<FirstRunCase> {};

TEST_P(FirstRunDecisionTest, OpensTheWizardOnlyForAFreshOrUnfinishedInstall)
{
    const FirstRunCase &c = GetParam();
    EXPECT_EQ(FirstRunDecision::decide(c.keysBefore, c.setupCompleted, c.upgradeNoticeShown, c.headless), c.expected);
}

const std::vector<std::string> none;
const std::vector<std::string> unfinished{"setupCompleted", "soundEnabled"};
const std::vector<std::string> noticeOnly{"accessibilityUpgradeNoticeShown"};
const std::vector<std::string> beforeTheWizard{"soundEnabled", "sessionName"};

// Headless turns off the first two results but not the third: BeforeTheWizard gives {false, true,
// true}, its headless row {false, false, true}.
INSTANTIATE_TEST_SUITE_P(
    Installs, FirstRunDecisionTest,
    ::testing::Values(
        FirstRunCase{"Fresh", none, false, false, false, {true, false, false}},
        FirstRunCase{"FreshHeadless", none, false, false, true, {false, false, false}},
        FirstRunCase{"Unfinished", unfinished, false, false, false, {true, false, false}},
        FirstRunCase{"Finished", unfinished, true, false, false, {false, false, false}},
        FirstRunCase{"NoticeKeyOnly", noticeOnly, true, true, false, {false, false, false}},
        FirstRunCase{"BeforeTheWizard", beforeTheWizard, false, false, false, {false, true, true}},
        FirstRunCase{"BeforeTheWizardNoticeSeen", beforeTheWizard, false, true, false, {false, false, true}},
        FirstRunCase{"BeforeTheWizardHeadless", beforeTheWizard, false, false, true, {false, false, true}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace velquin
