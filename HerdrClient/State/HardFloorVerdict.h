#pragma once

#include "HerdrClient/Protocol/AgentStatus.h" // allCases

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace velquin {

// Why an approval must not be granted with one key press: the kind of risk, the rule that fired
// (or the agent's own reason), the text the user has to type to arm the approval, and the command
// or line of the ask that triggered it.
struct HardFloorVerdict {
    // `unseen`: an approval whose start a read left out, or a command the agent itself shows only in
    // part, so what it approves is not wholly shown.
    enum class Category { production, money, destructive, security, unseen };

    Category category = Category::production;
    std::string rule;
    std::string target;
    std::string evidence;

    // Exact, case-sensitive raw value ("production", "money", "destructive", "security", "unseen").
    static std::optional<Category> categoryFromRawValue(std::string_view text);

    friend bool operator==(const HardFloorVerdict &, const HardFloorVerdict &) = default;
};

template <>
inline constexpr std::array<HardFloorVerdict::Category, 5> allCases<HardFloorVerdict::Category>{
    HardFloorVerdict::Category::production, HardFloorVerdict::Category::money, HardFloorVerdict::Category::destructive,
    HardFloorVerdict::Category::security, HardFloorVerdict::Category::unseen};

std::string_view rawValue(HardFloorVerdict::Category category);
// "Production", "Money", "Destructive", "Security", "Unseen".
std::string_view title(HardFloorVerdict::Category category);
// "Approve production deploy", "Approve live charge", ...
std::string_view approveTitle(HardFloorVerdict::Category category);

} // namespace velquin
