#pragma once

#include "VelquinApp/Onboarding/HerdrCheckPhase.h"
#include "VelquinApp/Onboarding/SetupStepContent.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velquin {

// What the herdr step reads of the onboarding model.
struct HerdrStepInput {
    HerdrCheckPhase herdr;
    std::set<std::string> watchedSessions;
    // The model lists the sessions to choose (several run, or one the user ignored before).
    bool showsSessionPicker = false;
    // The model lets the user skip the step (no usable local herdr).
    bool offersSkip = false;
    // "2 lead agents, 1 worker in 4 panes" for a local session (any when none is named), or none.
    std::function<std::optional<std::string>(const std::optional<std::string> &sessionName)> agentSummary;
    // A path with the home folder written as "~".
    std::function<std::string(const std::string &path)> abbreviatingHome;
};

// One running session in the picker: its name (as herdr gives it: the switch writes it), its
// socket and whether it is watched.
struct SessionPickerRow {
    std::string name;
    std::string socketPath;
    std::string summary;
    bool watched = false;
    friend bool operator==(const SessionPickerRow &, const SessionPickerRow &) = default;
};

// The block under the checks.
struct HerdrStepExtra {
    enum class Kind {
        none,
        installGuide,  // herdr is missing: where to get it, and a button to its site
        startCommand,  // herdr is installed but stopped: the command that starts it
        updateHerdr,   // herdr answered with too old a protocol
        sessionPicker, // several sessions: a switch per session
    };
    Kind kind = Kind::none;
    std::string title;
    std::string text;
    // installGuide: the button to herdr's site; startCommand: the copy action.
    std::optional<OnboardingAction> action;
    // startCommand.
    std::string command;
    std::vector<SessionPickerRow> sessions;
    friend bool operator==(const HerdrStepExtra &, const HerdrStepExtra &) = default;
};

struct HerdrStepState {
    StepHeaderContent header;
    std::vector<CheckRowContent> checks;
    HerdrStepExtra extra;
    // Without a usable local herdr: how to go on when herdr runs only on other machines.
    std::optional<std::string> skipHint;
    friend bool operator==(const HerdrStepState &, const HerdrStepState &) = default;
};

HerdrStepState herdrStepState(const HerdrStepInput &input);

namespace HerdrStepTexts {
// 0 to 9 as capitalised English words, 10 and above in digits.
std::string count(std::size_t number);
} // namespace HerdrStepTexts

} // namespace velquin
