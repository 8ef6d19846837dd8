/*
 * Lets a test drive the onboarding model through plain fields and read back what it did from
 * counters and call lists. A test sets the fakes' fields, calls makeModel, performs actions and
 * calls settle so that queued work finishes before it checks anything. The model reaches the fakes
 * through `services`, while the fixture keeps its own pointers to the same objects, so a field
 * changed later is seen at the next call. A derived fixture can swap entries of `services` before
 * building the model.
 */
#pragma once

// Fakes and a fixture for the onboarding model: its sessions, login item, installer, notification
// service, probe and herdr client are all stand-ins; time is virtual.

#include "HerdrClient/Protocol/JSONValue.h"
#include "HerdrClient/Sessions/HerdrSetupReport.h"
#include "HerdrClient/Sessions/SessionDescriptor.h"
#include "VelquinApp/Alerts/NotificationAuthorizing.h"
#include "VelquinApp/Onboarding/OnboardingModel.h"
#include "VelquinApp/Onboarding/OnboardingSessions.h"
#include "VelquinApp/Onboarding/PiExtensionInstalling.h"
#include "VelquinApp/Onboarding/SetupLoginItem.h"
#include "VelquinApp/Settings/InMemoryUserDefaultsStore.h"
#include "VelquinApp/Settings/Settings.h"
#include "support/AwaitTask.h"
#include "support/FakeClock.h"
#include "support/FakeSleeper.h"
#include "support/ScriptedRequestSender.h"
#include "support/TemporaryFolder.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velquin::test {

// The getters return copies of the public fields. Changing a field tells nobody, so a test that
// wants the model to react must call announce() afterwards.
class FakeOnboardingSessions final : public OnboardingSessions {
public:
    std::vector<OnboardingSessionFacts> sessions() const override { return list; }
    std::vector<AgentRef> needsYouRefs() const override { return needsYou; }
    std::optional<AgentRef> selected() const override { return selection; }
    void setHotkeyConflict(bool conflict) override { hotkeyConflict = conflict; }
    bool canOpenNotificationSettings() const override { return opensNotificationSettings; }
    void openNotificationSettings() override { ++notificationSettingsOpened; }
    void observe(QObject *context, std::function<void()> onChange) override
    {
        // Entries are never removed. The QPointer turns null when its context is destroyed, which
        // is how announce() knows to skip a dead observer.
        observers.emplace_back(context, std::move(onChange));
    }
    // Tells the observers, as the vadoz model does once per turn.
    void announce()
    {
        // A callback must not call observe() from here: growing the vector could invalidate the
        // iterators of this loop.
        for (const auto &[context, onChange] : observers)
            if (context)
                onChange();
    }

    std::vector<OnboardingSessionFacts> list;
    std::vector<AgentRef> needsYou;
    std::optional<AgentRef> selection;
    bool hotkeyConflict = false;
    int notificationSettingsOpened = 0;
    bool opensNotificationSettings = true;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> observers;
};

// Keeps a log of writes beside the resulting state, so redundant writes stay visible: enabling
// twice leaves `current` on but `writes` holding two entries. Opening the settings only counts and
// does not change the status.
class FakeLoginItem final : public SetupLoginItemControlling {
public:
    LoginItemStatus status() const override { return current; }
    void setEnabled(bool enabled) override
    {
        writes.push_back(enabled);
        current = enabled ? LoginItemStatus::on : LoginItemStatus::off;
    }
    void openLoginItemsSettings() override { ++opened; }

    LoginItemStatus current = LoginItemStatus::off;
    std::vector<bool> writes;
    int opened = 0;
};

// Installs and removes by changing `current`, or throws the scripted failure and leaves it; each
// call is recorded.
class FakeInstaller final : public PiExtensionInstalling {
public:
    Status status() const override { return current; }
    // The size follows `bytes`, so the default text gives 32, and a test that changes the text
    // changes the plan with it.
    Plan plan() const override { return {installedPath, static_cast<std::int64_t>(bytes.size()), "00"}; }
    Plan install(bool replacing) override
    {
        // Recorded before the failure check, so an attempt that throws is in the list too. The
        // flag is only logged: installing over an existing copy succeeds with either value.
        installs.push_back(replacing);
        // Throws a copy and leaves the optional set, so every later install fails as well until
        // the test clears it.
        if (installFailure)
            throw *installFailure;
        // Starting from a fresh status keeps details of an earlier one, such as a path, from
        // surviving into the installed state.
        current = Status::notInstalled();
        current.kind = Status::Kind::installed;
        current.path = installedPath;
        return plan();
    }
    void uninstall() override
    {
        // Counted before the possible throw, as in install(), so the count means attempts rather
        // than removals.
        ++uninstalls;
        if (uninstallFailure)
            throw *uninstallFailure;
        current = Status::notInstalled();
    }
    const std::string &bundled() const override { return bytes; }
    const std::string &bundledPath() const override { return path; }

    Status current = Status::notInstalled();
    std::string bytes = "export default function (pi) {}\n";
    std::string path = "/opt/Velquin Dev/velquin-signal.ts";
    std::string installedPath = "/home/u/.pi/agent/extensions/velquin-signal.ts";
    std::optional<Failure> installFailure;
    std::optional<Failure> uninstallFailure;
    std::vector<bool> installs;
    int uninstalls = 0;
};

// Answers at once with `answer`; refreshes read `stored`.
class FakeNotifications final : public NotificationAuthorizing {
public:
    AgentNotificationAuthorization authorization() const override { return stored; }
    [[nodiscard]] Task<AgentNotificationAuthorization> requestFromSetup() override;
    [[nodiscard]] Task<AgentNotificationAuthorization> refreshStoredAuthorization() override;

    // What is known before any request. It differs from `answer` at first, so a test can tell
    // whether the model asked: only requestFromSetup() copies `answer` here, and changing `answer`
    // alone does not affect a refresh.
    AgentNotificationAuthorization stored = AgentNotificationAuthorization::unknown;
    AgentNotificationAuthorization answer = AgentNotificationAuthorization::authorized;
    int requests = 0;
};

SessionDescriptor localSession(const std::string &name, bool isDefault = false);
SessionDescriptor remoteSession(const std::string &target, const std::string &name);
OnboardingSessionFacts sessionFacts(SessionDescriptor descriptor);
HerdrSetupReport report(HerdrSetupReport::Outcome outcome, std::vector<std::string> sessionNames = {});

class OnboardingFixture : public testing::Test {
protected:
    OnboardingFixture();
    ~OnboardingFixture() override;

    // Builds the model from the services as they stand.
    OnboardingModel &makeModel();
    // Runs queued calls and finished tasks without moving virtual time.
    void settle() const;

    // The next probe gives this report after `delay` of virtual time.
    void scriptProbe(HerdrSetupReport report, std::chrono::nanoseconds delay = {});

    // Declared before the sleeper, which is built on it, and so destroyed after it.
    // `services.clock` points here too without owning it.
    FakeClock clock;
    std::shared_ptr<FakeSleeper> sleeper = std::make_shared<FakeSleeper>(clock);
    std::shared_ptr<InMemoryUserDefaultsStore> store = std::make_shared<InMemoryUserDefaultsStore>();
    // Needs `store` to be initialised already, so the two must keep this order.
    std::unique_ptr<Settings> settings = std::make_unique<Settings>(store);
    std::shared_ptr<FakeOnboardingSessions> sessions = std::make_shared<FakeOnboardingSessions>();
    std::shared_ptr<FakeLoginItem> loginItem = std::make_shared<FakeLoginItem>();
    std::shared_ptr<FakeInstaller> installer = std::make_shared<FakeInstaller>();
    std::unique_ptr<FakeNotifications> notifications = std::make_unique<FakeNotifications>();
    std::shared_ptr<ScriptedRequestSender> herdr = std::make_shared<ScriptedRequestSender>();
    TemporaryFolder folder{"vq-onboard"};

    struct ProbeScript {
        HerdrSetupReport report;
        std::chrono::nanoseconds delay;
    };
    // Used from the front, one per probe, in the order scriptProbe() added them.
    std::vector<ProbeScript> probeScripts;
    int probeCalls = 0;
    // Every client the model asked for: its endpoint and request time-out.
    std::vector<std::pair<HerdrEndpoint, double>> clients;
    std::vector<std::string> resultPaths;
    int integrationLoads = 0;
    // When unset, the loader returns an empty list instead of calling an empty function, which
    // would throw.
    std::function<std::vector<HerdrIntegrationReport>()> integrationsAnswer;

    OnboardingModel::Services services;
    // Declared last, so it would be destroyed before the services and fakes even without the reset
    // in the destructor. Null until makeModel() runs; a second call replaces the model and leaves
    // earlier references dangling.
    std::unique_ptr<OnboardingModel> model;
};

} // namespace velquin::test
