#pragma once

#include "HerdrClient/Prompts/PendingInteraction.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velquin {

// `attached`: the draft belongs to the prompt its pane shows and may be edited. `stale`: its
// prompt has left the pane; new text is refused until reuse is confirmed.
enum class InteractionDraftState { attached, stale };

template <>
inline constexpr std::array<InteractionDraftState, 2> allCases<InteractionDraftState>{InteractionDraftState::attached,
                                                                                      InteractionDraftState::stale};

std::string_view rawValue(InteractionDraftState value);
std::optional<InteractionDraftState> interactionDraftStateFromRawValue(std::string_view text);

// A draft belongs to one prompt of one pane.
struct InteractionDraftKey {
    std::string paneID;
    InteractionFingerprint fingerprint;

    friend bool operator==(const InteractionDraftKey &, const InteractionDraftKey &) = default;
};

struct InteractionDraft {
    InteractionDraftKey key;
    std::string text;
    InteractionDraftState state;

    friend bool operator==(const InteractionDraft &, const InteractionDraft &) = default;
};

} // namespace velquin

template <>
struct std::hash<velquin::InteractionDraftKey> {
    std::size_t operator()(const velquin::InteractionDraftKey &key) const noexcept
    {
        const std::size_t pane = std::hash<std::string>{}(key.paneID);
        const std::size_t fingerprint = std::hash<velquin::InteractionFingerprint>{}(key.fingerprint);
        return pane ^ (fingerprint + 0x9e3779b97f4a7c15ULL + (pane << 6) + (pane >> 2));
    }
};
