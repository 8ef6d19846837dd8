#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velquin {

// One global agent hot key: a key and what its press does on the waiting card.
struct AgentHotKey {
    struct Action {
        // Declaration order is the order of comparisons, not the catalogue's (arrowUp first).
        enum class Kind { pick, sendRecommended, previousStep, nextStep, arrowUp, arrowDown, approve, deny };

        Kind kind = Kind::sendRecommended;
        // The 0-based choice index of `pick`; 0 for every other kind.
        int index = 0;

        static Action pick(int index) { return {Kind::pick, index}; }
        static Action of(Kind kind) { return {kind, 0}; }

        friend auto operator<=>(const Action &, const Action &) = default;
        friend bool operator==(const Action &, const Action &) = default;
    };

    std::uint32_t keyCode = 0;
    Action action;

    // The default key of every action: pick 0…8 on the digit keys, then the others.
    static const std::vector<AgentHotKey> &all();

    friend bool operator==(const AgentHotKey &, const AgentHotKey &) = default;
};

// "pick(2)", "sendRecommended"…: for test names and logs.
std::string describe(const AgentHotKey::Action &action);

} // namespace velquin
