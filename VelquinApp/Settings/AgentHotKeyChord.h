#pragma once

#include "VelquinApp/Settings/AgentHotKey.h"

#include <cstdint>
#include <string>

namespace velquin {

// One agent chord to register.
struct AgentHotKeyChord {
    // The catalogue entry's position plus one.
    std::uint32_t id = 0;
    std::uint32_t keyCode = 0;
    // The stored modifier bits (GlobalKeyboardShortcut's Shift, Ctrl, Alt and Super bits).
    std::uint32_t modifiers = 0;
    AgentHotKey::Action action;

    friend bool operator==(const AgentHotKeyChord &, const AgentHotKeyChord &) = default;
};

// Where the agent hot keys stand.
struct AgentHotKeyState {
    enum class Kind {
        // The system refused at least one chord of the last attempt; `status` is one refusal's.
        conflict,
        // The feature is switched off.
        disabled,
        // Nothing registered: no card waits, a shortcut is being recorded, or no entry has a chord.
        idle,
        // Every chord of the last attempt is registered, and there is at least one.
        active
    };

    Kind kind = Kind::idle;
    std::int32_t status = 0;

    static AgentHotKeyState conflict(std::int32_t status) { return {Kind::conflict, status}; }
    static AgentHotKeyState disabled() { return {Kind::disabled, 0}; }
    static AgentHotKeyState idle() { return {Kind::idle, 0}; }
    static AgentHotKeyState active() { return {Kind::active, 0}; }

    friend bool operator==(const AgentHotKeyState &, const AgentHotKeyState &) = default;
};

std::string describe(const AgentHotKeyState &state);

} // namespace velquin
