#pragma once

#include "HerdrClient/Protocol/HerdrEndpoint.h"
#include "HerdrClient/Protocol/SocketPath.h"
#include "HerdrClient/Sessions/HerdrIntegrationReport.h"
#include "HerdrClient/Sessions/HerdrPingInfo.h"
#include "HerdrClient/Sessions/HerdrSetupReport.h"
#include "HerdrClient/Support/Async/ChangeCoalescer.h"
#include "HerdrClient/Support/Async/Clock.h"
#include "HerdrClient/Support/Async/Task.h"
#include "Platform/Desktop/AgentNotificationAuthorization.h"
#include "VelquinApp/Onboarding/HerdrCheckPhase.h"
#include "VelquinApp/Onboarding/OnboardingAction.h"
#include "VelquinApp/Onboarding/OnboardingFollowers.h"
#include "VelquinApp/Onboarding/OnboardingSessions.h"
#include "VelquinApp/Onboarding/PiExtensionInstalling.h"
#include "VelquinApp/Onboarding/SelfTestPhase.h"
#include "VelquinApp/Onboarding/SetupLoginItem.h"
#include "VelquinApp/Onboarding/SetupStep.h"
#include "VelquinApp/Settings/AgentHotKeyChord.h"
#include "VelquinApp/UpdateFeed/UpdateChecksAvailability.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QPointer>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

class QThreadPool;

namespace velquin {

class AgentHotKeys;
class ClipboardWriting;
class CommandRunning;
class NotificationAuthorizing;
class OnboardingSessions;
class RequestSending;
class Settings;
class Sleeper;
class URLOpening;

// The one model behind the setup wizard, the "Setup & permissions" page and the upgrade notice:
// the wizard's step machine, the herdr check, the integrations list, the notification request,
// the login item, the end-to-end test alert and the page's refresh. Views read its fields and act
// only through perform(). Main thread only; every long operation is a task that finds the model
// gone, cancelled or superseded after each await and then writes nothing.
class OnboardingModel final : public QObject {
    Q_OBJECT

public:
    // Runs herdr's setup probe; never fails.
    using Probe = std::function<Task<HerdrSetupReport>()>;
    // Reads herdr's integration list; blocks (a child process), runs on the model's pool, may throw.
    using IntegrationLoader = std::function<std::vector<HerdrIntegrationReport>()>;
    // A herdr client for one endpoint whose requests give up after the time-out in seconds.
    using ClientFactory = std::function<std::shared_ptr<RequestSending>(HerdrEndpoint, double)>;
    // The command line the test alert types, for its result path; may throw.
    using SelfTestCommand = std::function<std::string(const std::string &resultPath)>;
    // A fresh result path in a private folder; may throw.
    using ResultPathMaker = std::function<std::string()>;

    // What the model works with. Every empty function or pointer gets the production default,
    // except the optional services (installer, notifications, hot keys, opener, clipboard), which
    // stay absent and make their actions do nothing.
    struct Services {
        QPointer<Settings> settings;
        std::shared_ptr<OnboardingSessions> sessions;
        std::shared_ptr<PiExtensionInstalling> installer;
        Probe probe;
        // Outlives the model (the application's notification controller).
        NotificationAuthorizing *notifications = nullptr;
        std::shared_ptr<SetupLoginItemControlling> loginItem;
        QPointer<AgentHotKeys> hotkeys;
        IntegrationLoader loadIntegrations;
        ClientFactory makeClient;
        SelfTestCommand selfTestCommand;
        ResultPathMaker makeResultPath;
        std::shared_ptr<const Clock> clock;
        std::shared_ptr<Sleeper> sleeper;
        std::shared_ptr<URLOpening> urlOpener;
        std::shared_ptr<ClipboardWriting> clipboard;
        // Runs the comparison of the extension files; called on the model's pool.
        std::shared_ptr<CommandRunning> commandRunner;
        // The comparison program, given "-u", the person's file and Velquin's copy.
        std::string diffProgram;
        // Also gives the private runtime folder (XDG_RUNTIME_DIR) the comparison files go to.
        SocketPath::Environment environment = SocketPath::processEnvironment();
        // Whether this build checks for updates; when not, setup never says it does.
        bool updateChecksAvailable = velquin::updateChecksAvailable;
    };

    // A text the in-app read-only viewer shows: the shipped extension's source, or the comparison
    // of the person's file with it.
    struct ViewerDocument {
        std::string title;
        std::string text;
        friend bool operator==(const ViewerDocument &, const ViewerDocument &) = default;
    };

    static constexpr double selfTestRequestTimeoutSeconds = 5.0;
    static constexpr std::chrono::milliseconds selfTestShellSettle{600};
    static constexpr std::chrono::milliseconds selfTestPollPeriod{200};
    static constexpr std::chrono::seconds selfTestGiveUp{300};
    static constexpr double pagePingTimeoutSeconds = 2.0;
    static constexpr std::chrono::seconds integrationsTimeLimit{10};
    static constexpr std::chrono::seconds comparisonTimeLimit{10};
    // The viewer shows at most this much of a comparison, cut at a line's end.
    static constexpr std::size_t comparisonShownBytes = 1024 * 1024;
    static constexpr std::string_view defaultDiffProgram = "/usr/bin/diff";
    static constexpr std::string_view comparisonTitle = "Your velquin-signal.ts compared with Velquin's copy";

    explicit OnboardingModel(Services services, QObject *parent = nullptr);
    // Stops a running test alert, whose task then closes its scratch tab.
    ~OnboardingModel() override;
    OnboardingModel(const OnboardingModel &) = delete;
    OnboardingModel &operator=(const OnboardingModel &) = delete;

    // The defaults installed for absent services.
    static Probe defaultProbe(SocketPath::Environment environment);
    // herdr's integration list through the herdr found in `environment`.
    static std::vector<HerdrIntegrationReport> defaultIntegrations(const SocketPath::Environment &environment);
    static std::shared_ptr<RequestSending> defaultClient(HerdrEndpoint endpoint, double timeoutSeconds);
    // The command that runs this very program's self-test prompt: the absolute path of the running
    // executable, "selftest", "--prompt", "--result" and the path, each shell-quoted.
    static std::string appSelfTestCommand(const std::string &resultPath);

    // --- observable fields -------------------------------------------------------------------------
    SetupStep step() const { return m_step; }
    const std::map<SetupStep, StepMark> &outcomes() const { return m_outcomes; }
    const HerdrCheckPhase &herdr() const { return m_herdr; }
    // Session names; the herdr step's switches write it directly.
    const std::set<std::string> &watchedSessions() const { return m_watchedSessions; }
    void setWatchedSessions(std::set<std::string> sessions);
    const PiExtensionInstalling::Status &extensionStatus() const { return m_extensionStatus; }
    const std::optional<std::string> &extensionError() const { return m_extensionError; }
    const std::vector<HerdrIntegrationReport> &integrations() const { return m_integrations; }
    // Why the last load could not list the integrations (herdr's command missing or failing); none
    // when herdr answered, also with no integrations.
    const std::optional<std::string> &integrationsFailure() const { return m_integrationsFailure; }
    bool notificationAsking() const { return m_notificationAsking; }
    AgentNotificationAuthorization notification() const { return m_notification; }
    // No notification service answers: the step shows "Unavailable" and offers no Allow.
    bool notificationServiceMissing() const { return m_notificationServiceMissing; }
    LoginItemStatus login() const { return m_login; }
    const SelfTestPhase &selfTest() const { return m_selfTest; }
    const AgentHotKeyState &hotkeyState() const { return m_hotkeyState; }
    // The shortcuts behind a conflict, as the person knows them ("Move up (Ctrl+Alt+Up)").
    const std::vector<std::string> &hotkeyRefusals() const { return m_hotkeyRefusals; }
    const std::optional<HerdrPingInfo> &pagePing() const { return m_pagePing; }
    const std::optional<TimePoint> &herdrLostSince() const { return m_herdrLostSince; }
    bool upgradeRemoved() const { return m_upgradeRemoved; }
    bool upgradeSettingsOpened() const { return m_upgradeSettingsOpened; }
    const std::optional<ViewerDocument> &viewerDocument() const { return m_viewerDocument; }
    void closeViewer();

    // What the views read beside the fields: the preferences, and what an install would write.
    Settings *settings() const;
    std::optional<PiExtensionInstalling::Plan> extensionPlan() const;
    std::vector<OnboardingSessionFacts> sessions() const { return m_services.sessions->sessions(); }
    bool updateChecksAvailable() const { return m_services.updateChecksAvailable; }
    std::string extensionSourcePath() const { return m_services.installer ? m_services.installer->bundledPath() : ""; }

    // --- derived -----------------------------------------------------------------------------------
    StepMark mark(SetupStep step) const;
    std::string heldNotifications() const;
    std::optional<std::string> agentSummary(const std::optional<std::string> &sessionName) const;
    // The herdr step lists the sessions to choose: several run, or one the user ignored before.
    bool showsSessionPicker() const { return m_showsSessionPicker; }
    // Without a usable local herdr the herdr step can be skipped (a herdr reached only over SSH).
    bool offersHerdrSkip() const;
    std::optional<double> selfTestAlertAfter() const;
    // The socket the permissions page names and pings without a local session.
    std::string herdrSocketPath() const;
    std::string abbreviatingHome(const std::string &path) const;
    bool isSelfTestRunning() const { return m_selfTestStop.has_value(); }

    // --- operations --------------------------------------------------------------------------------
    void perform(OnboardingAction action);
    void goTo(SetupStep step);
    void advance();
    void refreshLocalFacts();
    void refreshPage();
    void runHerdrCheck();
    void loadIntegrations();
    void sendTestAlert();
    // The pi extension: install (replacing a different file only when asked, after a backup) and
    // remove, each ending with a fresh status; failures become extensionError.
    void installExtension(bool replacing);
    void removeExtension();
    // Compares the person's file with the shipped one in the background and shows the result in
    // the viewer; a newer comparison supersedes one still running.
    void showDifference();
    // Stops a running test alert (its task closes the scratch tab); the phase stays as it is.
    void cancelSelfTest();
    // While one follower or more is on, a folder of pi's appearing on the way to the extension's
    // place refreshes the extension status: the hookups step and the permissions page see a pi
    // installed while they are open. A follower that goes away is off.
    void followPiFolder(const QObject *follower, bool on);
    // While one follower or more is on, a change of the agent shortcuts' preferences or of the hot
    // keys' registration reads the send-recommended chord's state again, as the page's refresh
    // does: the permissions page shows a refusal only while the desktop refuses.
    void followHotKeys(const QObject *follower, bool on);
    // Whether the desktop has a notification settings program to open.
    bool canOpenNotificationSettings() const { return m_services.sessions->canOpenNotificationSettings(); }

    // Window effects, installed by the window controller; each does nothing until then.
    std::function<void()> onFinishSetup;
    std::function<void()> onRunSetupAgain;
    std::function<void()> onOpenSettings;
    std::function<void()> onCloseUpgrade;
    // "Change" on the permissions page: the wizard opens again at its herdr step.
    std::function<void()> onChangeSessions;

signals:
    void stepChanged();
    void outcomesChanged();
    void herdrChanged();
    void watchedSessionsChanged();
    void extensionStatusChanged();
    void extensionErrorChanged();
    void integrationsChanged();
    void notificationAskingChanged();
    void notificationChanged();
    void notificationServiceMissingChanged();
    void loginChanged();
    void selfTestChanged();
    void hotkeyStateChanged();
    void pagePingChanged();
    void herdrLostSinceChanged();
    void upgradeRemovedChanged();
    void upgradeSettingsOpenedChanged();
    void viewerDocumentChanged();
    // The sessions, their panes or their trees changed (at most once per event-loop turn).
    void sessionsChanged();
    // Once per event-loop turn after any field changed.
    void changed();

private:
    template <typename Value>
    void assign(Value &field, Value value, void (OnboardingModel::*fieldChanged)());
    void setMark(SetupStep step, std::optional<StepMark> mark);
    void setStep(SetupStep step);
    void setSelfTest(SelfTestPhase phase);
    void applyHerdrReport(HerdrSetupReport report);
    void applyNotificationAnswer(AgentNotificationAuthorization authorization, bool afterAsking);
    void allowNotifications();
    void toggleLaunchAtLogin();
    void finishSetup();
    void runSetupAgain();
    void changeSessions();
    void viewSource();
    void copyManualCommand();
    void openURL(const std::string &address);
    void copyText(const std::string &text);
    bool selfTestIsCurrent(std::uint64_t generation) const;
    void sessionsDidChange();
    void pingForPage(HerdrEndpoint endpoint, NotificationAuthorizing *service);
    void watchPiFolders();
    void followingPiFolders(bool on);
    void readHotkeyState();

    [[nodiscard]] static Task<> herdrCheck(QPointer<OnboardingModel> self, Probe probe, std::uint64_t generation);
    [[nodiscard]] static Task<> integrationsLoad(QPointer<OnboardingModel> self, std::shared_ptr<QThreadPool> pool,
                                                 IntegrationLoader loader, std::uint64_t generation);
    [[nodiscard]] static Task<> notificationRequest(QPointer<OnboardingModel> self, NotificationAuthorizing *service);
    [[nodiscard]] static Task<> pageCheck(QPointer<OnboardingModel> self, NotificationAuthorizing *service,
                                          std::shared_ptr<RequestSending> client, std::uint64_t generation);
    [[nodiscard]] static Task<> comparison(QPointer<OnboardingModel> self, std::shared_ptr<QThreadPool> pool,
                                           std::shared_ptr<CommandRunning> runner, std::string diffProgram,
                                           std::string personsFile, std::string bundled, std::string runtimeFolder,
                                           std::uint64_t generation);
    [[nodiscard]] static Task<> selfTestRun(QPointer<OnboardingModel> self, std::shared_ptr<RequestSending> client,
                                            std::string sessionID, std::string command, std::string resultPath,
                                            std::shared_ptr<const Clock> clock, std::shared_ptr<Sleeper> sleeper,
                                            std::stop_token stop, std::uint64_t generation);

    Services m_services;
    std::string m_appHome;
    std::string m_realHome;
    std::shared_ptr<QThreadPool> m_pool;
    ChangeCoalescer m_changedNotice{this, [this] { emit changed(); }};

    SetupStep m_step = SetupStep::welcome;
    std::map<SetupStep, StepMark> m_outcomes;
    HerdrCheckPhase m_herdr;
    std::set<std::string> m_watchedSessions;
    PiExtensionInstalling::Status m_extensionStatus;
    std::optional<std::string> m_extensionError;
    std::vector<HerdrIntegrationReport> m_integrations;
    std::optional<std::string> m_integrationsFailure;
    bool m_notificationAsking = false;
    AgentNotificationAuthorization m_notification = AgentNotificationAuthorization::unknown;
    bool m_notificationServiceMissing = false;
    LoginItemStatus m_login = LoginItemStatus::off;
    SelfTestPhase m_selfTest;
    AgentHotKeyState m_hotkeyState = AgentHotKeyState::idle();
    std::vector<std::string> m_hotkeyRefusals;
    std::optional<HerdrPingInfo> m_pagePing;
    std::optional<TimePoint> m_herdrLostSince;
    bool m_upgradeRemoved = false;
    bool m_upgradeSettingsOpened = false;
    std::optional<ViewerDocument> m_viewerDocument;
    bool m_showsSessionPicker = false;

    // Overlapping checks, loads and pings: only the newest may write its result.
    std::uint64_t m_herdrCheckGeneration = 0;
    std::uint64_t m_integrationsGeneration = 0;
    std::uint64_t m_pageCheckGeneration = 0;
    std::uint64_t m_selfTestGeneration = 0;
    std::uint64_t m_comparisonGeneration = 0;
    // The private folder of the comparison the viewer shows; removed when a newer one lands and
    // with the model.
    std::optional<std::string> m_comparisonFolder;
    std::optional<std::stop_source> m_selfTestStop;
    // The endpoint the page pinged last; a session that appears or goes later is pinged again.
    std::optional<HerdrEndpoint> m_pagePingedEndpoint;
    // Present while a view follows pi's folders.
    QFileSystemWatcher *m_piFolderWatcher = nullptr;
    OnboardingFollowers m_piFolderFollowers{this, [this](bool on) { followingPiFolders(on); }};
    bool m_piFolderChangePending = false;
    OnboardingFollowers m_hotKeyFollowers{this, [this](bool on) {
                                              if (on)
                                                  m_hotKeyRead.schedule();
                                          }};
    ChangeCoalescer m_hotKeyRead{this, [this] {
                                     if (m_hotKeyFollowers.any())
                                         readHotkeyState();
                                 }};
};

template <typename Value>
void OnboardingModel::assign(Value &field, Value value, void (OnboardingModel::*fieldChanged)())
{
    if (field == value)
        return;
    field = std::move(value);
    emit(this->*fieldChanged)();
    m_changedNotice.schedule();
}

} // namespace velquin
