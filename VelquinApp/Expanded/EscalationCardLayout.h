#pragma once

#include "VelquinApp/ViewModel/EscalationCardModel.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velquin {

// What the escalation card and its shelf show for a card, the model's armed state and whether its
// answer is being sent.
namespace EscalationCardLayout {

inline constexpr const char *undeliverableText =
    "Delivery is not confirmed or recorded origin is missing. This question remains unresolved. Jump to its "
    "owning orchestrator for help.";

enum class State { sent, undeliverable, answerable };
State state(const EscalationCardModel &card);

// "↳ Worker in tab <tab> (<worker>) asks for owning orchestrator <orchestrator>"; the tab and the
// orchestrator are the bold pieces.
struct WorkerLine {
    std::string lead;
    std::string tab;
    std::string middle;
    std::string orchestrator;
};
WorkerLine workerLine(const EscalationCardModel &card);
std::string sentLine(const std::string &answer);

struct OptionRow {
    std::int64_t index = 0;
    int number = 1;
    std::string label; // the answer as shown, bounded and with controls marked
    std::optional<std::string> description;
    bool isRecommended = false;
    bool isLocked = false;
    // Drawn as not answerable now: locked, or its question still settling on the screen (whose
    // rows still take a press, for the model's gate to judge).
    bool isDimmed = false;
    bool isPressable = true;
    bool isReturnDefault = false;
    std::string answer; // what a click sends: the worker's option as written
    friend bool operator==(const OptionRow &, const OptionRow &) = default;
};
// Recommended first, then the worker's order. `settling`: the question has not been on the screen
// for the settle time yet, so Return answers none of it.
std::vector<OptionRow> optionRows(const EscalationCardModel &card, bool floorArmed, bool sending, bool settling);

// Send goes out only with something left after the same trimming the model applies to the answer.
bool sendEnabled(const std::string &draft, bool hasFloor, bool floorArmed, bool sending);
// Return in the answer field sends only without a hard floor.
bool returnSends(bool hasFloor);

// "Answer goes to recorded origin <origin> (<origin>) as one message; …"; the first origin is bold.
struct OriginLine {
    std::string lead;
    std::string origin;
    std::string tail;
};
OriginLine originLine(const EscalationCardModel &card);

} // namespace EscalationCardLayout
} // namespace velquin
