/*
 * Works out what the permissions page says, apart from any widget. PermissionsPageFacts::read
 * copies what the page needs out of the model and its settings into one plain value; the row
 * functions then turn that value into titles, subtitles, badges and buttons, and
 * PermissionsPage::state puts the rows into two columns of sections with a footer. Data flows one
 * way: after read, nothing here goes back to the model, so a page shows the moment its facts were
 * read and a change needs a new read and a new state. Buttons carry an OnboardingAction and run
 * nothing themselves.
 */
#include "VelquinApp/Onboarding/PermissionsPageState.h"

#include "Platform/Desktop/NotificationSettingsOpening.h"

#include "VelquinApp/Onboarding/OnboardingModel.h"
#include "VelquinApp/Settings/AppShortcutID.h"
#include "VelquinApp/Settings/GlobalKeyboardShortcut.h"
#include "VelquinApp/Settings/Settings.h"

#include <QDateTime>
#include <QLocale>

namespace velquin {

namespace {

// Comparing addresses finds the first part, so an empty first part still counts as one: "" and "b"
// joined by ", " give ", b". No parts give an empty text.
std::string joined(const std::vector<std::string> &parts, const std::string &separator)
{
    std::string text;
    for (const std::string &part : parts) {
        if (!text.empty() || &part != &parts.front())
            text += separator;
        text += part;
    }
    return text;
}

// "A", "A and B", "A, B and C".
std::string listed(const std::vector<std::string> &items)
{
    std::string text;
    // The first item is tested before the last, so a single item, which is both, gets no "and" in
    // front.
    for (std::size_t i = 0; i < items.size(); ++i)
        text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    return text;
}

std::vector<OnboardingSessionFacts> locals(const PermissionsPageFacts &facts) { return localSessions(facts.sessions); }

// One button for both forms of the herdr row, so a lost and a live connection are checked through
// the same action.
PermissionsItem checkAgainButton()
{
    return PermissionsItem::action(OnboardingAction::checkConnection, "Check again", OBButtonKind::normal);
}

// For rows whose title is a single plain text. Rows with key caps in the title, as in
// shortcutRows, build their PermissionsRow directly.
PermissionsRow row(std::string name, std::string title, std::optional<std::string> subtitle, bool bad,
                   std::vector<PermissionsItem> trailing)
{
    return PermissionsRow{std::move(name),     {PermissionsItem::plain(std::move(title))},
                          std::move(subtitle), bad,
                          std::move(trailing), false};
}

// A shortcut without a label still gets a cap, reading "Disabled", so the row keeps its shape.
PermissionsItem keyCapOf(const std::optional<std::string> &label)
{
    return PermissionsItem::keyCap(label.value_or("Disabled"));
}

PermissionsRow notificationsRow(const PermissionsPageFacts &facts)
{
    // Without a settings program to open, no button: the subtitle says where the setting lives.
    const auto withSettings = [&facts](std::string subtitle, PermissionsItem badge) {
        // The badge goes first, and the button follows only when there is something to open.
        std::vector<PermissionsItem> trailing{std::move(badge)};
        if (facts.canOpenNotificationSettings)
            trailing.push_back(PermissionsItem::action(OnboardingAction::openNotificationSettings, "Open Settings",
                                                       OBButtonKind::ghost));
        else
            subtitle += " " + std::string(NotificationSettingsOpening::elsewhereSentence);
        // Never marked bad, not even when denied: alerts still show in the vadoz.
        return row("permissionNotifications", "Notifications", std::move(subtitle), false, std::move(trailing));
    };
    // A definite answer, denied or authorized, decides the row here. Whether the service is
    // missing matters only while there is no such answer, so that test comes after the switch.
    switch (facts.notification) {
    case AgentNotificationAuthorization::denied:
        return withSettings(
            "Turned off, or no notification service answers. Alerts still show in the vadoz, with sound.",
            PermissionsItem::badge("Off", OBBadgeKind::off));
    case AgentNotificationAuthorization::authorized:
        return withSettings("Banners through your desktop's notification service, which asks no permission.",
                            PermissionsItem::badge("On", OBBadgeKind::on));
    case AgentNotificationAuthorization::unknown:
    case AgentNotificationAuthorization::notDetermined: break;
    }
    // Both rows from here on trigger the same allowNotifications action; only the wording differs,
    // "Ask again" after a service failed to answer and "Allow…" before the first try.
    if (facts.notificationServiceMissing)
        return row("permissionNotifications", "Notifications",
                   "No notification service answered on the session bus. Alerts still show in the vadoz, with sound.",
                   false,
                   {PermissionsItem::badge("Unavailable", OBBadgeKind::off),
                    PermissionsItem::action(OnboardingAction::allowNotifications, "Ask again", OBButtonKind::ghost)});
    return row("permissionNotifications", "Notifications",
               "Not asked yet. Press Allow to check that your desktop shows banners.", false,
               {PermissionsItem::badge("Not asked", OBBadgeKind::off),
                PermissionsItem::action(OnboardingAction::allowNotifications, "Allow\u2026", OBButtonKind::ghost)});
}

// While approval is pending the switch gives way to a button, since the setting is then waiting on
// the desktop. Otherwise the switch shows on only for LoginItemStatus::on; for unavailable it is
// shown off and disabled.
PermissionsRow loginRow(LoginItemStatus login)
{
    if (login == LoginItemStatus::requiresApproval)
        return row("permissionLogin", "Launch at login",
                   "Waiting for your approval in your desktop's autostart settings", false,
                   {PermissionsItem::action(OnboardingAction::openLoginItems, "Open Settings", OBButtonKind::ghost)});
    return row("permissionLogin", "Launch at login", "velquin.desktop in your autostart folder", false,
               {PermissionsItem::launchSwitch(login == LoginItemStatus::on, login != LoginItemStatus::unavailable)});
}

PermissionsRow screenSaverRow(const PermissionsPageFacts &facts)
{
    if (!facts.screenSaverExtraEnabled)
        return row("permissionScreenSaver", "Screen saver start",
                   "Only if you turn on the screen-saver extra in Settings.", false,
                   {PermissionsItem::badge("Not used", OBBadgeKind::never)});
    // The shortcut is put in only when one is set, so the full stop is added afterwards: the
    // sentence ends the same way with or without the brackets.
    std::string subtitle = "On because you turned on the screen-saver extra";
    if (facts.screenSaverShortcut)
        subtitle += " (" + *facts.screenSaverShortcut + ")";
    subtitle += ". It can start the screen saver; nothing else.";
    // The screen saver is started through xdg-screensaver, which asks for no permission.
    return row(
        "permissionScreenSaver", "Screen saver start", std::move(subtitle), false,
        {PermissionsItem::badge("On", OBBadgeKind::amber),
         PermissionsItem::action(OnboardingAction::turnOffScreenSaverExtra, std::nullopt, OBButtonKind::normal)});
}

} // namespace

// --- items ------------------------------------------------------------------------------------------

PermissionsItem PermissionsItem::plain(std::string text)
{
    PermissionsItem item;
    item.text = std::move(text);
    return item;
}

// Like count and badge below, starts from plain and then changes the kind, so the text is set in
// one place.
PermissionsItem PermissionsItem::keyCap(std::string text)
{
    PermissionsItem item = plain(std::move(text));
    item.kind = Kind::keyCap;
    return item;
}

PermissionsItem PermissionsItem::count(std::string text)
{
    PermissionsItem item = plain(std::move(text));
    item.kind = Kind::count;
    return item;
}

PermissionsItem PermissionsItem::badge(std::string text, OBBadgeKind kind)
{
    PermissionsItem item = plain(std::move(text));
    item.kind = Kind::badge;
    item.badgeKind = kind;
    return item;
}

// Without a label the wording is left to the button's own title(), as for removeExtension in the
// installed state.
PermissionsItem PermissionsItem::action(OnboardingAction action, std::optional<std::string> label, OBButtonKind kind,
                                        bool small)
{
    PermissionsItem item;
    item.kind = Kind::button;
    item.button = OBButtonState{action, std::move(label), kind, small, false};
    // Must come after the button is assigned, because the title is worked out from it. Keeps the
    // item's text and its button in step.
    item.text = item.button.title();
    return item;
}

// Carries no text: the state and whether it can be changed are all it holds.
PermissionsItem PermissionsItem::launchSwitch(bool isOn, bool enabled)
{
    PermissionsItem item;
    item.kind = Kind::launchSwitch;
    item.isOn = isOn;
    item.enabled = enabled;
    return item;
}

// --- facts ------------------------------------------------------------------------------------------

PermissionsPageFacts PermissionsPageFacts::read(const OnboardingModel &model)
{
    // Everything is gathered here, so the row functions can be run on facts filled in by hand,
    // without a model.
    PermissionsPageFacts facts;
    facts.sessions = model.sessions();
    facts.pagePing = model.pagePing();
    if (const std::optional<TimePoint> &lost = model.herdrLostSince()) {
        // Reads the time as milliseconds since the Unix epoch and shows it in local time. This
        // relies on TimePoint's clock counting from that epoch.
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(
            std::chrono::duration_cast<std::chrono::milliseconds>(lost->time_since_epoch()).count());
        // Only the time of day in the user's locale is kept, so the row says "since" an hour and
        // minute without a date.
        facts.herdrLostAt = QLocale().toString(when.time(), QLocale::ShortFormat).toStdString();
    }
    // The paths on the page are shortened here, while the model is at hand; the rows use them as
    // they are and must not be given raw ones.
    facts.herdrSocketPath = model.abbreviatingHome(model.herdrSocketPath());
    facts.extensionStatus = model.extensionStatus();
    // An empty path stays empty instead of being passed on for shortening.
    if (!facts.extensionStatus.path.empty())
        facts.extensionStatus.path = model.abbreviatingHome(facts.extensionStatus.path);
    if (facts.extensionStatus.resolvedPath)
        facts.extensionStatus.resolvedPath = model.abbreviatingHome(*facts.extensionStatus.resolvedPath);
    // The target is filled in only when the model has a plan; extensionRow shows it as the
    // subtitle while nothing is installed.
    if (const std::optional<PiExtensionInstalling::Plan> plan = model.extensionPlan())
        facts.extensionTarget = model.abbreviatingHome(plan->path);
    facts.integrations = model.integrations();
    facts.notification = model.notification();
    facts.notificationServiceMissing = model.notificationServiceMissing();
    facts.canOpenNotificationSettings = model.canOpenNotificationSettings();
    facts.login = model.login();
    facts.hotkeyState = model.hotkeyState();
    facts.refusedShortcuts = model.hotkeyRefusals();
    // The model may have no settings. The facts below then keep their default values, so the row
    // functions must cope with those.
    if (const Settings *settings = model.settings()) {
        facts.ignoredSessionNames = settings->ignoredSessionNames();
        facts.agentGlobalHotkeysEnabled = settings->agentGlobalHotkeysEnabled();
        facts.sendRecommendedKey = settings->shortcutLabel(AppShortcutID::sendRecommended);
        facts.approveKey = settings->shortcutLabel(AppShortcutID::approve);
        facts.denyKey = settings->shortcutLabel(AppShortcutID::deny);
        facts.screenSaverExtraEnabled = settings->screenSaverExtraEnabled();
        if (const std::optional<GlobalKeyboardShortcut> &shortcut = settings->screenSaverShortcut())
            facts.screenSaverShortcut = shortcut->displayText();
        // Keeps only the target of each host, in the order of the settings; remoteHostsRow needs
        // both the names and their number.
        for (const RemoteHostConfiguration &host : settings->remoteHosts())
            facts.remoteHostTargets.push_back(host.target);
    }
    return facts;
}

// --- rows -------------------------------------------------------------------------------------------

namespace PermissionsPage {

// With no local session to choose, the herdr row's title still needs a name and uses "default".
std::string sessionName(const PermissionsPageFacts &facts)
{
    const std::optional<OnboardingSessionFacts> chosen = chosenLocalSession(facts.sessions);
    return chosen ? chosen->descriptor.name() : "default";
}

PermissionsRow herdrRow(const PermissionsPageFacts &facts)
{
    const std::string title = "herdr \u00b7 " + sessionName(facts);
    // A loss outranks a ping: once herdrLostAt is set the row is bad and any ping still held is
    // not shown.
    if (facts.herdrLostAt)
        return row("permissionHerdr", title,
                   "No socket at " + facts.herdrSocketPath + " since " + *facts.herdrLostAt +
                       ". Start herdr in a terminal.",
                   true, {PermissionsItem::badge("Not found", OBBadgeKind::warn), checkAgainButton()});
    // The title names one session, but the panes are added up over all local ones: sessions with 2
    // and 3 panes give "5 panes".
    std::size_t panes = 0;
    for (const OnboardingSessionFacts &session : locals(facts))
        panes += session.panes.size();
    std::vector<std::string> parts;
    if (facts.pagePing) {
        // Version and protocol are each optional. With protocol 3, no version and 5 panes the
        // subtitle reads "protocol 3 · 5 panes".
        std::vector<std::string> ping;
        if (facts.pagePing->version)
            ping.push_back(*facts.pagePing->version);
        if (facts.pagePing->protocolVersion)
            ping.push_back("protocol " + std::to_string(*facts.pagePing->protocolVersion));
        parts.push_back(joined(ping, " \u00b7 "));
    }
    parts.push_back(std::to_string(panes) + " panes");
    // The badge depends on the ping alone: until one is there it says "Checking", though the panes
    // are already counted.
    return row("permissionHerdr", title, joined(parts, " \u00b7 "), false,
               {facts.pagePing ? PermissionsItem::badge("Connected", OBBadgeKind::on)
                               : PermissionsItem::badge("Checking", OBBadgeKind::off),
                checkAgainButton()});
}

PermissionsRow sessionsRow(const PermissionsPageFacts &facts)
{
    std::vector<std::string> watched;
    for (const OnboardingSessionFacts &session : locals(facts))
        watched.push_back(session.descriptor.name());
    // Two sessions watched and one name ignored give "2 of 3". The sum counts on the two lists
    // having no session in common, or it would be counted twice.
    const std::size_t total = watched.size() + facts.ignoredSessionNames.size();
    return row("permissionSessions", "Sessions watched", watched.empty() ? "none" : joined(watched, ", "), false,
               {PermissionsItem::count(std::to_string(watched.size()) + " of " + std::to_string(total)),
                PermissionsItem::action(OnboardingAction::changeSessions, "Change", OBButtonKind::ghost)});
}

// The kind of status decides which button is offered: removal for a copy Velquin installed or an
// extra one beside the harness, installation when there is none. The user's own copy gets no
// button, so the page offers no way to overwrite or delete it.
PermissionsRow extensionRow(const PermissionsPageFacts &facts)
{
    const std::string title = "pi \u00b7 velquin-signal extension";
    const PiExtensionInstalling::Status &status = facts.extensionStatus;
    using Kind = PiExtensionInstalling::Status::Kind;
    switch (status.kind) {
    case Kind::installed:
        return row("permissionExtension", title, status.path + " \u00b7 installed by Velquin", false,
                   {PermissionsItem::badge("Installed", OBBadgeKind::on),
                    PermissionsItem::action(OnboardingAction::removeExtension, std::nullopt, OBButtonKind::ghost)});
    case Kind::harness:
        // Two copies at once is the one bad state of this row, because each ask then shows twice.
        // The button is there for the extra copy; with the harness copy alone there is no button.
        if (status.alsoAppCopy)
            return row(
                "permissionExtension", title,
                "Two copies: " + status.path + " and velquin-signal.ts. Asks show twice; remove the extra one.", true,
                {PermissionsItem::badge("Duplicate", OBBadgeKind::amber),
                 PermissionsItem::action(OnboardingAction::removeExtension, "Remove extra", OBButtonKind::ghost)});
        // The arrow and the resolved path appear only when the status has one.
        return row("permissionExtension", title,
                   status.path + (status.resolvedPath ? " \u2192 " + *status.resolvedPath : std::string()) +
                       " \u00b7 from your own pi harness",
                   false, {PermissionsItem::badge("Installed", OBBadgeKind::on)});
    case Kind::different:
        return row("permissionExtension", title, status.path + " \u00b7 your own version, left as is", false,
                   {PermissionsItem::badge("Yours", OBBadgeKind::amber)});
    case Kind::piMissing:
        return row("permissionExtension", title, "pi is not on this computer", false,
                   {PermissionsItem::badge("Not needed", OBBadgeKind::never)});
    // Leaves the switch for the install row below, which also catches a kind not listed.
    case Kind::notInstalled: break;
    }
    return row("permissionExtension", title, facts.extensionTarget, false,
               {PermissionsItem::badge("Not installed", OBBadgeKind::off),
                PermissionsItem::action(OnboardingAction::installExtension, "Install", OBButtonKind::ghost)});
}

PermissionsRow integrationsRow(const PermissionsPageFacts &facts)
{
    // Holds the agents with an integration in any state but notInstalled; commands gets one entry
    // for each of those that is not current. Their emptiness alone picks the badge, title and
    // subtitle.
    std::vector<std::string> present;
    std::vector<std::string> commands;
    for (const HerdrIntegrationReport &report : facts.integrations) {
        if (report.state == HerdrIntegrationReport::State::notInstalled)
            continue;
        present.push_back(report.agent);
        // An entry is added even when the report has no command, so the badge still says "Update".
        if (report.state != HerdrIntegrationReport::State::current)
            commands.push_back(report.installCommand().value_or(""));
    }
    // The order matters: with nothing present commands is empty too, and testing it first would
    // give "Current" instead of "None". With two agents present and one not current, the title
    // names both, the badge says "Update" and the subtitle holds the one command.
    PermissionsItem badge = present.empty()    ? PermissionsItem::badge("None", OBBadgeKind::off)
                            : commands.empty() ? PermissionsItem::badge("Current", OBBadgeKind::on)
                                               : PermissionsItem::badge("Update", OBBadgeKind::off);
    return row("permissionIntegrations", present.empty() ? "No herdr integrations" : joined(present, ", "),
               commands.empty() ? "herdr integrations \u00b7 managed by herdr" : joined(commands, "; "), false,
               {std::move(badge)});
}

std::vector<PermissionsRow> shortcutRows(const PermissionsPageFacts &facts)
{
    // A conflict is tested before the on/off setting, so a refusal is told even when agent
    // shortcuts are off, and it marks the Send RECOMMENDED row bad.
    const bool conflict = facts.hotkeyState.kind == AgentHotKeyState::Kind::conflict;
    std::string subtitle;
    if (conflict && !facts.refusedShortcuts.empty())
        // The line stands under Send RECOMMENDED whichever chords were refused: it names them.
        subtitle = "Your desktop refused " + listed(facts.refusedShortcuts) +
                   ". Check each action in Settings \u2192 Display & keyboard.";
    else if (conflict)
        subtitle = "Your desktop refused a shortcut. Check each action in Settings \u2192 Display & keyboard.";
    else if (facts.agentGlobalHotkeysEnabled)
        subtitle = "Active only while a card waits.";
    else
        subtitle = "Agent shortcuts are off in Settings.";
    // Built by hand because the key cap stands before the text; in the next row the two caps stand
    // after it.
    PermissionsRow send{"permissionSendRecommended",
                        {keyCapOf(facts.sendRecommendedKey), PermissionsItem::plain("Send RECOMMENDED")},
                        std::move(subtitle),
                        conflict,
                        {PermissionsItem::action(OnboardingAction::openSettings, "Change", OBButtonKind::ghost)},
                        false};
    PermissionsRow approveDeny{
        "permissionApproveDeny",
        {PermissionsItem::plain("Approve / Deny"), keyCapOf(facts.approveKey), keyCapOf(facts.denyKey)},
        "Each choice and action can be changed or disabled in Settings \u2192 Display & keyboard.",
        false,
        {},
        false};
    return {std::move(send), std::move(approveDeny)};
}

std::vector<PermissionsRow> permissionRows(const PermissionsPageFacts &facts)
{
    // One badge copied into the four rows below that read no facts. Their text is fixed, so a
    // change in what the program uses must be made there by hand.
    const PermissionsItem notUsed = PermissionsItem::badge("Not used", OBBadgeKind::never);
    return {
        notificationsRow(facts),
        loginRow(facts.login),
        row("permissionAccessibility", "Assistive control of other apps",
            "Not used. Shortcuts use standard X11 key grabs.", false, {notUsed}),
        row("permissionKeyboard", "Reading every key press", "Never done. Only the chords you set reach Velquin.",
            false, {notUsed}),
        row("permissionRecording", "Screen capture and sound recording",
            "Never done. Pane text comes from herdr, not from the screen.", false, {notUsed}),
        row("permissionFiles", "Files and folders", "Reads only herdr's files and ~/.pi/agent/velquin.", false,
            {notUsed}),
        screenSaverRow(facts),
    };
}

PermissionsRow remoteHostsRow(const PermissionsPageFacts &facts)
{
    // The "over your own ssh" ending belongs to the non-empty case only. With no hosts the count
    // still shows, as "0".
    return row("permissionRemoteHosts", "Remote hosts",
               facts.remoteHostTargets.empty() ? "None added. SSH only to hosts you add."
                                               : joined(facts.remoteHostTargets, ", ") + " \u00b7 over your own ssh",
               false,
               {PermissionsItem::count(std::to_string(facts.remoteHostTargets.size())),
                PermissionsItem::action(OnboardingAction::openSettings, "Add\u2026", OBButtonKind::ghost)});
}

// Puts the page together in reading order: left column, right column, footer. The same facts give
// the same page.
PermissionsPageState state(const PermissionsPageFacts &facts)
{
    PermissionsPageState page;
    page.left = {
        {"Connection", {herdrRow(facts), sessionsRow(facts)}},
        {"Agents", {extensionRow(facts), integrationsRow(facts)}},
        {"Shortcuts \u00b7 active only while a card is open", shortcutRows(facts)},
    };
    // The one row without title, subtitle or items of its own: it has just a name and the
    // updateChecks flag, which tells it apart from the rows built above.
    PermissionsRow updates;
    updates.name = "permissionUpdateChecks";
    updates.updateChecks = true;
    page.right = {
        {"Desktop permissions", permissionRows(facts)},
        {"Network", {std::move(updates), remoteHostsRow(facts)}},
    };
    page.footerButton =
        PermissionsItem::action(OnboardingAction::runSetupAgain, std::nullopt, OBButtonKind::ghost, false);
    // Fixed text that promises a complete list, so a new permission needs its own row in
    // permissionRows for the sentence to stay true.
    page.footerHint = "Velquin asks for nothing else. This list is complete.";
    return page;
}

} // namespace PermissionsPage

} // namespace velquin
