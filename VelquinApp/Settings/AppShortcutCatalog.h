#pragma once

#include "VelquinApp/Settings/AgentHotKey.h"
#include "VelquinApp/Settings/AppShortcutID.h"
#include "VelquinApp/Settings/GlobalKeyboardShortcut.h"
#include "VelquinApp/Settings/HotkeyModifier.h"
#include "VelquinApp/Settings/ShortcutOverrideRecord.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace velquin {

// The effective state of one assignable shortcut after overrides and conflicts.
struct ResolvedShortcut {
    // None when the entry is disabled, lost a conflict or has no chord.
    std::optional<GlobalKeyboardShortcut> shortcut;
    // Why the entry's chord is not in effect.
    std::optional<std::string> issue;
    // The chord comes from the user (an override, or the screen-saver shortcut).
    bool isCustom = false;
    bool isDisabled = false;

    friend bool operator==(const ResolvedShortcut &, const ResolvedShortcut &) = default;
};

// Ordered by the enumeration, so iterating goes in catalogue order and every "first found" is
// the same on every run.
using ResolvedShortcuts = std::map<AppShortcutID, ResolvedShortcut>;

// The fixed catalogue of assignable shortcuts: defaults, conflict rules and the recording rule.
// Nothing here keeps state; every answer is worked out from its arguments.
namespace AppShortcutCatalog {

inline constexpr std::string_view missingModifierText = "Use a key with Ctrl or Super, such as Super+Alt+S.";
inline constexpr std::string_view reservedChordText = "Ctrl+, and Ctrl+Q stay available for Settings and Quit.";

// 0 for the 16 agent hot keys, 1 for the in-app shortcuts, 2 for the screen saver. Defaults may
// share a chord only across groups.
int conflictGroup(AppShortcutID id);
// What the hot key of an agent entry does; none for the other entries.
std::optional<AgentHotKey::Action> hotKeyAction(AppShortcutID id);
// The entry's position in the catalogue plus one: the number its grab is known by.
std::uint32_t chordID(AppShortcutID id);
// The chord an entry has without an override; none for the screen saver.
std::optional<GlobalKeyboardShortcut> defaultShortcut(AppShortcutID id, HotkeyModifier modifier);
// "Alt+Super+Y matches Deny, so this one is not registered."
std::string conflictText(const GlobalKeyboardShortcut &chord, AppShortcutID holder);
// "Shift+1 holds neither Ctrl nor Super, so this one is not registered."
std::string missingModifierIssue(const GlobalKeyboardShortcut &chord);

// The effective shortcut of all 20 entries. Overrides are looked up by raw value; names that are
// no raw value, and an override of the screen saver, have no effect. A user's chord (override or
// screen saver) without Ctrl or Super is not in effect, as the recording rule would have refused
// it: it claims nothing and its entry keeps no chord, with missingModifierIssue as the issue.
ResolvedShortcuts resolve(HotkeyModifier modifier, const std::map<std::string, ShortcutOverrideRecord> &overrides,
                          const std::optional<GlobalKeyboardShortcut> &screenSaver);
// The text refusing a recorded chord for `id`, or none when it may be stored.
std::optional<std::string> rejection(const GlobalKeyboardShortcut &chord, AppShortcutID id,
                                     const ResolvedShortcuts &resolved);

} // namespace AppShortcutCatalog

} // namespace velquin
