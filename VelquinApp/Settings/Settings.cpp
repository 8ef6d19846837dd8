/*
 * Keeps the application's preferences as typed fields on top of a key-value store. Construction
 * picks the store and readAll fills the fields, using defaults where a key is missing or
 * unreadable. Each setter goes through assign, which updates the field, runs its write step and,
 * when the value differs, emits the field's signal and schedules the common change notice.
 * Structured values such as remote hosts and shortcuts are stored as JSON bytes. The functions at
 * the end turn the fields into a session to connect to and into terminal profiles.
 */
#include "VelquinApp/Settings/Settings.h"

#include "VelquinApp/Settings/InMemoryUserDefaultsStore.h"
#include "VelquinApp/Settings/JSONFileUserDefaultsStore.h"
#include "VelquinApp/Settings/PinnedSessionError.h"

#include <QMetaObject>

#include <iostream>

namespace velquin {

namespace {

constexpr std::string_view suitePrefix = "VelquinAppUAT.";
// With the 14-byte prefix the longest suite name is 78 bytes, and suitePath makes a file name of
// at most 9 + 78 + 5 = 92 bytes from it.
constexpr std::size_t maxSuiteSuffixBytes = 64;

// Accepts 1 to 64 ASCII letters, digits, dots, underscores and hyphens without two dots in a row:
// "run-1.a" passes, "a/b" and "a..b" do not. Comparing ranges keeps the answer independent of the
// locale, and bytes above 127 fall outside them whether char is signed or not.
bool isPlainSuiteSuffix(std::string_view suffix)
{
    if (suffix.empty() || suffix.size() > maxSuiteSuffixBytes || suffix.find("..") != std::string_view::npos)
        return false;
    for (const char character : suffix) {
        const bool allowed = (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z') ||
                             (character >= '0' && character <= '9') || character == '.' || character == '_' ||
                             character == '-';
        if (!allowed)
            return false;
    }
    return true;
}

// Missing bytes and malformed JSON give the same empty result, so the decoders below need one
// check for both.
std::optional<JSONValue> parsedJSON(const std::optional<std::string> &bytes)
{
    if (!bytes)
        return std::nullopt;
    try {
        return JSONValue::parse(*bytes);
    } catch (const JSONError &) {
        return std::nullopt;
    }
}

std::vector<RemoteHostConfiguration> decodeRemoteHosts(const std::optional<std::string> &bytes)
{
    const std::optional<JSONValue> document = parsedJSON(bytes);
    if (!document || !document->arrayValue())
        return {};
    std::vector<RemoteHostConfiguration> hosts;
    // One element that does not decode discards the whole list, so the result is either complete
    // or empty. The stored bytes stay until setRemoteHosts writes over them.
    try {
        for (const JSONValue &element : *document->arrayValue())
            hosts.push_back(RemoteHostConfiguration::decode(element));
    } catch (const JSONError &) {
        return {};
    }
    return hosts;
}

Settings::ShortcutOverrides decodeShortcutOverrides(const std::optional<std::string> &bytes)
{
    const std::optional<JSONValue> document = parsedJSON(bytes);
    if (!document || !document->objectValue())
        return {};
    Settings::ShortcutOverrides overrides;
    try {
        for (const auto &[name, value] : *document->objectValue())
            overrides.emplace(name, ShortcutOverrideRecord::decode(value));
    } catch (const JSONError &) {
        return {};
    }
    return overrides;
}

std::optional<GlobalKeyboardShortcut> decodeShortcut(const std::optional<std::string> &bytes)
{
    const std::optional<JSONValue> document = parsedJSON(bytes);
    if (!document)
        return std::nullopt;
    try {
        return GlobalKeyboardShortcut::decode(*document);
    } catch (const JSONError &) {
        return std::nullopt;
    }
}

template <typename Enum>
Enum enumOrDefault(const UserDefaultsStore &store, std::string_view key,
                   std::optional<Enum> (*fromRawValue)(std::string_view), Enum fallback)
{
    // A missing key and a text fromRawValue does not know both end in the fallback: a stored
    // "Control" gives controlOption for the modifier, as matching is case-sensitive. The store is
    // not corrected; the text stays until the setter runs.
    return fromRawValue(store.string(key).value_or("")).value_or(fallback);
}

} // namespace

// A null store means one chosen from the process environment; a null login item is allowed, and
// the methods that use it check for it. readAll sets the fields directly, so loading emits no
// signals.
Settings::Settings(std::shared_ptr<UserDefaultsStore> defaults, std::shared_ptr<LoginItemControlling> loginItem,
                   QObject *parent)
    : QObject(parent),
      m_defaults(defaults ? std::move(defaults) : storeForEnvironment(SocketPath::processEnvironment())),
      m_loginItem(std::move(loginItem))
{
    readAll();
}

// Gives the full suite name, prefix included, when both variables fit: hooks exactly "1" and a
// name such as "VelquinAppUAT.run1". Otherwise the empty result sends storeForEnvironment to the
// standard preferences file.
std::optional<std::string> Settings::uiTestSuiteName(const SocketPath::Environment &environment)
{
    const auto hooks = environment.find("VELQUIN_PI_UI_HOOKS");
    if (hooks == environment.end() || hooks->second != "1")
        return std::nullopt;
    const auto suite = environment.find("VELQUIN_PI_UI_DEFAULTS_SUITE");
    if (suite == environment.end() || !suite->second.starts_with(suitePrefix))
        return std::nullopt;
    // The name becomes part of a file name, so only one plain name inside the folder will do.
    if (!isPlainSuiteSuffix(std::string_view(suite->second).substr(suitePrefix.size())))
        return std::nullopt;
    return suite->second;
}

std::shared_ptr<UserDefaultsStore> Settings::storeForEnvironment(const SocketPath::Environment &environment)
{
    const std::optional<std::string> suite = uiTestSuiteName(environment);
    // The standard store is returned without asking isUsable, because an unusable one already
    // keeps its values in memory. A suite that cannot be opened is replaced by an empty in-memory
    // store, so the run does not fall back to the standard preferences.
    if (!suite)
        return std::make_shared<JSONFileUserDefaultsStore>(JSONFileUserDefaultsStore::standardPath(environment));
    auto store = std::make_shared<JSONFileUserDefaultsStore>(JSONFileUserDefaultsStore::suitePath(environment, *suite));
    if (store->isUsable())
        return store;
    std::cerr << "velquin: preferences suite " << *suite << " cannot be opened at " << store->path().string()
              << "; using preferences in memory for this run\n";
    return std::make_shared<InMemoryUserDefaultsStore>();
}

void Settings::readAll()
{
    const UserDefaultsStore &store = *m_defaults;
    m_socketPathOverride = store.string(SettingsKeys::socketPathOverride);
    m_sessionName = store.string(SettingsKeys::sessionName);
    m_remoteHosts = decodeRemoteHosts(store.data(SettingsKeys::remoteHosts));
    m_autoExpandOnDone = store.boolean(SettingsKeys::autoExpandOnDone).value_or(false);
    m_soundEnabled = store.boolean(SettingsKeys::soundEnabled).value_or(true);
    m_soundPack = store.string(SettingsKeys::soundPack).value_or("default");
    m_respectDND = store.boolean(SettingsKeys::respectDND).value_or(true);
    m_notificationsEnabled = store.boolean(SettingsKeys::notificationsEnabled).value_or(true);
    m_agentGlobalHotkeysEnabled = store.boolean(SettingsKeys::agentGlobalHotkeysEnabled).value_or(true);
    m_hotkeyModifier =
        enumOrDefault(store, SettingsKeys::hotkeyModifier, &hotkeyModifierFromRawValue, HotkeyModifier::controlOption);
    {
        // Overrides written as text by older versions read the same as bytes.
        std::optional<std::string> bytes = store.data(SettingsKeys::shortcutOverrides);
        // persistShortcutOverrides stores bytes under the same key, so the text form disappears at
        // the next write.
        if (!bytes)
            bytes = store.string(SettingsKeys::shortcutOverrides);
        m_shortcutOverrides = decodeShortcutOverrides(bytes);
    }
    m_displayPlacement = enumOrDefault(store, SettingsKeys::displayPlacement, &displayPlacementFromRawValue,
                                       DisplayPlacement::vadozDisplay);
    m_preferredTerminal = enumOrDefault(store, SettingsKeys::preferredTerminal, &preferredTerminalFromRawValue,
                                        PreferredTerminal::automatic);
    m_customTerminalAppName = store.string(SettingsKeys::customTerminalAppName).value_or("");
    m_customTerminalBundleID = store.string(SettingsKeys::customTerminalBundleID).value_or("");
    m_compactIndicatorMode = enumOrDefault(store, SettingsKeys::compactIndicatorMode, &compactIndicatorModeFromRawValue,
                                           CompactIndicatorMode::revealOnHover);
    // The bytes are kept because their mere presence is the default for screenSaverExtraEnabled
    // below. A chord that does not decode gives no shortcut but still counts as the extra having
    // been in use.
    const std::optional<std::string> shortcutBytes = store.data(SettingsKeys::screenSaverShortcut);
    m_screenSaverShortcut = decodeShortcut(shortcutBytes);
    m_screenSaveStyle =
        enumOrDefault(store, SettingsKeys::screenSaveStyle, &screenSaveStyleIDFromRawValue, ScreenSaveStyleID::classic);
    m_launchAtLogin = store.boolean(SettingsKeys::launchAtLogin).value_or(false);
    // Before the switch existed, a stored chord meant the extra was in use.
    m_screenSaverExtraEnabled =
        store.boolean(SettingsKeys::screenSaverExtraEnabled).value_or(shortcutBytes.has_value());
    m_ignoredSessionNames = store.stringArray(SettingsKeys::ignoredSessionNames).value_or(std::vector<std::string>{});
    m_setupCompleted = store.boolean(SettingsKeys::setupCompleted).value_or(false);
    m_accessibilityUpgradeNoticeShown = store.boolean(SettingsKeys::accessibilityUpgradeNoticeShown).value_or(false);
    m_automaticUpdateChecks = store.boolean(SettingsKeys::automaticUpdateChecks).value_or(true);
    // These two are written back at once: a date is rewritten, anything else is removed.
    m_lastUpdateCheckAt = store.date(SettingsKeys::lastUpdateCheckAt);
    // No signal goes out for these writes. With the JSON file store, a date that was just loaded
    // serializes to the same text, so takeSnapshot skips the disk write.
    writeLastUpdateCheckAt();
    m_skippedUpdateVersion = store.string(SettingsKeys::skippedUpdateVersion);
    writeOptionalText(SettingsKeys::skippedUpdateVersion, m_skippedUpdateVersion);
}

template <typename Field, typename Write>
void Settings::assign(Field &field, Field value, void (Settings::*fieldChanged)(), Write write)
{
    // Compared before the move takes the content out of value. The field is set before write
    // because the write functions read the member, and the signal comes last, so a slot sees the
    // new value in both the field and the store. An equal value is still written, but emits
    // nothing.
    const bool differs = !(field == value);
    field = std::move(value);
    write();
    if (differs) {
        emit(this->*fieldChanged)();
        scheduleChanged();
    }
}

void Settings::scheduleChanged() { m_changedNotice.schedule(); }

void Settings::writeOptionalText(std::string_view key, const std::optional<std::string> &text)
{
    // No value removes the key, while an empty text is stored as empty; resolvedSession treats
    // both as not set.
    if (text)
        m_defaults->set(key, *text);
    else
        m_defaults->remove(key);
}

void Settings::writeRemoteHosts()
{
    JSONValue::Array hosts;
    hosts.reserve(m_remoteHosts.size());
    for (const RemoteHostConfiguration &host : m_remoteHosts)
        hosts.push_back(host.encode());
    // If the list cannot be serialized, the key is removed so the store holds no older list that
    // disagrees with the field. The field keeps the new value for this run. An empty list is
    // stored as an empty array, not removed.
    try {
        m_defaults->set(SettingsKeys::remoteHosts, UserDefaultsData{JSONValue(std::move(hosts)).serialized()});
    } catch (const JSONError &) {
        m_defaults->remove(SettingsKeys::remoteHosts);
    }
}

void Settings::persistShortcutOverrides()
{
    if (m_shortcutOverrides.empty()) {
        m_defaults->remove(SettingsKeys::shortcutOverrides);
        return;
    }
    JSONValue::Object members;
    for (const auto &[name, record] : m_shortcutOverrides)
        members.emplace(name, record.encode());
    try {
        m_defaults->set(SettingsKeys::shortcutOverrides, UserDefaultsData{JSONValue(std::move(members)).serialized()});
    } catch (const JSONError &) {
        m_defaults->remove(SettingsKeys::shortcutOverrides);
    }
}

void Settings::writeScreenSaverShortcut()
{
    // Removing the key has a second effect: when no screenSaverExtraEnabled value is stored,
    // readAll takes the missing shortcut to mean the extra is off.
    if (!m_screenSaverShortcut) {
        m_defaults->remove(SettingsKeys::screenSaverShortcut);
        return;
    }
    try {
        m_defaults->set(SettingsKeys::screenSaverShortcut,
                        UserDefaultsData{m_screenSaverShortcut->encode().serialized()});
    } catch (const JSONError &) {
        m_defaults->remove(SettingsKeys::screenSaverShortcut);
    }
}

void Settings::writeLastUpdateCheckAt()
{
    if (m_lastUpdateCheckAt)
        m_defaults->set(SettingsKeys::lastUpdateCheckAt, *m_lastUpdateCheckAt);
    else
        m_defaults->remove(SettingsKeys::lastUpdateCheckAt);
}

// The function passed to assign runs after the field is set, so it reads m_socketPathOverride and
// not the moved-from argument.
void Settings::setSocketPathOverride(std::optional<std::string> value)
{
    assign(m_socketPathOverride, std::move(value), &Settings::socketPathOverrideChanged,
           [this] { writeOptionalText(SettingsKeys::socketPathOverride, m_socketPathOverride); });
}

void Settings::setSessionName(std::optional<std::string> value)
{
    assign(m_sessionName, std::move(value), &Settings::sessionNameChanged,
           [this] { writeOptionalText(SettingsKeys::sessionName, m_sessionName); });
}

// The lists are compared element by element in order, so the same hosts in a different order count
// as a change and emit the signal.
void Settings::setRemoteHosts(std::vector<RemoteHostConfiguration> value)
{
    assign(m_remoteHosts, std::move(value), &Settings::remoteHostsChanged, [this] { writeRemoteHosts(); });
}

void Settings::setAutoExpandOnDone(bool value)
{
    assign(m_autoExpandOnDone, std::move(value), &Settings::autoExpandOnDoneChanged,
           [this] { m_defaults->set(SettingsKeys::autoExpandOnDone, m_autoExpandOnDone); });
}

void Settings::setSoundEnabled(bool value)
{
    assign(m_soundEnabled, std::move(value), &Settings::soundEnabledChanged,
           [this] { m_defaults->set(SettingsKeys::soundEnabled, m_soundEnabled); });
}

void Settings::setSoundPack(std::string value)
{
    assign(m_soundPack, std::move(value), &Settings::soundPackChanged,
           [this] { m_defaults->set(SettingsKeys::soundPack, m_soundPack); });
}

void Settings::setRespectDND(bool value)
{
    assign(m_respectDND, std::move(value), &Settings::respectDNDChanged,
           [this] { m_defaults->set(SettingsKeys::respectDND, m_respectDND); });
}

void Settings::setNotificationsEnabled(bool value)
{
    assign(m_notificationsEnabled, std::move(value), &Settings::notificationsEnabledChanged,
           [this] { m_defaults->set(SettingsKeys::notificationsEnabled, m_notificationsEnabled); });
}

void Settings::setAgentGlobalHotkeysEnabled(bool value)
{
    assign(m_agentGlobalHotkeysEnabled, std::move(value), &Settings::agentGlobalHotkeysEnabledChanged,
           [this] { m_defaults->set(SettingsKeys::agentGlobalHotkeysEnabled, m_agentGlobalHotkeysEnabled); });
}

// Stored by name rather than by number, so reordering the enumerators keeps saved choices valid,
// while renaming one sends them to the default.
void Settings::setHotkeyModifier(HotkeyModifier value)
{
    assign(m_hotkeyModifier, std::move(value), &Settings::hotkeyModifierChanged,
           [this] { m_defaults->set(SettingsKeys::hotkeyModifier, std::string(rawValue(m_hotkeyModifier))); });
}

void Settings::setShortcutOverrides(ShortcutOverrides value)
{
    assign(m_shortcutOverrides, std::move(value), &Settings::shortcutOverridesChanged,
           [this] { persistShortcutOverrides(); });
}

void Settings::setIsCapturingShortcut(bool value)
{
    // The write step is empty: the capture state, like the feedback and registration problems set
    // below, lives for this run and is not filled by readAll. Observers still get the signals.
    assign(m_isCapturingShortcut, std::move(value), &Settings::isCapturingShortcutChanged, [] {});
}

void Settings::setShortcutFeedback(std::optional<std::string> value)
{
    assign(m_shortcutFeedback, std::move(value), &Settings::shortcutFeedbackChanged, [] {});
}

void Settings::setAgentRegistrationProblems(std::map<std::string, std::string> value)
{
    assign(m_agentRegistrationProblems, std::move(value), &Settings::agentRegistrationProblemsChanged, [] {});
}

void Settings::setDisplayPlacement(DisplayPlacement value)
{
    assign(m_displayPlacement, std::move(value), &Settings::displayPlacementChanged,
           [this] { m_defaults->set(SettingsKeys::displayPlacement, std::string(rawValue(m_displayPlacement))); });
}

void Settings::setPreferredTerminal(PreferredTerminal value)
{
    assign(m_preferredTerminal, std::move(value), &Settings::preferredTerminalChanged,
           [this] { m_defaults->set(SettingsKeys::preferredTerminal, std::string(rawValue(m_preferredTerminal))); });
}

void Settings::setCustomTerminalAppName(std::string value)
{
    assign(m_customTerminalAppName, std::move(value), &Settings::customTerminalAppNameChanged,
           [this] { m_defaults->set(SettingsKeys::customTerminalAppName, m_customTerminalAppName); });
}

void Settings::setCustomTerminalBundleID(std::string value)
{
    assign(m_customTerminalBundleID, std::move(value), &Settings::customTerminalBundleIDChanged,
           [this] { m_defaults->set(SettingsKeys::customTerminalBundleID, m_customTerminalBundleID); });
}

void Settings::setCompactIndicatorMode(CompactIndicatorMode value)
{
    assign(m_compactIndicatorMode, std::move(value), &Settings::compactIndicatorModeChanged, [this] {
        m_defaults->set(SettingsKeys::compactIndicatorMode, std::string(rawValue(m_compactIndicatorMode)));
    });
}

void Settings::setScreenSaverShortcut(std::optional<GlobalKeyboardShortcut> value)
{
    assign(m_screenSaverShortcut, std::move(value), &Settings::screenSaverShortcutChanged,
           [this] { writeScreenSaverShortcut(); });
}

void Settings::setScreenSaveStyle(ScreenSaveStyleID value)
{
    assign(m_screenSaveStyle, std::move(value), &Settings::screenSaveStyleChanged,
           [this] { m_defaults->set(SettingsKeys::screenSaveStyle, std::string(rawValue(m_screenSaveStyle))); });
}

void Settings::setLaunchAtLogin(bool value)
{
    assign(m_launchAtLogin, std::move(value), &Settings::launchAtLoginChanged, [this] {
        // The store is written first, then the login item is told. Both sit in the write step, so
        // setting true twice calls setEnabled(true) twice, while the signal goes out at most once.
        m_defaults->set(SettingsKeys::launchAtLogin, m_launchAtLogin);
        if (m_loginItem)
            m_loginItem->setEnabled(m_launchAtLogin);
    });
}

void Settings::applyLaunchAtLogin()
{
    // The store is asked, not m_launchAtLogin, because the field reads false both for a stored
    // false and for no choice made. Without a stored choice the login item is left alone.
    if (!m_loginItem || !m_defaults->boolean(SettingsKeys::launchAtLogin))
        return;
    if (!m_launchAtLogin)
        m_loginItem->setEnabled(false);
    else if (!m_loginItem->isEnabled())
        m_loginItem->setEnabled(true);
}

std::optional<std::string> Settings::launchAtLoginProblem() const
{
    return m_loginItem ? m_loginItem->problem() : std::nullopt;
}

void Settings::setScreenSaverExtraEnabled(bool value)
{
    assign(m_screenSaverExtraEnabled, std::move(value), &Settings::screenSaverExtraEnabledChanged,
           [this] { m_defaults->set(SettingsKeys::screenSaverExtraEnabled, m_screenSaverExtraEnabled); });
}

void Settings::setIgnoredSessionNames(std::vector<std::string> value)
{
    assign(m_ignoredSessionNames, std::move(value), &Settings::ignoredSessionNamesChanged,
           [this] { m_defaults->set(SettingsKeys::ignoredSessionNames, m_ignoredSessionNames); });
}

void Settings::setSetupCompleted(bool value)
{
    assign(m_setupCompleted, std::move(value), &Settings::setupCompletedChanged,
           [this] { m_defaults->set(SettingsKeys::setupCompleted, m_setupCompleted); });
}

void Settings::setAccessibilityUpgradeNoticeShown(bool value)
{
    assign(
        m_accessibilityUpgradeNoticeShown, std::move(value), &Settings::accessibilityUpgradeNoticeShownChanged,
        [this] { m_defaults->set(SettingsKeys::accessibilityUpgradeNoticeShown, m_accessibilityUpgradeNoticeShown); });
}

void Settings::setAutomaticUpdateChecks(bool value)
{
    assign(m_automaticUpdateChecks, std::move(value), &Settings::automaticUpdateChecksChanged,
           [this] { m_defaults->set(SettingsKeys::automaticUpdateChecks, m_automaticUpdateChecks); });
}

// The field keeps the precision it was given for this run, while a date reloaded from the JSON
// file store is rounded to microseconds.
void Settings::setLastUpdateCheckAt(std::optional<UserDefaultsDate> value)
{
    assign(m_lastUpdateCheckAt, std::move(value), &Settings::lastUpdateCheckAtChanged,
           [this] { writeLastUpdateCheckAt(); });
}

void Settings::setSkippedUpdateVersion(std::optional<std::string> value)
{
    assign(m_skippedUpdateVersion, std::move(value), &Settings::skippedUpdateVersionChanged,
           [this] { writeOptionalText(SettingsKeys::skippedUpdateVersion, m_skippedUpdateVersion); });
}

// Chooses between three cases in order: a socket path override, a pinned session name, or nothing
// pinned. Empty text counts as not set. An override of "/tmp/a.sock" with session "work" connects
// to that path under the name work; without a session name it is called custom. With an override
// the name does not go through SocketPath::forSession, so it is not refused here.
std::optional<ResolvedSession> Settings::resolvedSession() const
{
    const auto present = [](const std::optional<std::string> &text) { return text && !text->empty(); };
    std::string name;
    std::string socketPath;
    if (present(m_socketPathOverride)) {
        // The override decides where to connect, exactly as stored; the name only names the session.
        socketPath = *m_socketPathOverride;
        // An override that spells out the default path is the default session, even if another
        // session name is stored.
        if (socketPath == SocketPath::defaultPath())
            name = SessionDescriptor::defaultSessionName;
        else
            name = present(m_sessionName) ? *m_sessionName : "custom";
    } else if (present(m_sessionName)) {
        name = *m_sessionName;
        std::optional<std::string> path = SocketPath::forSession(name);
        // forSession gives nothing for a name that makes no path. Throwing keeps that apart from
        // the empty result, which means nothing is pinned.
        if (!path)
            throw PinnedSessionError(PinnedSessionError::Kind::invalidSessionName, name);
        socketPath = std::move(*path);
    } else {
        return std::nullopt;
    }
    // Taken from the name, so it is true both for an override equal to the default path and for
    // pinning the default session by name.
    const bool isDefault = name == SessionDescriptor::defaultSessionName;
    return ResolvedSession{.descriptor = SessionDescriptor{.kind = SessionDescriptor::Kind::local(name),
                                                           .serverSocketPath = socketPath,
                                                           .isDefault = isDefault,
                                                           .isRunning = true},
                           .endpoint = HerdrEndpoint::unixSocket(socketPath)};
}

TerminalProfile Settings::customTerminalProfile() const
{
    // Not trimmed: a name of spaces is still a name.
    std::vector<std::string> windowClasses;
    // An empty identifier adds no window class, so the profile's list is empty rather than holding
    // an empty entry.
    if (!m_customTerminalBundleID.empty())
        windowClasses.push_back(m_customTerminalBundleID);
    // The placeholder label replaces an empty name in the second argument alone; the third passes
    // the stored name as it is, empty or not.
    return TerminalProfile("custom", m_customTerminalAppName.empty() ? "Custom terminal" : m_customTerminalAppName,
                           m_customTerminalAppName, std::move(windowClasses));
}

// Automatic gives the supported list; each specific choice gives exactly one profile, which
// terminalSelection relies on. The return after the switch covers a value outside the enumerators.
std::vector<TerminalProfile> Settings::terminalProfiles() const
{
    switch (m_preferredTerminal) {
    case PreferredTerminal::automatic: return TerminalProfile::supported();
    case PreferredTerminal::ghostty: return {TerminalProfile::ghostty()};
    case PreferredTerminal::terminal: return {TerminalProfile::terminal()};
    case PreferredTerminal::iTerm2: return {TerminalProfile::iTerm2()};
    case PreferredTerminal::kitty: return {TerminalProfile::kitty()};
    case PreferredTerminal::wezTerm: return {TerminalProfile::wezTerm()};
    case PreferredTerminal::alacritty: return {TerminalProfile::alacritty()};
    case PreferredTerminal::warp: return {TerminalProfile::warp()};
    case PreferredTerminal::custom: return {customTerminalProfile()};
    }
    return TerminalProfile::supported();
}

TerminalActivator::Selection Settings::terminalSelection() const
{
    // Automatic must be handled first: the remaining choices give a list of one, so front is valid
    // and is the chosen terminal.
    if (m_preferredTerminal == PreferredTerminal::automatic)
        return TerminalActivator::Selection::automatic(TerminalProfile::supported());
    return TerminalActivator::Selection::preferred(terminalProfiles().front());
}

} // namespace velquin
