#pragma once

#include <string_view>

namespace velquin {

// Where an answer is: re-reading the pane, sending, waiting for the screen to settle.
enum class InteractionResponsePhase { revalidating, sending, settling };

std::string_view rawValue(InteractionResponsePhase phase);

} // namespace velquin
