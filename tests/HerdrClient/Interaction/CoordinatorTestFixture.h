/*
 * Runs the interaction coordinator against scripted fakes: a test sets up screens, hands over pane
 * snapshots and reads the resulting state. The fixture keeps its own handle on the fakes, so a
 * test can change the script or inspect recorded calls between passes. The pass and select helpers
 * wait for the coordinator's task before they return.
 */
#pragma once

#include "HerdrClient/Interaction/InteractionCoordinator.h"

#include "CoordinatorFakes.h"
#include "CoordinatorPrinting.h"
#include "support/AwaitTask.h"
#include "support/FakeClock.h"
#include "support/FakeSleeper.h"
#include "support/PromptPrinting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace velquin::test {

// A coordinator over the fake reader and responder, in virtual time.
class CoordinatorTest : public ::testing::Test {
public:
    static constexpr std::chrono::nanoseconds settleDelay{160'000'000};

    CoordinatorTest() { makeCoordinator(4, true, 8); }

    // The coordinator goes first, and events still queued are then processed while the fixture's
    // fakes are alive.
    void TearDown() override
    {
        coordinator.reset();
        processPendingEvents();
    }

    // Replaces the coordinator but keeps the fakes, so screens scripted and calls recorded earlier
    // carry over. The old coordinator is destroyed before the new one is built.
    void makeCoordinator(std::int64_t fallbackPollInterval, bool revisionReliable, std::int64_t settleAttempts)
    {
        coordinator.reset();
        coordinator = std::make_unique<InteractionCoordinator>(
            reader, responder, fallbackPollInterval, revisionReliable, settleAttempts, settleDelay, clock, sleeper);
    }

    InteractionReconcileResult pass(std::vector<InteractionPaneSnapshot> panes,
                                    std::vector<std::string> newlyBlocked = {}, bool preserveSelection = false,
                                    bool counting = true)
    {
        return awaitTask(
            coordinator->reconcile(std::move(panes), std::move(newlyBlocked), preserveSelection, counting));
    }

    void select(const std::string &paneID) { awaitTask(coordinator->select(paneID)); }

    // The pane shows a numbered approval titled `title`.
    PendingInteraction show(const std::string &paneID, const std::string &title)
    {
        PendingInteraction prompt = approvalPrompt(paneID, title);
        reader->show(paneID, prompt);
        return prompt;
    }

    // A missing state is recorded as a non-fatal failure and a default state is returned, so the
    // test's later expectations still run.
    PaneInteractionState stateOf(const std::string &paneID) const
    {
        const auto state = coordinator->state(paneID);
        if (!state)
            ADD_FAILURE() << "no state for " << paneID;
        return state.value_or(PaneInteractionState{.paneID = paneID});
    }

    // Must stay declared before the sleeper, whose initializer dereferences it.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<FakeSleeper> sleeper = std::make_shared<FakeSleeper>(*clock);
    std::shared_ptr<FakeInteractionReader> reader = std::make_shared<FakeInteractionReader>();
    std::shared_ptr<FakeResponder> responder = std::make_shared<FakeResponder>();
    std::unique_ptr<InteractionCoordinator> coordinator;
};

} // namespace velquin::test
