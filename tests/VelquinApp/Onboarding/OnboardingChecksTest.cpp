// The herdr check, the integrations list, the notification request and the permissions page's
// refresh: what each writes, and that an older run never overwrites a newer one.

#include "OnboardingFixture.h"

#include "HerdrClient/Protocol/HerdrError.h"
#include "HerdrClient/Sessions/HerdrDiagnostics.h"
#include "VelquinApp/Alerts/AgentHotKeys.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace velquin {
namespace {

using namespace std::chrono_literals;
using test::OnboardingFixture;
using test::report;
using Outcome = HerdrSetupReport::Outcome;
using enum AgentNotificationAuthorization;

// Drives an OnboardingModel through perform, goTo and refreshPage against scripted services, then
// reads back what the model holds. A test scripts the answers and settings first, makes the model,
// triggers an action and calls settle() before it looks at the result. Time moves by hand:
// sleeper->advance ends delayed probes, clock.advance moves the time that the lost-connection
// tests compare with. The overlap tests start two runs and let the older one end last, so a stale
// result that is not dropped would show in the final state.
class OnboardingChecksTest : public OnboardingFixture {};

// The outcome and the reported names build the scripted report, and the ignored names are the
// setting in force before the check; the other fields are what the model must show afterwards.
struct CheckCase {
    const char *name;
    Outcome outcome;
    std::vector<std::string> reported;
    std::vector<std::string> ignored;
    std::set<std::string> watched;
    bool warns;
    bool offersSkip;
};

// googletest finds this through the namespace of the argument, so it must stay in the namespace of
// the struct. Failures then name the case instead of dumping the bytes of the struct.
void PrintTo(const CheckCase &value, std::ostream *out) { *out << value.name; }

// Adds only WithParamInterface, because the fixture already brings testing::Test; TestWithParam
// would bring it in a second time.
class HerdrCheckTest : public OnboardingFixture, public testing::WithParamInterface<CheckCase> {};

TEST_P(HerdrCheckTest, TheReportSetsTheWatchedSessionsAndTheHerdrMark)
{
    const CheckCase &check = GetParam();
    settings->setIgnoredSessionNames(check.ignored);
    // The delay of one second keeps the probe pending, which is what lets the test see the
    // checking phase below before it moves the time on.
    scriptProbe(report(check.outcome, check.reported), 1s);
    OnboardingModel &onboarding = makeModel();
    onboarding.perform(OnboardingAction::setUp);
    EXPECT_EQ(onboarding.herdr(), HerdrCheckPhase::checking());
    sleeper->advance(1s);
    settle();

    EXPECT_EQ(onboarding.herdr(), HerdrCheckPhase::checked(report(check.outcome, check.reported)));
    // The watched set is the reported names without the ignored ones: {a, b, c} with {b,
    // elsewhere} ignored leaves {a, c}. An ignored name that herdr did not report has no effect on
    // the set.
    EXPECT_EQ(onboarding.watchedSessions(), check.watched);
    // outcomes() has an entry for the herdr step only when the check ends in a warning; a good
    // report leaves the step without one.
    EXPECT_EQ(onboarding.outcomes().contains(SetupStep::herdr), check.warns);
    EXPECT_EQ(onboarding.offersHerdrSkip(), check.offersSkip);
    EXPECT_EQ(settings->ignoredSessionNames(), check.ignored) << "the check itself never writes the setting";
}

// TooOld shows that warning and watching are independent: its one session is still watched
// although the step is marked and can be skipped.
INSTANTIATE_TEST_SUITE_P(Reports, HerdrCheckTest,
                         testing::Values(CheckCase{"ChooseWithOneIgnored",
                                                   Outcome::chooseSessions,
                                                   {"a", "b", "c"},
                                                   {"b", "elsewhere"},
                                                   {"a", "c"},
                                                   false,
                                                   false},
                                         CheckCase{"Ready", Outcome::ready, {"default"}, {}, {"default"}, false, false},
                                         CheckCase{"NotInstalled", Outcome::notInstalled, {}, {}, {}, true, true},
                                         CheckCase{"NotRunning", Outcome::notRunning, {}, {}, {}, true, true},
                                         CheckCase{
                                             "TooOld", Outcome::tooOld, {"default"}, {}, {"default"}, true, true}),
                         [](const testing::TestParamInfo<CheckCase> &info) { return std::string(info.param.name); });

// The two scripted reports are taken in order, so the first check warns and the second finds herdr
// ready. The mark must then fall back to current, as the step is still the open one.
TEST_F(OnboardingChecksTest, ASuccessfulCheckAgainClearsTheWarning)
{
    scriptProbe(report(Outcome::notRunning));
    scriptProbe(report(Outcome::ready, {"default"}));
    OnboardingModel &onboarding = makeModel();
    onboarding.perform(OnboardingAction::setUp);
    settle();
    ASSERT_EQ(onboarding.mark(SetupStep::herdr), StepMark::warn);

    onboarding.perform(OnboardingAction::checkAgain);
    settle();
    EXPECT_EQ(onboarding.mark(SetupStep::herdr), StepMark::current);
}

TEST_F(OnboardingChecksTest, ReturningToTheHerdrStepNeverProbesAgainButCheckAgainDoes)
{
    scriptProbe(report(Outcome::ready, {"default"}), 1s);
    OnboardingModel &onboarding = makeModel();
    onboarding.goTo(SetupStep::herdr);
    // The second visit comes while the probe is pending and the later one after it has finished.
    // Neither may start a probe, so the count stays at one until checkAgain asks for it.
    onboarding.goTo(SetupStep::herdr); // still checking
    sleeper->advance(1s);
    settle();
    onboarding.goTo(SetupStep::welcome);
    onboarding.goTo(SetupStep::herdr); // checked
    EXPECT_EQ(probeCalls, 1);

    onboarding.perform(OnboardingAction::checkAgain);
    settle();
    EXPECT_EQ(probeCalls, 2);
}

TEST_F(OnboardingChecksTest, AnOlderCheckThatEndsLastNeverOverwritesTheNewerReport)
{
    // The older check needs two seconds and the newer one only one. After the first advance the
    // newer report is in; after the second the older one ends too and must be dropped.
    scriptProbe(report(Outcome::notRunning), 2s);
    scriptProbe(report(Outcome::ready, {"default"}), 1s);
    OnboardingModel &onboarding = makeModel();
    onboarding.perform(OnboardingAction::setUp);
    onboarding.perform(OnboardingAction::checkAgain);

    sleeper->advance(1s);
    settle();
    ASSERT_EQ(onboarding.herdr().report->outcome, Outcome::ready);
    sleeper->advance(1s);
    settle();
    EXPECT_EQ(onboarding.herdr().report->outcome, Outcome::ready);
    // A late notRunning report would also leave a warning on the step, so the mark is checked as
    // well as the report.
    EXPECT_FALSE(onboarding.outcomes().contains(SetupStep::herdr));
}

TEST_F(OnboardingChecksTest, ACheckStillRunningWhenSetupRestartsLeavesTheCheckIdle)
{
    scriptProbe(report(Outcome::ready, {"default"}), 1s);
    OnboardingModel &onboarding = makeModel();
    onboarding.perform(OnboardingAction::setUp);
    // Restarting sets the check back to idle while its probe still sleeps. The report that arrives
    // one second later belongs to the abandoned run; if it were accepted, the phase would read
    // checked.
    onboarding.perform(OnboardingAction::runSetupAgain);
    sleeper->advance(1s);
    settle();
    EXPECT_EQ(onboarding.herdr(), HerdrCheckPhase::idle());
}

TEST_F(OnboardingChecksTest, AFailingIntegrationsCommandReplacesTheListWithAnEmptyOne)
{
    HerdrIntegrationReport pi{"pi", HerdrIntegrationReport::State::current, "installed"};
    integrationsAnswer = [pi] { return std::vector<HerdrIntegrationReport>{pi}; };
    OnboardingModel &onboarding = makeModel();
    // The spy is connected before the step opens, so a signal that comes early is still counted.
    // The 5000 ms given to wait() is only an upper limit.
    QSignalSpy changed(&onboarding, &OnboardingModel::integrationsChanged);
    onboarding.goTo(SetupStep::hookups);
    ASSERT_TRUE(changed.wait(5000));
    ASSERT_EQ(onboarding.integrations(), std::vector<HerdrIntegrationReport>{pi});
    EXPECT_EQ(onboarding.integrationsFailure(), std::nullopt);

    // The return type has to be written out: a lambda whose body only throws would be deduced as
    // returning void and would not fit integrationsAnswer.
    integrationsAnswer = []() -> std::vector<HerdrIntegrationReport> {
        throw HerdrDiagnostics::Failure::executableNotFound();
    };
    onboarding.perform(OnboardingAction::checkConnection);
    // Whatever else the check announces meanwhile, the list ends empty, and says why.
    EXPECT_TRUE(QTest::qWaitFor([&] { return onboarding.integrations().empty(); }, 10000));
    EXPECT_EQ(onboarding.integrationsFailure(), "Couldn't find the herdr command. Check that it is installed.");

    // herdr answering with no integrations is no failure.
    integrationsAnswer = [] { return std::vector<HerdrIntegrationReport>{}; };
    // The list is already empty from the failure, so it cannot show when this second answer has
    // arrived. The wait is therefore on the failure text going away, which is also the only thing
    // that tells "no integrations" from "could not ask".
    onboarding.perform(OnboardingAction::checkConnection);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !onboarding.integrationsFailure(); }, 10000));
    EXPECT_TRUE(onboarding.integrations().empty());
}

// The answer is what the service replies when asked, shown is what the model must hold afterwards.
// The two differ when there is no service to ask.
struct NotificationCase {
    const char *name;
    bool hasService;
    AgentNotificationAuthorization answer;
    AgentNotificationAuthorization shown;
    bool serviceMissing;
    const char *held;
};

void PrintTo(const NotificationCase &value, std::ostream *out) { *out << value.name; }

class NotificationRequestTest : public OnboardingFixture, public testing::WithParamInterface<NotificationCase> {};

TEST_P(NotificationRequestTest, AllowingNotificationsStoresTheServicesAnswer)
{
    const NotificationCase &request = GetParam();
    if (!request.hasService)
        services.notifications = nullptr;
    // The fixture's own notifications object is still there when the model gets no service, so the
    // request count can be read at the end and must be 0 in that case.
    notifications->answer = request.answer;
    // The real service turns the preference on while it asks.
    settings->setNotificationsEnabled(true);
    OnboardingModel &onboarding = makeModel();
    onboarding.perform(OnboardingAction::allowNotifications);
    settle();

    EXPECT_FALSE(onboarding.notificationAsking());
    EXPECT_EQ(onboarding.notification(), request.shown);
    EXPECT_EQ(onboarding.notificationServiceMissing(), request.serviceMissing);
    EXPECT_EQ(onboarding.heldNotifications(), request.held);
    EXPECT_EQ(notifications->requests, request.hasService ? 1 : 0);
}

// NoServiceAtAll is scripted with authorized on purpose: the model must end at unknown, which
// shows that the answer was never fetched. NobodyAnswered was asked once, and a status still at
// notDetermined after asking counts as a missing service.
INSTANTIATE_TEST_SUITE_P(
    Answers, NotificationRequestTest,
    testing::Values(NotificationCase{"Allowed", true, authorized, authorized, false, "On"},
                    NotificationCase{"Denied", true, denied, denied, false, "Denied"},
                    // Asked, and no notification service answered on the bus.
                    NotificationCase{"NobodyAnswered", true, notDetermined, notDetermined, true, "Unavailable"},
                    NotificationCase{"NoServiceAtAll", false, authorized, unknown, true, "Unavailable"}),
    [](const testing::TestParamInfo<NotificationCase> &info) { return std::string(info.param.name); });

TEST_F(OnboardingChecksTest, AServiceThatAnswersIsNotAllowedWhileThePreferenceIsOff)
{
    // stored is what a plain read returns, while answer, used above, is the reply to a request.
    // Here the service says authorized but the app's own preference is off, so the text must not
    // claim "On".
    notifications->stored = authorized;
    settings->setNotificationsEnabled(false);
    OnboardingModel &onboarding = makeModel();
    onboarding.refreshLocalFacts();
    EXPECT_EQ(onboarding.heldNotifications(), "Not asked");
}

TEST_F(OnboardingChecksTest, HeldNotificationsSaysAskingWhileTheRequestRuns)
{
    notifications->answer = denied;
    OnboardingModel &onboarding = makeModel();
    std::vector<std::string> seen;
    // The text is read inside the signal handler, so the test also fixes the order of updates.
    // When the second signal announces that asking has ended, the answer must already be stored,
    // or "Denied" would not be the text recorded at that moment.
    QObject::connect(&onboarding, &OnboardingModel::notificationAskingChanged, &onboarding,
                     [&] { seen.push_back(onboarding.heldNotifications()); });
    onboarding.perform(OnboardingAction::allowNotifications);
    settle();
    EXPECT_EQ(seen, (std::vector<std::string>{"Asking\u2026", "Denied"}));
}

TEST_F(OnboardingChecksTest, TheLostTimeIsTheFirstFailedPingAndASuccessfulOneClearsIt)
{
    // The pings take these in order: lost, still lost, answered, lost again.
    herdr->fail("ping", HerdrError::api("unavailable", "no server"));
    herdr->fail("ping", HerdrError::api("unavailable", "no server"));
    herdr->answer("ping", JSONValue::object({{"version", "0.7.4"}, {"protocol", 16}}));
    herdr->fail("ping", HerdrError::api("unavailable", "no server"));
    OnboardingModel &onboarding = makeModel();
    const TimePoint first = clock.now();

    onboarding.perform(OnboardingAction::checkConnection);
    settle();
    EXPECT_EQ(onboarding.pagePing(), std::nullopt);
    EXPECT_EQ(onboarding.herdrLostSince(), first);

    // Moving the clock between the two failures makes a wrongly renewed time visible: it would
    // read first + 30 s instead of first.
    clock.advance(30s);
    onboarding.perform(OnboardingAction::checkConnection);
    settle();
    EXPECT_EQ(onboarding.herdrLostSince(), first);

    onboarding.perform(OnboardingAction::checkConnection);
    settle();
    EXPECT_EQ(onboarding.pagePing(), (HerdrPingInfo{"0.7.4", 16}));
    EXPECT_EQ(onboarding.herdrLostSince(), std::nullopt);

    clock.advance(30s);
    onboarding.perform(OnboardingAction::checkConnection);
    settle();
    // The good ping forgot the first loss, so this one starts a new period at the present time, 60
    // seconds after first.
    EXPECT_EQ(onboarding.herdrLostSince(), clock.now());
}

// The page follows the registry: a session that connects after the page's check is pinged, so
// the herdr row stops saying herdr is missing; sessions that change no endpoint ping nothing.
TEST_F(OnboardingChecksTest, ASessionThatAppearsAfterThePagesCheckIsPingedAgain)
{
    // With no session in the list, the page's first ping falls back to the socket path from this
    // environment.
    services.environment = {{"HOME", "/home/u"}, {"HERDR_SOCKET_PATH", "/srv/herdr.sock"}};
    herdr->fail("ping", HerdrError::api("unavailable", "no server"));
    herdr->answer("ping", JSONValue::object({{"version", "0.7.4"}, {"protocol", 16}}));
    OnboardingModel &onboarding = makeModel();
    int announced = 0;
    QObject::connect(&onboarding, &OnboardingModel::sessionsChanged, &onboarding, [&] { ++announced; });

    // Before the page was ever checked, a change pings nothing.
    sessions->announce();
    settle();
    EXPECT_EQ(announced, 1);
    // The change is passed on to listeners, but no client has been made, so nothing was pinged.
    EXPECT_TRUE(clients.empty());

    onboarding.refreshPage();
    settle();
    ASSERT_TRUE(onboarding.herdrLostSince());

    // Adding a local session moves the ping target from /srv/herdr.sock to /run/herdr/work.sock.
    // That change of endpoint, and not the announcement alone, is what causes the second ping.
    sessions->list.push_back(test::sessionFacts(test::localSession("work")));
    sessions->announce();
    settle();
    ASSERT_EQ(clients.size(), 2u);
    EXPECT_EQ(clients[1].first, HerdrEndpoint::unixSocket("/run/herdr/work.sock"));
    EXPECT_EQ(onboarding.pagePing(), (HerdrPingInfo{"0.7.4", 16}));
    EXPECT_EQ(onboarding.herdrLostSince(), std::nullopt);

    // Panes changing in the same session: nothing to ping again.
    sessions->announce();
    settle();
    // The target is the same as before, so the second announcement must not make a third client.
    EXPECT_EQ(clients.size(), 2u);
}

// The page's read asks the service on the bus: no answer there means no notification service.
TEST_F(OnboardingChecksTest, ThePageSaysWhenNoNotificationServiceAnswered)
{
    notifications->stored = notDetermined;
    // refreshPage also pings herdr, so the ping needs an answer although this test is about
    // notifications.
    herdr->accept("ping");
    OnboardingModel &onboarding = makeModel();
    // Nothing has been read yet, and not having asked must not be reported as a missing service.
    EXPECT_FALSE(onboarding.notificationServiceMissing());
    onboarding.refreshPage();
    settle();
    EXPECT_TRUE(onboarding.notificationServiceMissing());
    EXPECT_EQ(onboarding.heldNotifications(), "Unavailable");

    // A later read that gets an answer has to take the earlier finding back.
    notifications->stored = authorized;
    onboarding.refreshPage();
    settle();
    EXPECT_FALSE(onboarding.notificationServiceMissing());
}

// While the hookups step follows pi's folders, a pi installed after it opened (its folder made)
// refreshes the extension status; nothing is polled.
TEST_F(OnboardingChecksTest, APiFolderMadeWhileFollowedRefreshesTheExtensionStatus)
{
    // Following works on real file-system events, so home is a real temporary folder and the
    // directories are really made.
    const std::string home = folder.path().string();
    services.environment = {{"HOME", home}};
    installer->installedPath = home + "/.pi/agent/extensions/velquin-signal.ts";
    installer->current = PiExtensionInstalling::Status::piMissing();
    OnboardingModel &onboarding = makeModel();
    onboarding.refreshLocalFacts();
    ASSERT_EQ(onboarding.extensionStatus().kind, PiExtensionInstalling::Status::Kind::piMissing);
    QObject step;
    onboarding.followPiFolder(&step, true);

    // The status changes before the folder is made. In the other order the event could arrive
    // while the installer still says piMissing, and no further event would follow to correct it.
    installer->current = PiExtensionInstalling::Status::notInstalled();
    std::filesystem::create_directories(home + "/.pi/agent");
    // Waits for the file-system event, not for a grace period.
    const bool seen = QTest::qWaitFor(
        [&] { return onboarding.extensionStatus().kind == PiExtensionInstalling::Status::Kind::notInstalled; }, 10000);
    EXPECT_TRUE(seen) << "the step did not see pi's folder appear";

    // Not followed: nothing is read.
    onboarding.followPiFolder(&step, false);
    // The installer now says piMissing and the folder goes away, yet the model must keep
    // notInstalled. The stale value is the proof that nothing was read after following stopped.
    installer->current = PiExtensionInstalling::Status::piMissing();
    std::filesystem::remove_all(home + "/.pi");
    settle();
    EXPECT_EQ(onboarding.extensionStatus().kind, PiExtensionInstalling::Status::Kind::notInstalled);
}

TEST_F(OnboardingChecksTest, AnOlderPingThatEndsLastNeverOverwritesTheNewerAnswer)
{
    // The held first ping takes its answer from the script only when let through.
    herdr->answer("ping", JSONValue::object({{"version", "new"}, {"protocol", 16}}));
    herdr->answer("ping", JSONValue::object({{"version", "old"}, {"protocol", 16}}));
    // The hold applies to the next ping, so it has to be set before the first checkConnection.
    const auto first = herdr->holdNext("ping");
    OnboardingModel &onboarding = makeModel();
    onboarding.perform(OnboardingAction::checkConnection);
    onboarding.perform(OnboardingAction::checkConnection);
    settle();
    first->open();
    settle();
    // ASSERT, because the next line reads through the optional.
    ASSERT_TRUE(onboarding.pagePing());
    EXPECT_EQ(onboarding.pagePing()->version, "new");
}

// The sessions the registry lists, and the socket path that the page must then choose to ping.
struct PingTargetCase {
    const char *name;
    std::vector<SessionDescriptor> sessions;
    std::string socketPath;
};

void PrintTo(const PingTargetCase &value, std::ostream *out) { *out << value.name; }

class PingTargetTest : public OnboardingFixture, public testing::WithParamInterface<PingTargetCase> {};

TEST_P(PingTargetTest, ThePagePingsTheDefaultLocalSessionOrTheResolvedSocket)
{
    for (const SessionDescriptor &session : GetParam().sessions)
        sessions->list.push_back(test::sessionFacts(session));
    services.environment = {{"HOME", "/home/u"}, {"HERDR_SOCKET_PATH", "/srv/herdr.sock"}};
    herdr->accept("ping");
    OnboardingModel &onboarding = makeModel();
    onboarding.perform(OnboardingAction::checkConnection);
    settle();
    EXPECT_EQ(onboarding.herdrSocketPath(), GetParam().socketPath);
    ASSERT_EQ(clients.size(), 1u);
    EXPECT_EQ(clients[0].first, HerdrEndpoint::unixSocket(GetParam().socketPath));
    // Each entry in clients pairs the endpoint with the timeout that the client was made with.
    EXPECT_EQ(clients[0].second, OnboardingModel::pagePingTimeoutSeconds);
}

// The choice goes in steps: a local session marked as default wins even when listed second,
// otherwise the first local one is used, otherwise the path from the environment. A remote session
// is passed over even when it is called "default".
INSTANTIATE_TEST_SUITE_P(
    Targets, PingTargetTest,
    testing::Values(PingTargetCase{"SecondLocalIsDefault",
                                   {test::localSession("work"), test::localSession("default", true)},
                                   "/run/herdr/default.sock"},
                    PingTargetCase{"FirstLocalWithoutDefault",
                                   {test::localSession("work"), test::localSession("play")},
                                   "/run/herdr/work.sock"},
                    PingTargetCase{
                        "RemoteIsNeverTheTarget", {test::remoteSession("me@box", "default")}, "/srv/herdr.sock"},
                    PingTargetCase{"NoSessionUsesTheResolver", {}, "/srv/herdr.sock"}),
    [](const testing::TestParamInfo<PingTargetCase> &info) { return std::string(info.param.name); });

TEST_F(OnboardingChecksTest, WithoutHotKeysThePageReportsIdleAndClearsTheConflictFlag)
{
    // Raised beforehand so that the refresh has something to clear; starting from false, the last
    // expectation would hold even if the refresh never touched the flag.
    sessions->hotkeyConflict = true;
    herdr->accept("ping");
    OnboardingModel &onboarding = makeModel();
    onboarding.refreshPage();
    settle();
    EXPECT_EQ(onboarding.hotkeyState(), AgentHotKeyState::idle());
    EXPECT_FALSE(sessions->hotkeyConflict);
}

} // namespace
} // namespace velquin
