#include "VelquinApp/Alerts/GrabbingAgentHotKeyBackend.h"

namespace velquin {

static_assert(AgentHotKeyRegistering::unavailableStatus == GlobalHotKeyGrabbing::unavailableStatus);

namespace {
GlobalHotKeyChord grabbedChord(const AgentHotKeyChord &chord)
{
    return {static_cast<std::uint16_t>(chord.keyCode), chord.modifiers};
}
} // namespace

GrabbingAgentHotKeyBackend::GrabbingAgentHotKeyBackend(std::shared_ptr<GlobalHotKeyGrabbing> grabs)
    : m_grabs(std::move(grabs))
{
}

GrabbingAgentHotKeyBackend::~GrabbingAgentHotKeyBackend() { unregisterAll(); }

std::map<AgentHotKey::Action, std::int32_t>
GrabbingAgentHotKeyBackend::registerChords(const std::vector<AgentHotKeyChord> &chords)
{
    unregisterAll();
    std::map<AgentHotKey::Action, std::int32_t> failures;
    for (const AgentHotKeyChord &chord : chords) {
        const std::int32_t status = m_grabs->grab(this, grabbedChord(chord));
        if (status != 0)
            failures.emplace(chord.action, status);
        // Refused by a sibling owner, the chord stays queued in the registry: remembered so that
        // unregisterAll lets go of it too.
        m_chords.push_back(chord);
    }
    return failures;
}

void GrabbingAgentHotKeyBackend::unregisterAll()
{
    m_grabs->releaseAll(this);
    m_chords.clear();
}

void GrabbingAgentHotKeyBackend::globalHotKeyPressed(const GlobalHotKeyChord &pressed)
{
    for (const AgentHotKeyChord &chord : m_chords) {
        if (grabbedChord(chord) == pressed) {
            if (onPressed)
                onPressed(AgentHotKey{chord.keyCode, chord.action});
            return;
        }
    }
}

} // namespace velquin
