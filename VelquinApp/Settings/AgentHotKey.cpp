/*
 * Pairs each agent action with its fixed key code and turns actions into text. AppShortcutCatalog
 * finds an entry's default key by searching this table for its action, so a missing row would
 * leave that search without a result.
 */
#include "VelquinApp/Settings/AgentHotKey.h"

namespace velquin {

const std::vector<AgentHotKey> &AgentHotKey::all()
{
    using Kind = Action::Kind;
    // Built on the first call and kept until the program ends, so callers may hold the returned
    // reference.
    static const std::vector<AgentHotKey> table = [] {
        std::vector<AgentHotKey> keys;
        // The digit keys 1…9 of the US layout.
        constexpr std::uint32_t digitKeys[] = {18, 19, 20, 21, 23, 22, 26, 28, 25};
        // The index selects both key and answer: index 4 pairs code 23, the digit 5, with pick(4).
        for (int index = 0; index < 9; ++index)
            keys.push_back({digitKeys[index], Action::pick(index)});
        keys.push_back({36, Action::of(Kind::sendRecommended)});
        keys.push_back({123, Action::of(Kind::previousStep)});
        keys.push_back({124, Action::of(Kind::nextStep)});
        keys.push_back({125, Action::of(Kind::arrowDown)});
        keys.push_back({126, Action::of(Kind::arrowUp)});
        keys.push_back({16, Action::of(Kind::approve)});
        keys.push_back({45, Action::of(Kind::deny)});
        return keys;
    }();
    return table;
}

std::string describe(const AgentHotKey::Action &action)
{
    using Kind = AgentHotKey::Action::Kind;
    switch (action.kind) {
    case Kind::pick: return "pick(" + std::to_string(action.index) + ")";
    case Kind::sendRecommended: return "sendRecommended";
    case Kind::previousStep: return "previousStep";
    case Kind::nextStep: return "nextStep";
    case Kind::arrowUp: return "arrowUp";
    case Kind::arrowDown: return "arrowDown";
    case Kind::approve: return "approve";
    case Kind::deny: return "deny";
    }
    return "unknown";
}

} // namespace velquin
