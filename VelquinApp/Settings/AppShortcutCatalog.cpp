/*
 * Works out which chord each assignable shortcut ends up with, and whether a newly recorded chord
 * may be stored. resolve() hands out chords in order of priority: disabled entries drop out, then
 * user overrides claim, then defaults, then the screen saver takes what is left. Its result is
 * what rejection() checks a new chord against. An entry that loses its chord keeps a text saying
 * why instead of falling back to another chord.
 */
#include "VelquinApp/Settings/AppShortcutCatalog.h"

#include <algorithm>
#include <utility>

namespace velquin::AppShortcutCatalog {

namespace {

using Kind = AgentHotKey::Action::Kind;
using Chord = std::pair<std::uint16_t, std::uint64_t>;

// The key label is left out, so two chords with the same key and modifiers collide even when their
// labels differ.
Chord chordOf(const GlobalKeyboardShortcut &shortcut) { return {shortcut.keyCode, shortcut.modifierRawValue}; }

// These labels are kept apart from the key codes in AgentHotKey::all() and defaultShortcut(); a
// changed default key needs its label changed here too.
std::string_view defaultKeyLabel(AppShortcutID id)
{
    switch (id) {
    case AppShortcutID::sendRecommended: return "↩";
    case AppShortcutID::previousStep: return "←";
    case AppShortcutID::nextStep: return "→";
    case AppShortcutID::arrowDown: return "↓";
    case AppShortcutID::arrowUp: return "↑";
    case AppShortcutID::approve: return "Y";
    case AppShortcutID::deny: return "N";
    case AppShortcutID::pick1: return "1";
    case AppShortcutID::pick2: return "2";
    case AppShortcutID::pick3: return "3";
    case AppShortcutID::pick4: return "4";
    case AppShortcutID::pick5: return "5";
    case AppShortcutID::pick6: return "6";
    case AppShortcutID::pick7: return "7";
    case AppShortcutID::pick8: return "8";
    case AppShortcutID::pick9: return "9";
    case AppShortcutID::previousAgent: return "[";
    case AppShortcutID::nextAgent: return "]";
    case AppShortcutID::sendTask: return "↩";
    case AppShortcutID::screenSaver: return "";
    }
    return "";
}

// The entry keeps no chord, only the text naming the holder; `isCustom` still tells whether the
// lost chord was the user's or a default.
ResolvedShortcut lost(const GlobalKeyboardShortcut &chord, AppShortcutID holder, bool isCustom)
{
    return {std::nullopt, conflictText(chord, holder), isCustom, false};
}

// The recording rule's modifier test. A chord from the preferences file never went through the
// recorder, and a grab of a bare key would take that key from every window on the desktop.
bool holdsControlOrSuper(const GlobalKeyboardShortcut &chord)
{
    return (chord.modifierRawValue & (GlobalKeyboardShortcut::commandBit | GlobalKeyboardShortcut::controlBit)) != 0;
}

// Marked custom without a parameter because resolve() calls it only for chords that come from the
// user.
ResolvedShortcut withoutControlOrSuper(const GlobalKeyboardShortcut &chord)
{
    return {std::nullopt, missingModifierIssue(chord), true, false};
}

} // namespace

// Entries not named here fall into group 0, so a new entry counts as an agent hot key until it
// gets a case.
int conflictGroup(AppShortcutID id)
{
    switch (id) {
    case AppShortcutID::previousAgent:
    case AppShortcutID::nextAgent:
    case AppShortcutID::sendTask: return 1;
    case AppShortcutID::screenSaver: return 2;
    default: return 0;
    }
}

// The picks are worked out from their distance to pick1: pick3 is enumerator 9 and pick1 is 7,
// which gives pick(2).
std::optional<AgentHotKey::Action> hotKeyAction(AppShortcutID id)
{
    switch (id) {
    case AppShortcutID::sendRecommended: return AgentHotKey::Action::of(Kind::sendRecommended);
    case AppShortcutID::previousStep: return AgentHotKey::Action::of(Kind::previousStep);
    case AppShortcutID::nextStep: return AgentHotKey::Action::of(Kind::nextStep);
    case AppShortcutID::arrowDown: return AgentHotKey::Action::of(Kind::arrowDown);
    case AppShortcutID::arrowUp: return AgentHotKey::Action::of(Kind::arrowUp);
    case AppShortcutID::approve: return AgentHotKey::Action::of(Kind::approve);
    case AppShortcutID::deny: return AgentHotKey::Action::of(Kind::deny);
    case AppShortcutID::previousAgent:
    case AppShortcutID::nextAgent:
    case AppShortcutID::sendTask:
    case AppShortcutID::screenSaver: return std::nullopt;
    default: break;
    }
    // pick1…pick9 follow each other in the enumeration.
    return AgentHotKey::Action::pick(static_cast<int>(id) - static_cast<int>(AppShortcutID::pick1));
}

std::uint32_t chordID(AppShortcutID id) { return static_cast<std::uint32_t>(id) + 1; }

// `modifier` affects the agent entries only; the in-app entries are fixed to Super.
std::optional<GlobalKeyboardShortcut> defaultShortcut(AppShortcutID id, HotkeyModifier modifier)
{
    const std::string label(defaultKeyLabel(id));
    switch (id) {
    case AppShortcutID::previousAgent: return GlobalKeyboardShortcut{33, GlobalKeyboardShortcut::commandBit, label};
    case AppShortcutID::nextAgent: return GlobalKeyboardShortcut{30, GlobalKeyboardShortcut::commandBit, label};
    case AppShortcutID::sendTask: return GlobalKeyboardShortcut{36, GlobalKeyboardShortcut::commandBit, label};
    case AppShortcutID::screenSaver: return std::nullopt;
    default: break;
    }
    // Safe to dereference: the four entries without a hot key action have already returned above.
    const AgentHotKey::Action action = *hotKeyAction(id);
    const auto &table = AgentHotKey::all();
    // The row is used without a check for the end of the table, which holds as long as
    // AgentHotKey::all() has a row for every action hotKeyAction() can give.
    const auto row =
        std::find_if(table.begin(), table.end(), [&](const AgentHotKey &key) { return key.action == action; });
    return GlobalKeyboardShortcut{static_cast<std::uint16_t>(row->keyCode), modifierMask(modifier), label};
}

std::string conflictText(const GlobalKeyboardShortcut &chord, AppShortcutID holder)
{
    return chord.displayText() + " matches " + std::string(title(holder)) + ", so this one is not registered.";
}

std::string missingModifierIssue(const GlobalKeyboardShortcut &chord)
{
    return chord.displayText() + " holds neither Ctrl nor Super, so this one is not registered.";
}

// The order of the passes sets the priority: an entry already in `result` is skipped by the later
// keyboard passes, and the first to claim a chord normally keeps it.
ResolvedShortcuts resolve(HotkeyModifier modifier, const std::map<std::string, ShortcutOverrideRecord> &overrides,
                          const std::optional<GlobalKeyboardShortcut> &screenSaver)
{
    ResolvedShortcuts result;
    // Holds only chords in effect. Each claimed entry also gets its `result` row in the same step,
    // which the default pass relies on when it looks up the holder.
    std::map<Chord, AppShortcutID> claims;
    const auto overrideOf = [&](AppShortcutID id) -> const ShortcutOverrideRecord * {
        const auto found = overrides.find(std::string(rawValue(id)));
        return found == overrides.end() ? nullptr : &found->second;
    };

    // Disabled wins over a stored chord in the same record. Such an entry claims nothing, so its
    // default chord is free for others.
    for (AppShortcutID id : allCases<AppShortcutID>)
        if (const ShortcutOverrideRecord *record = overrideOf(id); record && record->disabled)
            result[id] = ResolvedShortcut{std::nullopt, std::nullopt, false, true};

    // Custom chords claim first, so a default never takes a chord the user chose.
    for (AppShortcutID id : appShortcutKeyboardSection()) {
        const ShortcutOverrideRecord *record = overrideOf(id);
        // A record that is neither disabled nor holds a chord is passed over here and gets its
        // default in the next pass.
        if (result.count(id) || !record || !record->shortcut)
            continue;
        const GlobalKeyboardShortcut &chord = *record->shortcut;
        if (!holdsControlOrSuper(chord)) {
            // Writing the result here also keeps the default pass from giving this entry its
            // default chord.
            result[id] = withoutControlOrSuper(chord);
            continue;
        }
        // Between two equal overrides the earlier entry in catalogue order wins.
        if (const auto holder = claims.find(chordOf(chord)); holder != claims.end()) {
            result[id] = lost(chord, holder->second, true);
        } else {
            claims.emplace(chordOf(chord), id);
            result[id] = ResolvedShortcut{chord, std::nullopt, true, false};
        }
    }

    for (AppShortcutID id : appShortcutKeyboardSection()) {
        if (result.count(id))
            continue;
        // Never empty here, because the keyboard section leaves out the screen saver, the one
        // entry without a default.
        const GlobalKeyboardShortcut chord = *defaultShortcut(id, modifier);
        if (const auto holder = claims.find(chordOf(chord)); holder != claims.end()) {
            const AppShortcutID holderID = holder->second;
            // A default gives way to any custom chord and to a default of its own group. If
            // Approve is overridden with Deny's default chord, Deny ends up without one. If
            // `modifier` stands for Super alone, sendRecommended and sendTask both want Super with
            // key 36, and both keep it since their groups differ.
            if (result.at(holderID).isCustom || conflictGroup(holderID) == conflictGroup(id)) {
                result[id] = lost(chord, holderID, false);
                continue;
            }
            // Defaults of different groups share the chord; the later one becomes its holder.
            holder->second = id;
        } else {
            claims.emplace(chordOf(chord), id);
        }
        result[id] = ResolvedShortcut{chord, std::nullopt, false, false};
    }

    // Comes last, so the screen saver loses to any keyboard entry with the same chord. Each branch
    // assigns its row, replacing one the disabled pass may have written.
    if (!screenSaver)
        result[AppShortcutID::screenSaver] = ResolvedShortcut{};
    else if (!holdsControlOrSuper(*screenSaver))
        result[AppShortcutID::screenSaver] = withoutControlOrSuper(*screenSaver);
    else if (const auto holder = claims.find(chordOf(*screenSaver)); holder != claims.end())
        result[AppShortcutID::screenSaver] = lost(*screenSaver, holder->second, true);
    else
        result[AppShortcutID::screenSaver] = ResolvedShortcut{screenSaver, std::nullopt, true, false};
    return result;
}

// Checks run from the general rule to the particular clash, and the first that fails supplies the
// text.
std::optional<std::string> rejection(const GlobalKeyboardShortcut &chord, AppShortcutID id,
                                     const ResolvedShortcuts &resolved)
{
    constexpr std::uint16_t commaKey = 43, qKey = 12;
    if (!holdsControlOrSuper(chord))
        return std::string(missingModifierText);
    // Ctrl+, and Ctrl+Q open Settings and quit in every window of the app here.
    if (chord.modifierRawValue == GlobalKeyboardShortcut::controlBit &&
        (chord.keyCode == commaKey || chord.keyCode == qKey))
        return std::string(reservedChordText);
    // The entry's own chord is skipped, so recording it again is accepted. Entries without a chord
    // in effect block nothing. Unlike defaults in resolve(), a chord held in another group is
    // refused too.
    for (const auto &[other, result] : resolved) {
        if (other == id || !result.shortcut)
            continue;
        if (result.shortcut->keyCode == chord.keyCode && result.shortcut->modifierRawValue == chord.modifierRawValue)
            return "Already used by " + std::string(title(other)) + ".";
    }
    return std::nullopt;
}

} // namespace velquin::AppShortcutCatalog
