#pragma once

#include "VelquinApp/Settings/AgentHotKey.h"
#include "VelquinApp/Settings/AgentHotKeyChord.h"

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace velquin {

// Registers agent chords with the system. Main thread only.
class AgentHotKeyRegistering {
public:
    // The status of a refusal where global shortcuts cannot exist at all (no X display, Wayland).
    static constexpr std::int32_t unavailableStatus = -1;

    virtual ~AgentHotKeyRegistering() = default;

    // Called once for each press of a registered chord.
    std::function<void(AgentHotKey)> onPressed;

    // Registers the chords after releasing earlier ones; gives the refused ones' statuses only.
    virtual std::map<AgentHotKey::Action, std::int32_t> registerChords(const std::vector<AgentHotKeyChord> &chords) = 0;
    virtual void unregisterAll() = 0;
};

} // namespace velquin
