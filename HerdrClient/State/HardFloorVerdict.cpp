/*
 * Gives each risk category its raw value, heading and approval label, and turns a raw value back
 * into a category. The way back compares the text with rawValue() for each entry of allCases, so
 * both directions share one set of words. A new category therefore has to go into allCases and
 * into the three switches. The return after a switch serves only a value outside the enum, which
 * is treated as production.
 */
#include "HerdrClient/State/HardFloorVerdict.h"

namespace velquin {

// An unknown or empty word gives nothing here; it does not fall back to production.
std::optional<HardFloorVerdict::Category> HardFloorVerdict::categoryFromRawValue(std::string_view text)
{
    for (const Category category : allCases<Category>) {
        if (rawValue(category) == text)
            return category;
    }
    return std::nullopt;
}

std::string_view rawValue(HardFloorVerdict::Category category)
{
    switch (category) {
    case HardFloorVerdict::Category::production: return "production";
    case HardFloorVerdict::Category::money: return "money";
    case HardFloorVerdict::Category::destructive: return "destructive";
    case HardFloorVerdict::Category::security: return "security";
    case HardFloorVerdict::Category::unseen: return "unseen";
    }
    return "production";
}

std::string_view title(HardFloorVerdict::Category category)
{
    switch (category) {
    case HardFloorVerdict::Category::production: return "Production";
    case HardFloorVerdict::Category::money: return "Money";
    case HardFloorVerdict::Category::destructive: return "Destructive";
    case HardFloorVerdict::Category::security: return "Security";
    case HardFloorVerdict::Category::unseen: return "Unseen";
    }
    return "Production";
}

std::string_view approveTitle(HardFloorVerdict::Category category)
{
    switch (category) {
    case HardFloorVerdict::Category::production: return "Approve production deploy";
    case HardFloorVerdict::Category::money: return "Approve live charge";
    case HardFloorVerdict::Category::destructive: return "Approve destructive change";
    case HardFloorVerdict::Category::security: return "Approve security change";
    case HardFloorVerdict::Category::unseen: return "Approve unseen prompt";
    }
    return "Approve production deploy";
}

} // namespace velquin
