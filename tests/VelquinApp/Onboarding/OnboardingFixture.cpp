/*
 * Wires the onboarding model's services to scripted fakes and builds the session and report values
 * its tests use. The constructor's lambdas capture the fixture and read its fields when called, so
 * probes and answers can be scripted after the model exists. Replacements in `services` itself
 * belong before makeModel, which hands it to the model. Teardown drops the model first, then
 * drains what is still queued.
 */
#include "OnboardingFixture.h"

#include <QCoreApplication>

#include <filesystem>

namespace velquin::test {

namespace {

// Takes its parameters by value so the coroutine frame owns them while suspended, when the
// caller's script is already gone. A delay of zero or less skips the sleeper.
[[nodiscard]] Task<HerdrSetupReport> delayedReport(std::shared_ptr<Sleeper> sleeper, std::chrono::nanoseconds delay,
                                                   HerdrSetupReport report)
{
    if (delay.count() > 0) {
        Task<bool> pausing = sleeper->sleep(delay, {});
        co_await pausing;
    }
    co_return report;
}

} // namespace

Task<AgentNotificationAuthorization> FakeNotifications::requestFromSetup()
{
    ++requests;
    stored = answer;
    co_return answer;
}

Task<AgentNotificationAuthorization> FakeNotifications::refreshStoredAuthorization() { co_return stored; }

SessionDescriptor localSession(const std::string &name, bool isDefault)
{
    return SessionDescriptor{SessionDescriptor::Kind::local(name), "/run/herdr/" + name + ".sock", isDefault, true};
}

// The target stays out of the socket path, so equal names on two targets share one path and differ
// only in kind.
SessionDescriptor remoteSession(const std::string &target, const std::string &name)
{
    return SessionDescriptor{SessionDescriptor::Kind::remote(target, name), "/remote/" + name + ".sock", false, true};
}

OnboardingSessionFacts sessionFacts(SessionDescriptor descriptor)
{
    // Must read the path before the next line moves the descriptor.
    HerdrEndpoint endpoint = HerdrEndpoint::unixSocket(descriptor.serverSocketPath);
    return OnboardingSessionFacts{std::move(descriptor), std::move(endpoint), {}, {}};
}

HerdrSetupReport report(HerdrSetupReport::Outcome outcome, std::vector<std::string> sessionNames)
{
    HerdrSetupReport result;
    result.outcome = outcome;
    result.defaultSocketPath = "/run/herdr/default.sock";
    for (const std::string &name : sessionNames)
        result.sessions.push_back(localSession(name, name == "default"));
    return result;
}

OnboardingFixture::OnboardingFixture()
{
    // The handler counts in its own copy: the first tab.create answers t1 and p1, the second t2
    // and p2.
    int tabs = 0;
    herdr->setHandler("tab.create", [tabs](const JSONValue &) mutable {
        ++tabs;
        return JSONValue::object({{"tab", JSONValue::object({{"tab_id", "t" + std::to_string(tabs)}})},
                                  {"root_pane", JSONValue::object({{"pane_id", "p" + std::to_string(tabs)}})}});
    });
    herdr->accept("pane.send_text");
    herdr->accept("pane.send_keys");
    herdr->accept("tab.close");

    services.settings = settings.get();
    services.sessions = sessions;
    services.installer = installer;
    services.notifications = notifications.get();
    services.loginItem = loginItem;
    // Not a coroutine itself, so the count and the queue change at the call, before any delay.
    // With no script left it reports notInstalled.
    services.probe = [this]() -> Task<HerdrSetupReport> {
        ++probeCalls;
        ProbeScript script{report(HerdrSetupReport::Outcome::notInstalled), {}};
        if (!probeScripts.empty()) {
            script = probeScripts.front();
            probeScripts.erase(probeScripts.begin());
        }
        return delayedReport(sleeper, script.delay, script.report);
    };
    services.loadIntegrations = [this] {
        return integrationsAnswer ? integrationsAnswer() : std::vector<HerdrIntegrationReport>{};
    };
    services.makeClient = [this](HerdrEndpoint endpoint, double timeout) -> std::shared_ptr<RequestSending> {
        clients.emplace_back(std::move(endpoint), timeout);
        return herdr;
    };
    services.selfTestCommand = [](const std::string &resultPath) {
        return "'velquin' 'selftest' '--prompt' '--result' '" + resultPath + "'";
    };
    services.makeResultPath = [this] {
        // Earlier paths number the folder: run-1 first, then run-2. Only the folder is created,
        // not result.json.
        const std::filesystem::path run =
            folder.path() / ("velquin-selftest-run-" + std::to_string(resultPaths.size() + 1));
        std::filesystem::create_directory(run);
        resultPaths.push_back((run / "result.json").string());
        return resultPaths.back();
    };
    // The empty deleter keeps the shared pointer from deleting a member; the clock still ends with
    // the fixture.
    services.clock = std::shared_ptr<const Clock>(&clock, [](const Clock *) {});
    services.sleeper = sleeper;
    services.environment = {{"HOME", "/home/u"}};
}

OnboardingFixture::~OnboardingFixture()
{
    // The model must go while its fakes still exist. Deferred deletes are sent explicitly because
    // ordinary event processing can leave them waiting.
    model.reset();
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

OnboardingModel &OnboardingFixture::makeModel()
{
    model = std::make_unique<OnboardingModel>(services);
    return *model;
}

void OnboardingFixture::settle() const { processPendingEvents(); }

void OnboardingFixture::scriptProbe(HerdrSetupReport report, std::chrono::nanoseconds delay)
{
    probeScripts.push_back({std::move(report), delay});
}

} // namespace velquin::test
