// The shortcut operations of the settings: the catalogue's rules applied to the stored fields.
#include "VelquinApp/Settings/Settings.h"

namespace velquin {

// Works the bindings out anew from the stored fields at each call, so a change to any of the three
// shows in the next call with no cache to refresh.
ResolvedShortcuts Settings::resolvedShortcuts() const
{
    return AppShortcutCatalog::resolve(m_hotkeyModifier, m_shortcutOverrides, m_screenSaverShortcut);
}

ResolvedShortcut Settings::binding(AppShortcutID id) const
{
    const ResolvedShortcuts resolved = resolvedShortcuts();
    const auto found = resolved.find(id);
    // An id the catalogue did not resolve reads as a default ResolvedShortcut, so callers have no
    // missing case to handle.
    return found == resolved.end() ? ResolvedShortcut{} : found->second;
}

std::optional<std::string> Settings::assign(GlobalKeyboardShortcut shortcut, AppShortcutID id)
{
    // The check runs against the bindings as they stand before the change; a refusal leaves the
    // stored shortcuts as they were.
    std::optional<std::string> refusal = AppShortcutCatalog::rejection(shortcut, id, resolvedShortcuts());
    if (refusal) {
        setShortcutFeedback(refusal);
        return refusal;
    }
    setShortcutFeedback(std::nullopt);
    if (id == AppShortcutID::screenSaver) {
        setScreenSaverShortcut(std::move(shortcut));
    } else {
        ShortcutOverrides overrides = m_shortcutOverrides;
        // Replaces the entry's whole record, so giving a chord to a disabled entry also enables it
        // again.
        overrides[std::string(rawValue(id))] = ShortcutOverrideRecord{false, std::move(shortcut)};
        // The copy is edited and handed over whole, so the change goes through the setter and not
        // straight into the field.
        setShortcutOverrides(std::move(overrides));
    }
    return std::nullopt;
}

void Settings::disable(AppShortcutID id)
{
    setShortcutFeedback(std::nullopt);
    if (id == AppShortcutID::screenSaver) {
        // This entry has a field of its own with no disabled flag, so disabling and resetting it
        // both store nullopt.
        setScreenSaverShortcut(std::nullopt);
        return;
    }
    ShortcutOverrides overrides = m_shortcutOverrides;
    overrides[std::string(rawValue(id))] = ShortcutOverrideRecord{true, std::nullopt};
    setShortcutOverrides(std::move(overrides));
}

void Settings::resetShortcut(AppShortcutID id)
{
    setShortcutFeedback(std::nullopt);
    if (id == AppShortcutID::screenSaver) {
        setScreenSaverShortcut(std::nullopt);
        return;
    }
    ShortcutOverrides overrides = m_shortcutOverrides;
    // Erasing drops the disabled flag along with the chord; an entry without a record is left as
    // it is.
    overrides.erase(std::string(rawValue(id)));
    setShortcutOverrides(std::move(overrides));
}

std::optional<std::string> Settings::shortcutLabel(AppShortcutID id) const
{
    // Group 0 entries have a label only while the agent hotkeys are on; other groups pass this
    // test.
    if (AppShortcutCatalog::conflictGroup(id) == 0 && !m_agentGlobalHotkeysEnabled)
        return std::nullopt;
    if (id == AppShortcutID::screenSaver && !m_screenSaverExtraEnabled)
        return std::nullopt;
    const ResolvedShortcut resolved = binding(id);
    if (!resolved.shortcut)
        return std::nullopt;
    return resolved.shortcut->displayText();
}

std::optional<std::string> Settings::localKeyboardShortcut(AppShortcutID id) const
{
    if (m_isCapturingShortcut || AppShortcutCatalog::conflictGroup(id) != 1)
        return std::nullopt;
    const ResolvedShortcut resolved = binding(id);
    if (!resolved.shortcut)
        return std::nullopt;
    return resolved.shortcut->keySequenceText();
}

std::vector<AgentHotKeyChord> Settings::agentHotKeyChords() const
{
    const ResolvedShortcuts resolved = resolvedShortcuts();
    std::vector<AgentHotKeyChord> chords;
    for (AppShortcutID id : appShortcutKeyboardSection()) {
        const std::optional<AgentHotKey::Action> action = AppShortcutCatalog::hotKeyAction(id);
        const auto found = resolved.find(id);
        // The end test must come before found->second is read.
        if (!action || found == resolved.end() || !found->second.shortcut)
            continue;
        const GlobalKeyboardShortcut &shortcut = *found->second.shortcut;
        chords.push_back({AppShortcutCatalog::chordID(id), shortcut.keyCode,
                          static_cast<std::uint32_t>(shortcut.modifierRawValue & GlobalKeyboardShortcut::modifierBits),
                          *action});
    }
    return chords;
}

} // namespace velquin
