/*
 * Works out from one set of facts which sections and rows the settings form shows, in what order
 * and with what text. The result depends on the facts alone, so equal facts give equal states and
 * a caller can compare states to detect a change. The label and caption functions supply display
 * text for the enumerations, and state itself uses the placement caption. Their views point at
 * string literals, so they stay valid for the life of the program.
 */
#include "VelquinApp/SettingsWindow/SettingsForm.h"

#include "Platform/Desktop/NotificationSettingsOpening.h"

namespace velquin::SettingsForm {

State state(const Facts &facts)
{
    State result;
    result.sections = {sessionsSlot, herdrDiagnosticsSlot, behaviorSection, displayKeyboardSection, extrasSection};
    if (facts.screenSaverExtraEnabled)
        result.sections.push_back(screenSaverSlot);
    // The optional screen saver slot must be pushed before this insert to stand between the extras
    // and jump sections.
    result.sections.insert(result.sections.end(), {jumpSection, startupSection, updatesSection});

    result.showsPermissionGroup = facts.notificationsEnabled;
    result.permissionSummary = facts.notificationSummary;
    // Only a denied authorization leads to the desktop's settings; an unknown one shows neither
    // the button nor the sentence. The two exclude each other, since canOpenNotificationSettings
    // picks between them.
    const bool offersSettings = facts.notificationsEnabled && facts.hasNotificationController &&
                                facts.authorization == AgentNotificationAuthorization::denied;
    result.showsOpenNotificationSettings = offersSettings && facts.canOpenNotificationSettings;
    if (offersSettings && !facts.canOpenNotificationSettings)
        result.notificationSettingsPlace = std::string(NotificationSettingsOpening::elsewhereSentence);
    // The note needs all four conditions: notifications on, Do Not Disturb not respected, a
    // controller present, and no support for time-sensitive notifications.
    result.showsDNDNote = facts.notificationsEnabled && !facts.respectDND && facts.hasNotificationController &&
                          !facts.supportsTimeSensitive;

    result.displayCaption = std::string(caption(facts.displayPlacement));
    result.showsModifierPicker = facts.agentGlobalHotkeysEnabled;
    result.feedback = facts.shortcutFeedback;

    result.showsCustomTerminalFields = facts.preferredTerminal == PreferredTerminal::custom;
    // iTerm2 and Warp have no Linux build: offered only to keep a choice stored elsewhere visible.
    for (const PreferredTerminal terminal : allCases<PreferredTerminal>) {
        // With kitty preferred, both are left out. With warp preferred, the list holds warp in its
        // usual place but still not iTerm2.
        const bool elsewhereOnly = terminal == PreferredTerminal::iTerm2 || terminal == PreferredTerminal::warp;
        if (!elsewhereOnly || terminal == facts.preferredTerminal)
            result.terminalOptions.push_back(terminal);
    }

    result.launchAtLoginProblem = facts.launchAtLoginProblem;
    // The fallback stands in for an absent version only; a version that is present but empty would
    // be shown as empty text.
    result.versionText = facts.currentVersion.value_or(developmentBuild);
    result.updateSwitchEnabled = facts.updateChecksAvailable;
    // The caption stays unset while update checks are available, so it appears only beside a
    // disabled switch.
    if (!facts.updateChecksAvailable)
        result.updateCaption = updatesUnavailable;
    return result;
}

std::string_view label(CompactIndicatorMode mode)
{
    switch (mode) {
    case CompactIndicatorMode::revealOnHover: return "Reveal on hover";
    case CompactIndicatorMode::alwaysShow: return "Always show";
    }
    // Reached only by a value outside the enumeration, which then reads like revealOnHover.
    // Leaving out a default case lets compilers warn when a new enumerator has no label; the other
    // switches here follow the same pattern.
    return "Reveal on hover";
}

std::string_view label(DisplayPlacement placement)
{
    switch (placement) {
    case DisplayPlacement::vadozDisplay: return "Vadoz display";
    case DisplayPlacement::activeDisplay: return "Active display";
    case DisplayPlacement::terminalDisplay: return "Display with terminal";
    }
    return "Vadoz display";
}

std::string_view caption(DisplayPlacement placement)
{
    switch (placement) {
    case DisplayPlacement::vadozDisplay:
        return "Uses a screen's built-in vadoz when it has one. Without one, the pill floats at the top center of "
               "the main screen.";
    case DisplayPlacement::activeDisplay:
        return "Follows the display with keyboard focus. Display changes settle for a moment before the pill moves.";
    case DisplayPlacement::terminalDisplay:
        return "Uses the display containing the preferred terminal, falling back to the active display.";
    }
    // Unlike the labels, an unknown placement gets an empty caption rather than the text of
    // another choice.
    return {};
}

// The labels use the key names of PC keyboards: option reads as Alt and command as Super, so
// commandOption becomes "Super + Alt".
std::string_view label(HotkeyModifier modifier)
{
    switch (modifier) {
    case HotkeyModifier::controlOption: return "Ctrl + Alt";
    case HotkeyModifier::control: return "Ctrl";
    case HotkeyModifier::option: return "Alt";
    case HotkeyModifier::commandOption: return "Super + Alt";
    case HotkeyModifier::commandControl: return "Super + Ctrl";
    case HotkeyModifier::command: return "Super";
    case HotkeyModifier::controlOptionShift: return "Ctrl + Alt + Shift";
    }
    return "Ctrl + Alt";
}

std::string_view label(PreferredTerminal terminal)
{
    switch (terminal) {
    case PreferredTerminal::automatic: return "Auto-detect running terminal";
    case PreferredTerminal::ghostty: return "Ghostty";
    // This choice stands for the system's default terminal, reached through the
    // x-terminal-emulator command that Debian-based systems provide, not for one particular
    // application.
    case PreferredTerminal::terminal: return "Default terminal (x-terminal-emulator)";
    case PreferredTerminal::iTerm2: return "iTerm2";
    case PreferredTerminal::kitty: return "kitty";
    case PreferredTerminal::wezTerm: return "WezTerm";
    case PreferredTerminal::alacritty: return "Alacritty";
    case PreferredTerminal::warp: return "Warp";
    case PreferredTerminal::custom: return "Custom application";
    }
    return "Auto-detect running terminal";
}

} // namespace velquin::SettingsForm
