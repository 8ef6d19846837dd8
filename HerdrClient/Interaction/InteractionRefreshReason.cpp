/*
 * Converts refresh reasons to and from their text through one table, so both directions agree.
 */
#include "HerdrClient/Interaction/InteractionRefreshReason.h"

#include "HerdrClient/Support/Text/EnumText.h"

namespace velquin {

namespace {

// Entries must follow the enum's declaration order, because the enumerator's value is the index:
// selected is 1 and reads the second entry.
constexpr std::array<std::string_view, 7> reasonTexts{"newlyBlocked",    "selected",          "revisionChanged",
                                                      "fallbackCadence", "explicitSelection", "responseSettled",
                                                      "manualSettled"};

} // namespace

std::string_view rawValue(InteractionRefreshReason reason) { return reasonTexts[static_cast<std::size_t>(reason)]; }

std::optional<InteractionRefreshReason> interactionRefreshReasonFromRawValue(std::string_view text)
{
    return text::enumFromText<InteractionRefreshReason>(reasonTexts, text);
}

} // namespace velquin
