#pragma once

#include "Platform/Desktop/GlobalHotKeyGrabbing.h"
#include "VelquinApp/Alerts/AgentHotKeyRegistering.h"

#include <memory>
#include <vector>

namespace velquin {

// The agent chords as one owner in the process's grab registry, which the screen saver's hot key
// shares. Main thread only.
class GrabbingAgentHotKeyBackend final : public AgentHotKeyRegistering, private GlobalHotKeyOwner {
public:
    explicit GrabbingAgentHotKeyBackend(std::shared_ptr<GlobalHotKeyGrabbing> grabs);
    ~GrabbingAgentHotKeyBackend() override;

    std::map<AgentHotKey::Action, std::int32_t> registerChords(const std::vector<AgentHotKeyChord> &chords) override;
    void unregisterAll() override;

private:
    void globalHotKeyPressed(const GlobalHotKeyChord &chord) override;

    std::shared_ptr<GlobalHotKeyGrabbing> m_grabs;
    std::vector<AgentHotKeyChord> m_chords;
};

} // namespace velquin
