/*
 * Tests how starting the screen saver and checking for permission turn into a state and a message.
 * A fake activator holds each answer until a Wakeup fires, so a test decides when an attempt ends.
 * The table feeds one automation object a series of checks and starts and compares its state and
 * message after each. Two further tests keep a start open, to see that more presses join it and
 * that destroying the automation meanwhile does no harm.
 */
#include "VelquinApp/ScreenSave/SystemScreenSaverAutomation.h"

#include "HerdrClient/Support/Async/Wakeup.h"
#include "support/AwaitTask.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include <deque>
#include <memory>
#include <optional>
#include <string>

namespace velquin {
namespace {

using Outcome = ScreenSaverActivation::Outcome;
using State = ScreenSaverAutomationState;

// Answers each call with the next scripted outcome once the test releases it.
class FakeActivator final : public ScreenSaverActivating {
public:
    Task<ScreenSaverActivation> activate() override
    {
        // Counted before the first wait, so a test sees the attempt while it is still running.
        ++activations;
        Task<ScreenSaverActivation> answering = answer(release);
        ScreenSaverActivation result = co_await answering;
        co_return result;
    }
    Task<ScreenSaverActivation> probe() override
    {
        ++probes;
        Task<ScreenSaverActivation> answering = answer(release);
        ScreenSaverActivation result = co_await answering;
        co_return result;
    }
    bool openSettings() override
    {
        ++settingsOpened;
        return true;
    }

    std::deque<ScreenSaverActivation> outcomes;
    Wakeup release;
    int activations = 0;
    int probes = 0;
    int settingsOpened = 0;

private:
    // The coroutine keeps its own copy of the wakeup. Firing `release` wakes it, while giving
    // `release` a new Wakeup afterwards affects only later calls. An outcome must be queued before
    // the wakeup fires, since front() needs a non-empty queue.
    Task<ScreenSaverActivation> answer(Wakeup wakeup)
    {
        co_await wakeup;
        ScreenSaverActivation next = outcomes.front();
        outcomes.pop_front();
        co_return next;
    }
};

class SystemScreenSaverAutomationTest : public testing::Test {
protected:
    // Fires the new wakeup before the call, so the answer has nothing to wait for and the attempt
    // ends inside awaitTask.
    void run(bool check, ScreenSaverActivation outcome)
    {
        activator->outcomes.push_back(std::move(outcome));
        activator->release = Wakeup();
        activator->release.fire();
        if (check)
            test::awaitTask(automation.requestPermissionNow());
        else
            test::awaitTask(automation.startNow());
    }

    // Shared with the automation, so it stays usable after an automation built on it is gone.
    std::shared_ptr<FakeActivator> activator = std::make_shared<FakeActivator>();
    SystemScreenSaverAutomation automation{activator};
};

const ScreenSaverActivation works = ScreenSaverActivation::success();
const ScreenSaverActivation refused{Outcome::denied, "refused"};
const ScreenSaverActivation broken{Outcome::failed, "xdg-screensaver could not reach the screen saver: nope"};
// A failure without words, for which the automation has to supply its own text.
const ScreenSaverActivation silent{Outcome::failed, ""};

struct Step {
    bool check; // a permission check, else a start
    ScreenSaverActivation outcome;
    State state;
    std::optional<std::string> message;
};

// The steps run on one automation object, so each starts from the state the one before left.
struct Case {
    const char *name;
    std::vector<Step> steps;
};

class SystemScreenSaverAutomationStates : public SystemScreenSaverAutomationTest,
                                          public testing::WithParamInterface<Case> {};

TEST_P(SystemScreenSaverAutomationStates, FollowEachAttempt)
{
    for (const Step &step : GetParam().steps) {
        run(step.check, step.outcome);
        EXPECT_EQ(automation.state(), step.state);
        EXPECT_EQ(automation.message(), step.message);
    }
}

const std::string denied(SystemScreenSaverAutomation::deniedMessage);

// A failed check makes the state unavailable, but a failed start leaves it alone: unknown at
// first, authorized after a good check. A refusal shows the automation's own text, not the
// activator's "refused".
INSTANTIATE_TEST_SUITE_P(
    Table, SystemScreenSaverAutomationStates,
    testing::Values(Case{"FirstStartRefused", {{false, refused, State::denied, denied}}},
                    Case{"CheckAllowed", {{true, works, State::authorized, "Velquin can start the screen saver."}}},
                    Case{"CheckSaysWhatAnswered",
                         {{true, ScreenSaverActivation::success("xdg-screensaver"), State::authorized,
                           "xdg-screensaver answers, so Velquin can start the screen saver."}}},
                    Case{"CheckFailsWithItsOwnWords", {{true, broken, State::unavailable, broken.message}}},
                    Case{"CheckFailsSilently", {{true, silent, State::unavailable, "No screen saver is available."}}},
                    // A failed start after a good check keeps the state and tells why.
                    Case{"StartFailsAfterCheck",
                         {{true, works, State::authorized, "Velquin can start the screen saver."},
                          {false, broken, State::authorized, broken.message},
                          {false, silent, State::authorized, "The screen saver could not be started."}}},
                    Case{"GoodStartClearsTheMessage",
                         {{false, broken, State::unknown, broken.message},
                          {false, works, State::authorized, std::nullopt}}}),
    [](const testing::TestParamInfo<Case> &info) { return info.param.name; });

TEST_F(SystemScreenSaverAutomationTest, PressesWhileAStartRunsJoinIt)
{
    // One outcome serves all three presses; a second activation would find the queue empty.
    activator->outcomes.push_back(works);
    QSignalSpy finished(&automation, &SystemScreenSaverAutomation::startFinished);
    EXPECT_TRUE(automation.start());
    EXPECT_FALSE(automation.start());
    EXPECT_FALSE(automation.start());
    EXPECT_EQ(activator->activations, 1);

    activator->release.fire();
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(finished.takeFirst().at(0).toBool(), true);
    EXPECT_EQ(activator->activations, 1);
    // Once it ended, the next press starts again.
    activator->outcomes.push_back(works);
    // Renewed before start(), because the answer takes its copy of the wakeup when the attempt
    // begins.
    activator->release = Wakeup();
    EXPECT_TRUE(automation.start());
    EXPECT_EQ(activator->activations, 2);
    activator->release.fire();
    ASSERT_TRUE(finished.wait(5000));
}

TEST_F(SystemScreenSaverAutomationTest, GoingAwayWhileAStartRunsIsQuiet)
{
    auto owned = std::make_unique<SystemScreenSaverAutomation>(activator);
    activator->outcomes.push_back(works);
    EXPECT_TRUE(owned->start());
    // Destroyed while the start is still waiting for the wakeup.
    owned.reset();
    activator->release.fire();
    // Two turns, so that work queued during the first also runs.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // The outcome is taken only after the wakeup, so an empty queue proves that the answer resumed
    // after its automation was gone.
    EXPECT_TRUE(activator->outcomes.empty());
}

} // namespace
} // namespace velquin
