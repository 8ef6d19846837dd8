#include "VelquinApp/Alerts/AppShortcutID.h"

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
    return rawValue(AppShortcutID::sendRecommended);
}

std::optional<AppShortcutID> appShortcutIDFromRawValue(std::string_view text)
{
    for (AppShortcutID value : allCases<AppShortcutID>)
        if (rawValue(value) == text)
            return value;
    return std::nullopt;
}

} // namespace velquin
