/*
 * Checks what the permissions page and the upgrade notice say, without drawing either. The row
 * tests fill a PermissionsPageFacts by hand, hand it to a PermissionsPage function and flatten the
 * returned row with describe, so one expected string covers title, subtitle, badge, button and
 * tint together. Rows with several states are table-driven: a case struct, a TEST_P that copies
 * the case into the facts, and an instantiation listing the cases. PermissionsPageFactsTest covers
 * the step before that, reading the facts out of a model built on the fixture's fakes. A change of
 * wording on the page therefore has to be repeated in the strings here.
 */
#include "VelquinApp/Onboarding/PermissionsPageState.h"
#include "Platform/Desktop/NotificationSettingsOpening.h"
#include "VelquinApp/Onboarding/UpgradeNoticeView.h"

#include "OnboardingFixture.h"
#include "VelquinApp/Onboarding/OnboardingPaths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velquin {
namespace {

using test::localSession;
using test::remoteSession;
using test::sessionFacts;

// The switch has no default label, so a compiler that warns about unhandled enumerators can point
// here when a badge kind is added. A value without a case falls through to "?", which then shows
// up in the failing string.
const char *badgeName(OBBadgeKind kind)
{
    switch (kind) {
    case OBBadgeKind::optional: return "optional";
    case OBBadgeKind::on: return "on";
    case OBBadgeKind::off: return "off";
    case OBBadgeKind::never: return "never";
    case OBBadgeKind::warn: return "warn";
    case OBBadgeKind::amber: return "amber";
    }
    return "?";
}

// Gives every kind its own mark, so the same words as plain text, key cap and count stay apart:
// Ctrl, [Ctrl] and #Ctrl. A badge carries its kind after a slash because its colour is part of
// what is tested, as in "badge Connected/on".
std::string describe(const PermissionsItem &item)
{
    switch (item.kind) {
    case PermissionsItem::Kind::text: return item.text;
    case PermissionsItem::Kind::keyCap: return "[" + item.text + "]";
    case PermissionsItem::Kind::count: return "#" + item.text;
    case PermissionsItem::Kind::badge: return "badge " + item.text + "/" + badgeName(item.badgeKind);
    // Prints the title the person reads and, after the arrow, the label of the action behind it.
    // "Check again->Check connection" thus fails if the title is right but the button is wired to
    // an action with another label.
    case PermissionsItem::Kind::button:
        return "button " + item.text + "->" + std::string(OnboardingActions::label(item.button.action));
    // The switch's own text is not printed; only its position and whether it can be used are, as
    // in "switch off disabled".
    case PermissionsItem::Kind::launchSwitch:
        return std::string("switch ") + (item.isOn ? "on" : "off") + (item.enabled ? "" : " disabled");
    }
    return "?";
}

// Joins the items in their order, so a swapped badge and button fail the comparison. An empty list
// gives an empty string.
std::string describe(const std::vector<PermissionsItem> &items)
{
    std::string text;
    // The comma depends on the text gathered so far, not on the index, so nothing is put in front
    // of the first item.
    for (const PermissionsItem &item : items)
        text += (text.empty() ? "" : ", ") + describe(item);
    return text;
}

// "title | subtitle | trailing", with a "!" in front of a tinted row.
std::string describe(const PermissionsRow &row)
{
    // A row without a subtitle shows "-", which keeps it apart from a row whose subtitle is an
    // empty string.
    return std::string(row.bad ? "!" : "") + describe(row.title) + " | " + row.subtitle.value_or("-") + " | " +
           describe(row.trailing);
}

// Builds session facts holding the given number of panes, for rows that only count them. The panes
// carry nothing but an ID.
OnboardingSessionFacts withPanes(SessionDescriptor descriptor, int panes)
{
    OnboardingSessionFacts facts = sessionFacts(std::move(descriptor));
    for (int index = 0; index < panes; ++index) {
        PaneInfo pane;
        // Each pane needs its own ID, p0, p1 and so on, because it is also the key the pane is
        // stored under and the count has to come out as asked.
        pane.paneID = "p" + std::to_string(index);
        facts.panes.emplace(pane.paneID, pane);
    }
    return facts;
}

// The name becomes the last part of the test's name, so it must be unique within its suite and
// made of letters, digits or underscores. The same holds for the other case structs used with
// TEST_P.
struct HerdrCase {
    const char *name;
    PermissionsPageFacts facts;
    std::string expected;
};

// The two optionals choose the state: neither set means still checking, a ping means connected,
// and a lost time without a ping means not found. The socket path is filled in already shortened,
// since the row for a lost connection quotes it as it stands.
PermissionsPageFacts herdrFacts(std::vector<OnboardingSessionFacts> sessions, std::optional<HerdrPingInfo> ping,
                                std::optional<std::string> lostAt = std::nullopt)
{
    PermissionsPageFacts facts;
    facts.sessions = std::move(sessions);
    facts.pagePing = std::move(ping);
    facts.herdrLostAt = std::move(lostAt);
    facts.herdrSocketPath = "~/.config/herdr/herdr.sock";
    return facts;
}

class PermissionsHerdrRow : public testing::TestWithParam<HerdrCase> {};

// The whole row is compared, so the subtitle, the badge and the tint have to change together when
// the ping result does.
TEST_P(PermissionsHerdrRow, ShowsTheConnectionAsThePingLeftIt)
{
    EXPECT_EQ(describe(PermissionsPage::herdrRow(GetParam().facts)), GetParam().expected);
}

// In the connected case the panes are 2 + 3 = 5: the remote session's 7 are left out. The title
// says main although work comes first in the list, because main is the one flagged as default. An
// empty ping drops the protocol part and leaves an empty version, which is why two spaces stand
// before the dot there. With no session at all the title falls back to "default".
INSTANTIATE_TEST_SUITE_P(
    States, PermissionsHerdrRow,
    testing::Values(
        HerdrCase{"checkingCountsOnlyPanes", herdrFacts({withPanes(localSession("default", true), 1)}, std::nullopt),
                  "herdr \u00b7 default | 1 panes | badge Checking/off, button Check again->Check connection"},
        HerdrCase{"connectedAddsLocalPanesButNamesTheDefault",
                  herdrFacts({withPanes(localSession("work"), 2), withPanes(localSession("main", true), 3),
                              withPanes(remoteSession("box", "far"), 7)},
                             HerdrPingInfo{"0.7.4", 16}),
                  "herdr \u00b7 main | 0.7.4 \u00b7 protocol 16 \u00b7 5 panes | badge Connected/on, button Check "
                  "again->Check connection"},
        HerdrCase{"pingWithoutVersionKeepsItsEmptyPart", herdrFacts({}, HerdrPingInfo{}),
                  "herdr \u00b7 default |  \u00b7 0 panes | badge Connected/on, button Check again->Check connection"},
        HerdrCase{"lostNamesTheSocketAndTheTime", herdrFacts({}, std::nullopt, "16:40"),
                  "!herdr \u00b7 default | No socket at ~/.config/herdr/herdr.sock since 16:40. Start herdr in a "
                  "terminal. | badge Not found/warn, button Check again->Check connection"}),
    [](const auto &info) { return std::string(info.param.name); });

// The first number is the watched local sessions, the second is those plus the ignored names.
// Remote sessions count in neither and are not listed.
TEST(PermissionsSessionsRow, CountsWatchedLocalSessionsAgainstIgnoredOnes)
{
    PermissionsPageFacts facts;
    // With no facts the subtitle is the word "none", not a missing subtitle, which would read "-".
    EXPECT_EQ(describe(PermissionsPage::sessionsRow(facts)),
              "Sessions watched | none | #0 of 0, button Change->Change sessions");
    facts.ignoredSessionNames = {"old", "scratch"};
    facts.sessions = {sessionFacts(localSession("default", true)), sessionFacts(localSession("work")),
                      sessionFacts(remoteSession("box", "far"))};
    // Two local sessions and two ignored names give 2 of 4; box, the remote one, is absent from
    // both the names and the numbers.
    EXPECT_EQ(describe(PermissionsPage::sessionsRow(facts)),
              "Sessions watched | default, work | #2 of 4, button Change->Change sessions");
}

struct ExtensionCase {
    const char *name;
    PiExtensionInstalling::Status status;
    std::string expected;
};

// The defaults describe a status with no file behind it, as used for piMissing and notInstalled. A
// resolved path is given only when the file is reached through a link, and appCopy only when
// Velquin's own copy lies beside the harness's.
PiExtensionInstalling::Status extensionStatus(PiExtensionInstalling::Status::Kind kind, std::string path = {},
                                              std::optional<std::string> resolved = std::nullopt, bool appCopy = false)
{
    PiExtensionInstalling::Status status;
    status.kind = kind;
    status.path = std::move(path);
    status.resolvedPath = std::move(resolved);
    status.alsoAppCopy = appCopy;
    return status;
}

class PermissionsExtensionRow : public testing::TestWithParam<ExtensionCase> {};

// Every case gets the same target, the place Velquin would install to, next to its own status. The
// harness and different cases use other paths, so their strings show that the status's path is
// printed for a file that exists, while notInstalled has no path and must fall back to the target.
TEST_P(PermissionsExtensionRow, FollowsTheFileOnDisk)
{
    PermissionsPageFacts facts;
    facts.extensionStatus = GetParam().status;
    facts.extensionTarget = "~/.pi/agent/extensions/velquin-signal.ts";
    EXPECT_EQ(describe(PermissionsPage::extensionRow(facts)), GetParam().expected);
}

using ExtensionKind = PiExtensionInstalling::Status::Kind;
// The trailing part shows what the person may do. Velquin's own copy can be removed and a missing
// one installed, but a harness file or a changed version gets a badge and no button. Two copies
// are the one tinted case, and its button keeps the same Remove action under the title "Remove
// extra".
INSTANTIATE_TEST_SUITE_P(
    Statuses, PermissionsExtensionRow,
    testing::Values(
        ExtensionCase{
            "installed", extensionStatus(ExtensionKind::installed, "~/.pi/agent/extensions/velquin-signal.ts"),
            "pi \u00b7 velquin-signal extension | ~/.pi/agent/extensions/velquin-signal.ts \u00b7 installed by "
            "Velquin | badge Installed/on, button Remove->Remove"},
        ExtensionCase{
            "harnessThroughALink", extensionStatus(ExtensionKind::harness, "~/x/pi-velquin-signal.ts", "~/h.ts"),
            "pi \u00b7 velquin-signal extension | ~/x/pi-velquin-signal.ts \u2192 ~/h.ts \u00b7 from your own "
            "pi harness | badge Installed/on"},
        ExtensionCase{
            "harnessAndOurCopy",
            extensionStatus(ExtensionKind::harness, "~/x/pi-velquin-signal.ts", std::nullopt, true),
            "!pi \u00b7 velquin-signal extension | Two copies: ~/x/pi-velquin-signal.ts and velquin-signal.ts. "
            "Asks show twice; remove the extra one. | badge Duplicate/amber, button Remove extra->Remove"},
        ExtensionCase{
            "different", extensionStatus(ExtensionKind::different, "~/e/velquin-signal.ts"),
            "pi \u00b7 velquin-signal extension | ~/e/velquin-signal.ts \u00b7 your own version, left as is | "
            "badge Yours/amber"},
        ExtensionCase{"piMissing", extensionStatus(ExtensionKind::piMissing),
                      "pi \u00b7 velquin-signal extension | pi is not on this computer | badge Not needed/never"},
        ExtensionCase{"notInstalled", extensionStatus(ExtensionKind::notInstalled),
                      "pi \u00b7 velquin-signal extension | ~/.pi/agent/extensions/velquin-signal.ts | badge Not "
                      "installed/off, button Install->Install extension"}),
    [](const auto &info) { return std::string(info.param.name); });

struct IntegrationsCase {
    const char *name;
    std::vector<HerdrIntegrationReport> reports;
    std::string expected;
};

// Sets only the agent and its state, which is all these cases vary; the rest of the report keeps
// its defaults.
HerdrIntegrationReport integration(std::string agent, HerdrIntegrationReport::State state)
{
    HerdrIntegrationReport report;
    report.agent = std::move(agent);
    report.state = state;
    return report;
}

class PermissionsIntegrationsRow : public testing::TestWithParam<IntegrationsCase> {};

// The reports go in as listed, and the expected titles and commands keep that order.
TEST_P(PermissionsIntegrationsRow, ListsPresentIntegrationsAndTheCommandsForStaleOnes)
{
    PermissionsPageFacts facts;
    facts.integrations = GetParam().reports;
    EXPECT_EQ(describe(PermissionsPage::integrationsRow(facts)), GetParam().expected);
}

using IState = HerdrIntegrationReport::State;
// In staleOnes, opencode is not installed and so is dropped from the title. Claude is current and
// is listed without a command, while codex (outdated) and pi (unknown) each add one, joined by a
// semicolon in place of the usual subtitle. With only pi reported as not installed, the row reads
// as having no integrations at all.
INSTANTIATE_TEST_SUITE_P(
    Lists, PermissionsIntegrationsRow,
    testing::Values(
        IntegrationsCase{"none",
                         {integration("pi", IState::notInstalled)},
                         "No herdr integrations | herdr integrations \u00b7 managed by herdr | badge None/off"},
        IntegrationsCase{"allCurrent",
                         {integration("claude", IState::current), integration("pi", IState::current)},
                         "claude, pi | herdr integrations \u00b7 managed by herdr | badge Current/on"},
        IntegrationsCase{"staleOnes",
                         {integration("claude", IState::current), integration("codex", IState::outdated),
                          integration("pi", IState::unknown), integration("opencode", IState::notInstalled)},
                         "claude, codex, pi | herdr integration install codex; herdr integration install pi | badge "
                         "Update/off"}),
    [](const auto &info) { return std::string(info.param.name); });

// The refused names come last and have a default, so a case without them can leave them out. The
// expected string is for the first row only.
struct ShortcutCase {
    const char *name;
    AgentHotKeyState state;
    bool enabled;
    std::optional<std::string> sendKey;
    std::string expected;
    std::vector<std::string> refused = {};
};

class PermissionsShortcutRows : public testing::TestWithParam<ShortcutCase> {};

// Two rows come back: Send RECOMMENDED, compared whole, and Approve / Deny, of which only the
// title is compared.
TEST_P(PermissionsShortcutRows, SayWhetherTheSendShortcutWorks)
{
    PermissionsPageFacts facts;
    facts.hotkeyState = GetParam().state;
    facts.agentGlobalHotkeysEnabled = GetParam().enabled;
    facts.sendRecommendedKey = GetParam().sendKey;
    facts.refusedShortcuts = GetParam().refused;
    // The approve chord follows the send chord: a case without one stands for shortcuts switched
    // off, so both caps must read Disabled. No deny chord is set here, hence the last cap reads
    // [Disabled] in each case.
    facts.approveKey = GetParam().sendKey ? std::optional<std::string>("Ctrl+Alt+Y") : std::nullopt;
    const std::vector<PermissionsRow> rows = PermissionsPage::shortcutRows(facts);
    // Fatal on purpose: the lines below index both rows, which must exist by then.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(describe(rows[0]), GetParam().expected);
    // Cuts the described row at its first separator, leaving the title. Title items are joined by
    // commas, so the cut cannot fall between them.
    EXPECT_EQ(describe(rows[1]).substr(0, describe(rows[1]).find(" | ")),
              GetParam().sendKey ? "Approve / Deny, [Ctrl+Alt+Y], [Disabled]"
                                 : "Approve / Deny, [Disabled], [Disabled]");
}

// The conflict state alone tints the row and gives the general sentence. When names come with it,
// the sentence lists them instead, as "A, B and C".
INSTANTIATE_TEST_SUITE_P(
    States, PermissionsShortcutRows,
    testing::Values(ShortcutCase{"idle", AgentHotKeyState::idle(), true, "Ctrl+Alt+\u21a9",
                                 "[Ctrl+Alt+\u21a9], Send RECOMMENDED | Active only while a card waits. | button "
                                 "Change->Open Settings"},
                    ShortcutCase{"switchedOff", AgentHotKeyState::disabled(), false, std::nullopt,
                                 "[Disabled], Send RECOMMENDED | Agent shortcuts are off in Settings. | button "
                                 "Change->Open Settings"},
                    ShortcutCase{"refused", AgentHotKeyState::conflict(10), true, "Ctrl+Alt+\u21a9",
                                 "![Ctrl+Alt+\u21a9], Send RECOMMENDED | Your desktop refused a shortcut. Check each "
                                 "action in Settings \u2192 Display & keyboard. | button Change->Open Settings"},
                    // The line stands under Send RECOMMENDED whichever chords were refused: it names them.
                    ShortcutCase{"othersRefused",
                                 AgentHotKeyState::conflict(10),
                                 true,
                                 "Ctrl+Alt+\u21a9",
                                 "![Ctrl+Alt+\u21a9], Send RECOMMENDED | Your desktop refused Previous step "
                                 "(Ctrl+Alt+\u2190), Next step (Ctrl+Alt+\u2192) and Move up (Ctrl+Alt+\u2191). Check "
                                 "each action in Settings \u2192 Display & keyboard. | button Change->Open Settings",
                                 {"Previous step (Ctrl+Alt+\u2190)", "Next step (Ctrl+Alt+\u2192)",
                                  "Move up (Ctrl+Alt+\u2191)"}}),
    [](const auto &info) { return std::string(info.param.name); });

// Holds the expected text of the three rows that change with the facts: notifications, launch at
// login and screen saver. The four rows between them are checked in the test body.
struct PermissionCase {
    const char *name;
    AgentNotificationAuthorization notification;
    LoginItemStatus login;
    bool screenSaverExtra;
    std::optional<std::string> screenSaverShortcut;
    std::string notificationsRow;
    std::string loginRow;
    std::string screenSaverRow;
};

class PermissionsDesktopRows : public testing::TestWithParam<PermissionCase> {};

// Rows 0, 1 and 6 are compared whole. Rows 2 to 5 must carry the "Not used" badge whatever the
// case, and the whole row is printed if one does not.
TEST_P(PermissionsDesktopRows, ListEveryPermissionWithItsState)
{
    PermissionsPageFacts facts;
    facts.notification = GetParam().notification;
    facts.login = GetParam().login;
    facts.screenSaverExtraEnabled = GetParam().screenSaverExtra;
    facts.screenSaverShortcut = GetParam().screenSaverShortcut;
    const std::vector<PermissionsRow> rows = PermissionsPage::permissionRows(facts);
    // Has to be fatal, because index 6 is read below.
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(describe(rows[0]), GetParam().notificationsRow);
    EXPECT_EQ(describe(rows[1]), GetParam().loginRow);
    EXPECT_EQ(describe(rows[6]), GetParam().screenSaverRow);
    for (std::size_t index = 2; index < 6; ++index)
        EXPECT_EQ(describe(rows[index].trailing), "badge Not used/never") << describe(rows[index]);
}

// Shared by the unknown and notDetermined cases: both read as not asked yet and offer the same
// button.
const std::string allowRow = "Notifications | Not asked yet. Press Allow to check that your desktop shows banners. | "
                             "badge Not asked/off, button Allow\u2026->Allow notifications\u2026";
// Expected whenever the extra is off, so both cases that use it leave the shortcut unset.
const std::string extraOffRow =
    "Screen saver start | Only if you turn on the screen-saver extra in Settings. | badge Not used/never";

// An unavailable login item keeps its switch, off and disabled, whereas one waiting for approval
// loses the switch and gets a button to the desktop's settings. The screen-saver shortcut appears
// in brackets only when one is set. The facts that say whether a service answers and whether its
// settings can be opened stay at their defaults here; the next test varies them.
INSTANTIATE_TEST_SUITE_P(
    States, PermissionsDesktopRows,
    testing::Values(
        PermissionCase{"fresh", AgentNotificationAuthorization::unknown, LoginItemStatus::off, false, std::nullopt,
                       allowRow, "Launch at login | velquin.desktop in your autostart folder | switch off",
                       extraOffRow},
        PermissionCase{"notDetermined", AgentNotificationAuthorization::notDetermined, LoginItemStatus::on, false,
                       std::nullopt, allowRow, "Launch at login | velquin.desktop in your autostart folder | switch on",
                       extraOffRow},
        PermissionCase{"denied", AgentNotificationAuthorization::denied, LoginItemStatus::unavailable, true,
                       std::nullopt,
                       "Notifications | Turned off, or no notification service answers. Alerts still show in the "
                       "vadoz, with sound. | badge Off/off, button Open Settings->Open Notification Settings",
                       "Launch at login | velquin.desktop in your autostart folder | switch off disabled",
                       "Screen saver start | On because you turned on the screen-saver extra. It can start the screen "
                       "saver; nothing else. | badge On/amber, button Turn off->Turn off"},
        PermissionCase{"allowed", AgentNotificationAuthorization::authorized, LoginItemStatus::requiresApproval, true,
                       "Ctrl+Alt+S",
                       "Notifications | Banners through your desktop's notification service, which asks no "
                       "permission. | badge On/on, button Open Settings->Open Notification Settings",
                       "Launch at login | Waiting for your approval in your desktop's autostart settings | button "
                       "Open Settings->Open Login Items Settings",
                       "Screen saver start | On because you turned on the screen-saver extra (Ctrl+Alt+S). It can "
                       "start the screen saver; nothing else. | badge On/amber, button Turn off->Turn off"}),
    [](const auto &info) { return std::string(info.param.name); });

// The row says when no notification service answered, and offers the desktop's settings only
// where a program opens them; elsewhere it says where the setting lives.
TEST(PermissionsNotificationsRow, SaysWhenNoServiceAnswersAndWhereTheSettingsLive)
{
    // Taken from the constant the program defines, so the sentence itself can be reworded without
    // touching these cases. It is copied into a std::string because the expected rows are put
    // together with +.
    const std::string elsewhere(NotificationSettingsOpening::elsewhereSentence);
    // The first case is the state that otherwise reads "Not asked", and the missing service alone
    // turns it into "Unavailable" with "Ask again", which still performs the allow action. In the
    // other two nothing can open the settings, so the button goes and the sentence is added to the
    // subtitle.
    const struct {
        const char *name;
        AgentNotificationAuthorization notification;
        bool serviceMissing;
        bool canOpen;
        std::string row;
    } cases[] = {
        {"noService", AgentNotificationAuthorization::notDetermined, true, true,
         "Notifications | No notification service answered on the session bus. Alerts still show in the vadoz, with "
         "sound. | badge Unavailable/off, button Ask again->Allow notifications\u2026"},
        {"onWithoutProgram", AgentNotificationAuthorization::authorized, false, false,
         "Notifications | Banners through your desktop's notification service, which asks no permission. " + elsewhere +
             " | badge On/on"},
        {"offWithoutProgram", AgentNotificationAuthorization::denied, false, false,
         "Notifications | Turned off, or no notification service answers. Alerts still show in the vadoz, with "
         "sound. " +
             elsewhere + " | badge Off/off"},
    };
    // A plain loop has no test name per case, so the case's name is added to the failure message.
    // Notifications is the first row, hence front().
    for (const auto &c : cases) {
        PermissionsPageFacts facts;
        facts.notification = c.notification;
        facts.notificationServiceMissing = c.serviceMissing;
        facts.canOpenNotificationSettings = c.canOpen;
        EXPECT_EQ(describe(PermissionsPage::permissionRows(facts).front()), c.row) << c.name;
    }
}

// An empty list explains itself in the subtitle and still shows the count #0. The button leads to
// Settings in both states, since hosts are added there.
TEST(PermissionsRemoteHostsRow, NamesTheHostsInStoredOrder)
{
    PermissionsPageFacts facts;
    EXPECT_EQ(describe(PermissionsPage::remoteHostsRow(facts)),
              "Remote hosts | None added. SSH only to hosts you add. | #0, button Add\u2026->Open Settings");
    facts.remoteHostTargets = {"a", "b"};
    EXPECT_EQ(describe(PermissionsPage::remoteHostsRow(facts)),
              "Remote hosts | a, b \u00b7 over your own ssh | #2, button Add\u2026->Open Settings");
}

// Uses default facts, so the sections and their row counts asserted here do not depend on anything
// being installed or connected.
TEST(PermissionsPageLayout, SectionsInTheirColumnsAndTheFooter)
{
    const PermissionsPageState page = PermissionsPage::state(PermissionsPageFacts{});
    std::vector<std::string> left;
    // Heading and number of rows in one string, so "Connection 2" is the Connection section with
    // two rows.
    for (const PermissionsSection &section : page.left)
        left.push_back(section.heading + " " + std::to_string(section.rows.size()));
    std::vector<std::string> right;
    for (const PermissionsSection &section : page.right)
        right.push_back(section.heading + " " + std::to_string(section.rows.size()));
    EXPECT_EQ(left, (std::vector<std::string>{"Connection 2", "Agents 2",
                                              "Shortcuts \u00b7 active only while a card is open 2"}));
    EXPECT_EQ(right, (std::vector<std::string>{"Desktop permissions 7", "Network 2"}));
    // The first row of Network, the second section on the right, is the one marked for update
    // checks. The mark is not part of describe's output, so it is checked by itself.
    EXPECT_TRUE(page.right[1].rows[0].updateChecks);
    EXPECT_EQ(describe(page.footerButton), "button Run setup again->Run setup again");
    // The button's size is not in describe's output either.
    EXPECT_FALSE(page.footerButton.button.small);
    EXPECT_EQ(page.footerHint, "Velquin asks for nothing else. This list is complete.");
}

class PermissionsPageFactsTest : public test::OnboardingFixture {};

// The fakes and settings are filled before makeModel, so whatever the model takes while it is
// built is already there.
TEST_F(PermissionsPageFactsTest, ReadsTheModelWithShortPathsAndTheSettingsShortcuts)
{
    const std::string home = folder.path().string();
    // Home and pi's home are both the test's own folder, so the paths looked up lie under it and
    // must come back with "~" in place of the folder.
    services.environment = {{"HOME", home}, {std::string(OnboardingPaths::piHomeKey), home}};
    // Given in full here; the last check expects the same path shortened.
    installer->installedPath = home + "/.pi/agent/extensions/velquin-signal.ts";
    sessions->list = {sessionFacts(remoteSession("box", "far"))};
    settings->setIgnoredSessionNames({"old"});
    settings->setRemoteHosts({RemoteHostConfiguration{"box", std::nullopt}});
    OnboardingModel &onboarding = makeModel();

    const PermissionsPageFacts facts = PermissionsPageFacts::read(onboarding);
    EXPECT_EQ(facts.herdrSocketPath, "~/.config/herdr/herdr.sock");
    EXPECT_EQ(facts.extensionTarget, "~/.pi/agent/extensions/velquin-signal.ts");
    EXPECT_EQ(facts.ignoredSessionNames, (std::vector<std::string>{"old"}));
    EXPECT_EQ(facts.remoteHostTargets, (std::vector<std::string>{"box"}));
    // Only the presence of a chord is checked, so the default chord may change without breaking
    // this test.
    EXPECT_TRUE(facts.sendRecommendedKey.has_value());
    // A remote session is never the one the page names.
    EXPECT_EQ(PermissionsPage::sessionName(facts), "default");

    // The facts are a snapshot, so they are read a second time to see the installation. There is
    // no wait in between: the new status must be in place when perform returns.
    onboarding.perform(OnboardingAction::installExtension);
    EXPECT_EQ(PermissionsPageFacts::read(onboarding).extensionStatus.path, "~/.pi/agent/extensions/velquin-signal.ts");
}

// The first argument says the old entry is cleared, the second that the check has been started.
// Starting it changes only the trailing button of the footer, from checking to confirming, while
// the title stays; clearing it changes the title and leaves Done alone.
TEST(UpgradeNoticeStateTest, AsksThenConfirmsThenThanks)
{
    // Button titles leading to trailing; "~" for the flexible space.
    const auto footer = [](const UpgradeNoticeState &state) {
        std::string text;
        // An empty optional in the footer is the flexible space. In "~ | Done" it comes first and
        // so pushes Done to the trailing end.
        for (const std::optional<OBButtonState> &button : state.footer)
            text += (text.empty() ? "" : " | ") + (button ? button->title() : std::string("~"));
        return text;
    };
    const UpgradeNoticeState ask = UpgradeNoticeState::of(false, false);
    EXPECT_EQ(ask.title, "This version no longer needs assistive control.");
    EXPECT_EQ(footer(ask), "Later | ~ | Check my desktop's settings");
    const UpgradeNoticeState confirm = UpgradeNoticeState::of(false, true);
    EXPECT_EQ(confirm.title, ask.title);
    EXPECT_EQ(footer(confirm), "Later | ~ | I removed it (or it was not listed)");
    const UpgradeNoticeState thanks = UpgradeNoticeState::of(true, true);
    EXPECT_EQ(thanks.title, "Thanks. The old assistive-control entry is cleared.");
    EXPECT_EQ(footer(thanks), "~ | Done");
    // Runs over all three states, so wording added to any of their titles, ledes or button titles
    // is held to the same rule. The search is case-sensitive: "assistive control" passes,
    // "Accessibility" does not.
    for (const UpgradeNoticeState &state : {ask, confirm, thanks}) {
        EXPECT_EQ(state.eyebrow, "New in this version");
        // Worded for this desktop: no other system's permission names or settings panes.
        for (const std::string &shown : {state.title, state.lede, footer(state)}) {
            for (const char *foreign : {"Accessibility", "macOS", "System Settings", "hotkeys"})
                EXPECT_EQ(shown.find(foreign), std::string::npos) << shown;
        }
    }
}

} // namespace
} // namespace velquin
