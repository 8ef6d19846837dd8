#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velquin::tmuxherdr {

// One herdr key name as tmux's send-keys understands it.
struct TmuxKey {
    std::string name;
    bool literal = false; // sent with send-keys -l (a plain character)
};

// herdr's key names ("enter", "esc", "up", "shift+tab", "ctrl+c", "f5", a single character…) in
// tmux's words; nothing for a name herdr would refuse. Case does not matter for named keys.
std::optional<TmuxKey> tmuxKey(std::string_view herdrKey);

} // namespace velquin::tmuxherdr
