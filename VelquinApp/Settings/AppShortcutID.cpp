/*
 * Gives each shortcut its stored name, its title and its place in the settings rows. resolve()
 * looks up overrides by rawValue(), so changing one of those texts leaves overrides stored under
 * the old text without effect, while titles are free to change. Some functions here and in
 * AppShortcutCatalog count on the order of the enumeration and of allCases, which must stay the
 * same.
 */
#include "VelquinApp/Settings/AppShortcutID.h"

namespace velquin {

std::string_view rawValue(AppShortcutID value)
{
    switch (value) {
    case AppShortcutID::sendRecommended: return "sendRecommended";
    case AppShortcutID::previousStep: return "previousStep";
    case AppShortcutID::nextStep: return "nextStep";
    case AppShortcutID::arrowDown: return "arrowDown";
    case AppShortcutID::arrowUp: return "arrowUp";
    case AppShortcutID::approve: return "approve";
    case AppShortcutID::deny: return "deny";
    case AppShortcutID::pick1: return "pick1";
    case AppShortcutID::pick2: return "pick2";
    case AppShortcutID::pick3: return "pick3";
    case AppShortcutID::pick4: return "pick4";
    case AppShortcutID::pick5: return "pick5";
    case AppShortcutID::pick6: return "pick6";
    case AppShortcutID::pick7: return "pick7";
    case AppShortcutID::pick8: return "pick8";
    case AppShortcutID::pick9: return "pick9";
    case AppShortcutID::previousAgent: return "previousAgent";
    case AppShortcutID::nextAgent: return "nextAgent";
    case AppShortcutID::sendTask: return "sendTask";
    case AppShortcutID::screenSaver: return "screenSaver";
    }
    // Only a value outside the enumeration gets here; the call ends at once because
    // sendRecommended has its own case.
    return rawValue(AppShortcutID::sendRecommended);
}

// Compares against rawValue() for each entry of allCases, so reading and writing share one set of
// texts.
std::optional<AppShortcutID> appShortcutIDFromRawValue(std::string_view text)
{
    for (AppShortcutID value : allCases<AppShortcutID>)
        if (rawValue(value) == text)
            return value;
    return std::nullopt;
}

std::string_view title(AppShortcutID value)
{
    switch (value) {
    case AppShortcutID::sendRecommended: return "Send recommended";
    case AppShortcutID::previousStep: return "Previous step";
    case AppShortcutID::nextStep: return "Next step";
    case AppShortcutID::arrowDown: return "Move down";
    case AppShortcutID::arrowUp: return "Move up";
    case AppShortcutID::approve: return "Approve";
    case AppShortcutID::deny: return "Deny";
    case AppShortcutID::pick1: return "Pick answer 1";
    case AppShortcutID::pick2: return "Pick answer 2";
    case AppShortcutID::pick3: return "Pick answer 3";
    case AppShortcutID::pick4: return "Pick answer 4";
    case AppShortcutID::pick5: return "Pick answer 5";
    case AppShortcutID::pick6: return "Pick answer 6";
    case AppShortcutID::pick7: return "Pick answer 7";
    case AppShortcutID::pick8: return "Pick answer 8";
    case AppShortcutID::pick9: return "Pick answer 9";
    case AppShortcutID::previousAgent: return "Previous agent";
    case AppShortcutID::nextAgent: return "Next agent";
    case AppShortcutID::sendTask: return "Send new task";
    case AppShortcutID::screenSaver: return "Screen saver";
    }
    return {};
}

const std::vector<AppShortcutID> &appShortcutKeyboardSection()
{
    // Drops the last element, whatever it is, so screenSaver must stay last in allCases; a case
    // added after it would be left out and the screen saver let in.
    static const std::vector<AppShortcutID> section(allCases<AppShortcutID>.begin(), allCases<AppShortcutID>.end() - 1);
    return section;
}

std::optional<AppShortcutID> appShortcutForPick(std::int64_t index)
{
    // Tested before the cast below, which would turn a negative index into a huge one.
    if (index < 0 || index > 8)
        return std::nullopt;
    // Seven entries come before pick1, so index 0 gives position 7, pick1, and index 8 gives
    // position 15, pick9. An entry inserted ahead of the picks shifts this offset.
    return allCases<AppShortcutID>[static_cast<std::size_t>(index) + 7];
}

} // namespace velquin
