#pragma once

#include "HerdrClient/Actions/TerminalActivator.h"
#include "HerdrClient/Actions/TerminalProfile.h"
#include "HerdrClient/Protocol/SocketPath.h"
#include "HerdrClient/Support/Async/ChangeCoalescer.h"
#include "Platform/Desktop/LoginItemControlling.h"
#include "VelquinApp/Runtime/RemoteHostConfiguration.h"
#include "VelquinApp/Runtime/ResolvedSession.h"
#include "VelquinApp/Settings/AgentHotKeyChord.h"
#include "VelquinApp/Settings/AppShortcutCatalog.h"
#include "VelquinApp/Settings/CompactIndicatorMode.h"
#include "VelquinApp/Settings/DisplayPlacement.h"
#include "VelquinApp/Settings/GlobalKeyboardShortcut.h"
#include "VelquinApp/Settings/HotkeyModifier.h"
#include "VelquinApp/Settings/PreferredTerminal.h"
#include "VelquinApp/Settings/ScreenSaveStyleID.h"
#include "VelquinApp/Settings/ShortcutOverrideRecord.h"
#include "VelquinApp/Settings/UserDefaultsStore.h"

#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquin {

// The store keys of the saved preferences; their texts are what existing stores hold.
struct SettingsKeys {
    static constexpr std::string_view socketPathOverride = "socketPathOverride";
    static constexpr std::string_view sessionName = "sessionName";
    static constexpr std::string_view remoteHosts = "remoteHosts";
    static constexpr std::string_view autoExpandOnDone = "autoExpandOnDone";
    static constexpr std::string_view soundEnabled = "soundEnabled";
    static constexpr std::string_view soundPack = "soundPack";
    static constexpr std::string_view respectDND = "respectDND";
    static constexpr std::string_view notificationsEnabled = "notificationsEnabled";
    static constexpr std::string_view agentGlobalHotkeysEnabled = "agentGlobalHotkeysEnabled";
    static constexpr std::string_view hotkeyModifier = "hotkeyModifier";
    static constexpr std::string_view shortcutOverrides = "appShortcutOverrides";
    static constexpr std::string_view displayPlacement = "displayPlacement";
    static constexpr std::string_view preferredTerminal = "preferredTerminal";
    static constexpr std::string_view customTerminalAppName = "customTerminalAppName";
    static constexpr std::string_view customTerminalBundleID = "customTerminalBundleID";
    static constexpr std::string_view compactIndicatorMode = "compactIndicatorMode";
    static constexpr std::string_view screenSaverShortcut = "screenSaverShortcut";
    static constexpr std::string_view screenSaveStyle = "screenSaveStyle";
    static constexpr std::string_view launchAtLogin = "launchAtLogin";
    static constexpr std::string_view screenSaverExtraEnabled = "screenSaverExtraEnabled";
    static constexpr std::string_view ignoredSessionNames = "ignoredSessionNames";
    static constexpr std::string_view setupCompleted = "setupCompleted";
    static constexpr std::string_view accessibilityUpgradeNoticeShown = "accessibilityUpgradeNoticeShown";
    static constexpr std::string_view automaticUpdateChecks = "automaticUpdateChecks";
    static constexpr std::string_view lastUpdateCheckAt = "lastUpdateCheckAt";
    static constexpr std::string_view skippedUpdateVersion = "skippedUpdateVersion";
};

// The user's preferences: one object per process, main thread only. Construction reads every key
// once; each assignment writes its key at once, also when the value is unchanged, and emits the
// field's signal only when the value changed. A stored value of the wrong type, or JSON that does
// not decode, reads as the default and stays in the store until the field is next assigned. A
// change made to the store by anybody else after construction is not seen.
class Settings : public QObject {
    Q_OBJECT

public:
    using ShortcutOverrides = std::map<std::string, ShortcutOverrideRecord>;

    // `defaults` is used as given; without it, storeForEnvironment of the process environment.
    // `loginItem` may be null: launchAtLogin is then only stored.
    explicit Settings(std::shared_ptr<UserDefaultsStore> defaults = nullptr,
                      std::shared_ptr<LoginItemControlling> loginItem = nullptr, QObject *parent = nullptr);

    // The UI-test suite the environment asks for: VELQUIN_PI_UI_HOOKS exactly "1" and
    // VELQUIN_PI_UI_DEFAULTS_SUITE starting with "VelquinAppUAT." followed by 1 to 64 bytes of
    // [A-Za-z0-9._-] without "..". The whole value is the name; anything else gives none.
    static std::optional<std::string> uiTestSuiteName(const SocketPath::Environment &environment);
    // The suite's file when uiTestSuiteName gives one (an in-memory store, said on standard error,
    // when that file cannot be opened: never the user's own file), else the standard file.
    static std::shared_ptr<UserDefaultsStore> storeForEnvironment(const SocketPath::Environment &environment);

    const std::shared_ptr<UserDefaultsStore> &defaults() const { return m_defaults; }

    // Socket path of a pinned herdr session, as stored (no tilde expansion).
    const std::optional<std::string> &socketPathOverride() const { return m_socketPathOverride; }
    void setSocketPathOverride(std::optional<std::string> value);
    // Name of a pinned herdr session.
    const std::optional<std::string> &sessionName() const { return m_sessionName; }
    void setSessionName(std::optional<std::string> value);
    // SSH hosts the discovery loop searches.
    const std::vector<RemoteHostConfiguration> &remoteHosts() const { return m_remoteHosts; }
    void setRemoteHosts(std::vector<RemoteHostConfiguration> value);
    bool autoExpandOnDone() const { return m_autoExpandOnDone; }
    void setAutoExpandOnDone(bool value);
    // The chime on new alerts.
    bool soundEnabled() const { return m_soundEnabled; }
    void setSoundEnabled(bool value);
    const std::string &soundPack() const { return m_soundPack; }
    void setSoundPack(std::string value);
    // No chime during Do Not Disturb, and no time-sensitive notification.
    bool respectDND() const { return m_respectDND; }
    void setRespectDND(bool value);
    bool notificationsEnabled() const { return m_notificationsEnabled; }
    void setNotificationsEnabled(bool value);
    bool agentGlobalHotkeysEnabled() const { return m_agentGlobalHotkeysEnabled; }
    void setAgentGlobalHotkeysEnabled(bool value);
    HotkeyModifier hotkeyModifier() const { return m_hotkeyModifier; }
    void setHotkeyModifier(HotkeyModifier value);
    // The user's own assignments, keyed by AppShortcutID raw value; unknown names are kept.
    const ShortcutOverrides &shortcutOverrides() const { return m_shortcutOverrides; }
    void setShortcutOverrides(ShortcutOverrides value);
    // Raised while the settings window records a chord, so those keys trigger nothing else.
    bool isCapturingShortcut() const { return m_isCapturingShortcut; }
    void setIsCapturingShortcut(bool value);
    // Why the last shortcut assignment was refused.
    const std::optional<std::string> &shortcutFeedback() const { return m_shortcutFeedback; }
    void setShortcutFeedback(std::optional<std::string> value);
    // One message per agent hot key the system refused.
    const std::map<std::string, std::string> &agentRegistrationProblems() const { return m_agentRegistrationProblems; }
    void setAgentRegistrationProblems(std::map<std::string, std::string> value);
    DisplayPlacement displayPlacement() const { return m_displayPlacement; }
    void setDisplayPlacement(DisplayPlacement value);
    PreferredTerminal preferredTerminal() const { return m_preferredTerminal; }
    void setPreferredTerminal(PreferredTerminal value);
    const std::string &customTerminalAppName() const { return m_customTerminalAppName; }
    void setCustomTerminalAppName(std::string value);
    // Here the WM_CLASS of the custom terminal's windows.
    const std::string &customTerminalBundleID() const { return m_customTerminalBundleID; }
    void setCustomTerminalBundleID(std::string value);
    CompactIndicatorMode compactIndicatorMode() const { return m_compactIndicatorMode; }
    void setCompactIndicatorMode(CompactIndicatorMode value);
    const std::optional<GlobalKeyboardShortcut> &screenSaverShortcut() const { return m_screenSaverShortcut; }
    void setScreenSaverShortcut(std::optional<GlobalKeyboardShortcut> value);
    ScreenSaveStyleID screenSaveStyle() const { return m_screenSaveStyle; }
    void setScreenSaveStyle(ScreenSaveStyleID value);
    // Every assignment also asks the login item, changed or not.
    bool launchAtLogin() const { return m_launchAtLogin; }
    void setLaunchAtLogin(bool value);
    // Start-up: brings the login item in line with a stored launchAtLogin, registering when it is
    // on and the item (read afresh) is not, unregistering when it is off. Nothing when the
    // preference was never stored, so an entry made by hand survives a first start.
    void applyLaunchAtLogin();
    // Why launch at login may not work, for the settings window; none without a login item.
    std::optional<std::string> launchAtLoginProblem() const;
    bool screenSaverExtraEnabled() const { return m_screenSaverExtraEnabled; }
    void setScreenSaverExtraEnabled(bool value);
    // Local sessions that are not watched.
    const std::vector<std::string> &ignoredSessionNames() const { return m_ignoredSessionNames; }
    void setIgnoredSessionNames(std::vector<std::string> value);
    bool setupCompleted() const { return m_setupCompleted; }
    void setSetupCompleted(bool value);
    bool accessibilityUpgradeNoticeShown() const { return m_accessibilityUpgradeNoticeShown; }
    void setAccessibilityUpgradeNoticeShown(bool value);
    bool automaticUpdateChecks() const { return m_automaticUpdateChecks; }
    void setAutomaticUpdateChecks(bool value);
    const std::optional<UserDefaultsDate> &lastUpdateCheckAt() const { return m_lastUpdateCheckAt; }
    void setLastUpdateCheckAt(std::optional<UserDefaultsDate> value);
    const std::optional<std::string> &skippedUpdateVersion() const { return m_skippedUpdateVersion; }
    void setSkippedUpdateVersion(std::optional<std::string> value);

    // Derived values, computed on every read from the fields: watch the signals of the fields
    // named here to know when they change. None of them touches the store or a socket.

    // The pinned herdr session, by socket path (used exactly as stored) or by name, or none when
    // nothing is pinned; from socketPathOverride and sessionName. Throws PinnedSessionError when
    // pinned by a name that makes no socket path, so the caller shows the problem instead of
    // watching some other session.
    std::optional<ResolvedSession> resolvedSession() const;
    // The terminal Jump brings forward; from preferredTerminal and, for the custom terminal,
    // customTerminalAppName and customTerminalBundleID (the same for the two below).
    TerminalActivator::Selection terminalSelection() const;
    // The profiles preferredTerminal stands for; never empty.
    std::vector<TerminalProfile> terminalProfiles() const;
    // The custom terminal as the two custom preferences describe it, built afresh.
    TerminalProfile customTerminalProfile() const;

    // Shortcut operations (SettingsShortcuts.cpp), worked out from hotkeyModifier,
    // shortcutOverrides and screenSaverShortcut on every call.

    ResolvedShortcuts resolvedShortcuts() const;
    // The entry's resolved state; an empty one when the map has none.
    ResolvedShortcut binding(AppShortcutID id) const;
    // Stores a recorded chord for the entry when the recording rule lets it; otherwise only
    // shortcutFeedback changes. Gives the refusal, or none when stored.
    std::optional<std::string> assign(GlobalKeyboardShortcut shortcut, AppShortcutID id);
    // Switches the entry off (the screen saver: clears its shortcut).
    void disable(AppShortcutID id);
    // Back to the default (the screen saver: no shortcut); the map is written even when unchanged.
    void resetShortcut(AppShortcutID id);
    // The display text of the entry's effective chord; none for agent entries while the global hot
    // keys are off and for the screen saver while its extra is off.
    std::optional<std::string> shortcutLabel(AppShortcutID id) const;
    // Qt's portable key-sequence text of an in-app shortcut (previous and next agent, send task);
    // none while a shortcut is recorded and for every other entry.
    std::optional<std::string> localKeyboardShortcut(AppShortcutID id) const;
    // The agent chords to grab, in catalogue order: the agent entries that have an effective chord.
    std::vector<AgentHotKeyChord> agentHotKeyChords() const;

signals:
    void socketPathOverrideChanged();
    void sessionNameChanged();
    void remoteHostsChanged();
    void autoExpandOnDoneChanged();
    void soundEnabledChanged();
    void soundPackChanged();
    void respectDNDChanged();
    void notificationsEnabledChanged();
    void agentGlobalHotkeysEnabledChanged();
    void hotkeyModifierChanged();
    void shortcutOverridesChanged();
    void isCapturingShortcutChanged();
    void shortcutFeedbackChanged();
    void agentRegistrationProblemsChanged();
    void displayPlacementChanged();
    void preferredTerminalChanged();
    void customTerminalAppNameChanged();
    void customTerminalBundleIDChanged();
    void compactIndicatorModeChanged();
    void screenSaverShortcutChanged();
    void screenSaveStyleChanged();
    void launchAtLoginChanged();
    void screenSaverExtraEnabledChanged();
    void ignoredSessionNamesChanged();
    void setupCompletedChanged();
    void accessibilityUpgradeNoticeShownChanged();
    void automaticUpdateChecksChanged();
    void lastUpdateCheckAtChanged();
    void skippedUpdateVersionChanged();
    // At most once per event-loop turn after any field changed; for views that repaint.
    void changed();

private:
    void readAll();
    template <typename Field, typename Write>
    void assign(Field &field, Field value, void (Settings::*fieldChanged)(), Write write);
    void scheduleChanged();
    void writeOptionalText(std::string_view key, const std::optional<std::string> &text);
    void writeRemoteHosts();
    void persistShortcutOverrides();
    void writeScreenSaverShortcut();
    void writeLastUpdateCheckAt();

    std::shared_ptr<UserDefaultsStore> m_defaults;
    std::shared_ptr<LoginItemControlling> m_loginItem;
    ChangeCoalescer m_changedNotice{this, [this] { emit changed(); }};

    std::optional<std::string> m_socketPathOverride;
    std::optional<std::string> m_sessionName;
    std::vector<RemoteHostConfiguration> m_remoteHosts;
    bool m_autoExpandOnDone = false;
    bool m_soundEnabled = false;
    std::string m_soundPack;
    bool m_respectDND = false;
    bool m_notificationsEnabled = false;
    bool m_agentGlobalHotkeysEnabled = false;
    HotkeyModifier m_hotkeyModifier = HotkeyModifier::controlOption;
    ShortcutOverrides m_shortcutOverrides;
    bool m_isCapturingShortcut = false;
    std::optional<std::string> m_shortcutFeedback;
    std::map<std::string, std::string> m_agentRegistrationProblems;
    DisplayPlacement m_displayPlacement = DisplayPlacement::vadozDisplay;
    PreferredTerminal m_preferredTerminal = PreferredTerminal::automatic;
    std::string m_customTerminalAppName;
    std::string m_customTerminalBundleID;
    CompactIndicatorMode m_compactIndicatorMode = CompactIndicatorMode::revealOnHover;
    std::optional<GlobalKeyboardShortcut> m_screenSaverShortcut;
    ScreenSaveStyleID m_screenSaveStyle = ScreenSaveStyleID::classic;
    bool m_launchAtLogin = false;
    bool m_screenSaverExtraEnabled = false;
    std::vector<std::string> m_ignoredSessionNames;
    bool m_setupCompleted = false;
    bool m_accessibilityUpgradeNoticeShown = false;
    bool m_automaticUpdateChecks = false;
    std::optional<UserDefaultsDate> m_lastUpdateCheckAt;
    std::optional<std::string> m_skippedUpdateVersion;
};

} // namespace velquin
