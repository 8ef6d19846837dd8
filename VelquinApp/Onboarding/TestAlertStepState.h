#pragma once

#include "VelquinApp/Onboarding/OnboardingSessions.h"
#include "VelquinApp/Onboarding/SelfTestPhase.h"
#include "VelquinApp/Onboarding/SetupStepContent.h"

#include <optional>
#include <string>
#include <vector>

namespace velquin {

// What the test alert step reads: the test's phase, the session its scratch tab opens in, the
// label of the send-recommended shortcut (none when it is off) and the running program's file name.
struct TestAlertStepInput {
    SelfTestPhase phase;
    std::string sessionName;
    std::optional<std::string> shortcutLabel;
    std::string executableName;
};

// The step's one card: check rows, or a failure's title, message box and note.
struct TestAlertCardContent {
    OBTone tone = OBTone::plain;
    std::vector<CheckRowContent> rows;
    std::optional<std::string> title;
    // What herdr answered, verbatim, in a dark monospaced box.
    std::optional<std::string> message;
    std::optional<std::string> note;
    friend bool operator==(const TestAlertCardContent &, const TestAlertCardContent &) = default;
};

struct TestAlertStepState {
    StepHeaderContent header;
    TestAlertCardContent card;
    friend bool operator==(const TestAlertStepState &, const TestAlertStepState &) = default;
};

TestAlertStepState testAlertStepState(const TestAlertStepInput &input);

// The session the scratch tab opens in: the default local session, else the first local one, else
// "default".
std::string testAlertSessionName(const std::vector<OnboardingSessionFacts> &connected);

} // namespace velquin
