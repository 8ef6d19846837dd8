#include "VelquinApp/Onboarding/OnboardingModel.h"

#include "HerdrClient/Protocol/HerdrClient.h"
#include "HerdrClient/Sessions/ExecutableLocator.h"
#include "HerdrClient/Sessions/HerdrDiagnostics.h"
#include "HerdrClient/Sessions/HerdrSetupProbe.h"
#include "HerdrClient/Sessions/ProcessCommandRunner.h"
#include "HerdrClient/Sessions/SelfTest.h"
#include "HerdrClient/Support/Async/Sleeper.h"
#include "Platform/Desktop/ClipboardWriting.h"
#include "Platform/Desktop/URLOpening.h"
#include "VelquinApp/Alerts/AgentHotKeys.h"
#include "VelquinApp/Alerts/NotificationAuthorizing.h"
#include "VelquinApp/Onboarding/ManualCopyCommand.h"
#include "VelquinApp/Onboarding/OnboardingComparison.h"
#include "VelquinApp/Onboarding/OnboardingPaths.h"
#include "VelquinApp/Onboarding/OnboardingSessions.h"
#include "VelquinApp/Onboarding/OnboardingTexts.h"
#include "VelquinApp/Settings/Settings.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <algorithm>
#include <filesystem>

namespace velquin {

namespace {

// The sessions nobody reads from when the model is built without a vadoz model.
class NoSessions final : public OnboardingSessions {
public:
    std::vector<OnboardingSessionFacts> sessions() const override { return {}; }
    std::vector<AgentRef> needsYouRefs() const override { return {}; }
    std::optional<AgentRef> selected() const override { return std::nullopt; }
    void setHotkeyConflict(bool) override {}
    bool canOpenNotificationSettings() const override { return false; }
    void openNotificationSettings() override {}
    void observe(QObject *, std::function<void()>) override {}
};

[[nodiscard]] Task<HerdrSetupReport> probeWith(std::optional<std::string> cliPath, std::string socketPath)
{
    const HerdrSetupProbe probe(std::move(cliPath), std::move(socketPath));
    Task<HerdrSetupReport> running = probe.run();
    HerdrSetupReport report = co_await running;
    co_return report;
}

std::vector<std::string> reportedNames(const HerdrSetupReport &report)
{
    std::vector<std::string> names;
    for (const SessionDescriptor &session : report.sessions) {
        if (std::find(names.begin(), names.end(), session.kind.name()) == names.end())
            names.push_back(session.kind.name());
    }
    return names;
}

bool usableOutcome(HerdrSetupReport::Outcome outcome)
{
    return outcome == HerdrSetupReport::Outcome::ready || outcome == HerdrSetupReport::Outcome::chooseSessions;
}

} // namespace

OnboardingModel::OnboardingModel(Services services, QObject *parent)
    : QObject(parent), m_services(std::move(services)), m_pool(std::make_shared<QThreadPool>())
{
    m_pool->setObjectName(QStringLiteral("app.velquin.onboarding"));
    m_pool->setMaxThreadCount(2);
    if (!m_services.sessions)
        m_services.sessions = std::make_shared<NoSessions>();
    if (!m_services.probe)
        m_services.probe = defaultProbe(m_services.environment);
    if (!m_services.loadIntegrations)
        m_services.loadIntegrations = [environment = m_services.environment] {
            return defaultIntegrations(environment);
        };
    if (!m_services.makeClient)
        m_services.makeClient = &defaultClient;
    if (!m_services.selfTestCommand)
        m_services.selfTestCommand = &appSelfTestCommand;
    if (!m_services.makeResultPath)
        m_services.makeResultPath = &SelfTest::makeResultPath;
    if (!m_services.clock)
        m_services.clock = std::make_shared<SystemClock>();
    if (!m_services.sleeper)
        m_services.sleeper = std::make_shared<TimerSleeper>();
    if (!m_services.commandRunner)
        m_services.commandRunner = std::make_shared<ProcessCommandRunner>();
    if (m_services.diffProgram.empty())
        m_services.diffProgram = std::string(defaultDiffProgram);
    m_appHome = OnboardingPaths::appHome(m_services.environment);
    m_realHome = SocketPath::homeFolder();
    m_services.sessions->observe(this, [this] { sessionsDidChange(); });
    m_notificationServiceMissing = m_services.notifications == nullptr;

    // What decides the send-recommended chord's state; read again only while a view follows it.
    const auto hotKeysMayHaveChanged = [this] {
        if (m_hotKeyFollowers.any())
            m_hotKeyRead.schedule();
    };
    if (Settings *preferences = m_services.settings) {
        connect(preferences, &Settings::hotkeyModifierChanged, this, hotKeysMayHaveChanged);
        connect(preferences, &Settings::agentGlobalHotkeysEnabledChanged, this, hotKeysMayHaveChanged);
        connect(preferences, &Settings::shortcutOverridesChanged, this, hotKeysMayHaveChanged);
        connect(preferences, &Settings::isCapturingShortcutChanged, this, hotKeysMayHaveChanged);
    }
    if (AgentHotKeys *hotkeys = m_services.hotkeys)
        connect(hotkeys, &AgentHotKeys::stateChanged, this, hotKeysMayHaveChanged);
}

OnboardingModel::~OnboardingModel()
{
    // The test's task closes its scratch tab once it sees the stop.
    if (m_selfTestStop)
        m_selfTestStop->request_stop();
    OnboardingComparison::discard(m_comparisonFolder);
}

OnboardingModel::Probe OnboardingModel::defaultProbe(SocketPath::Environment environment)
{
    return [environment = std::move(environment)]() -> Task<HerdrSetupReport> {
        return probeWith(ExecutableLocator::locate("herdr", environment),
                         OnboardingPaths::herdrSocketPath(environment));
    };
}

std::vector<HerdrIntegrationReport> OnboardingModel::defaultIntegrations(const SocketPath::Environment &environment)
{
    const std::optional<std::string> herdr = ExecutableLocator::locate("herdr", environment);
    const HerdrDiagnostics diagnostics(std::make_shared<ProcessCommandRunner>(), herdr, integrationsTimeLimit);
    return diagnostics.integrations();
}

std::shared_ptr<RequestSending> OnboardingModel::defaultClient(HerdrEndpoint endpoint, double timeoutSeconds)
{
    return std::make_shared<HerdrClient>(std::move(endpoint), timeoutSeconds);
}

std::string OnboardingModel::appSelfTestCommand(const std::string &resultPath)
{
    // The running program itself, never a name looked up on the pane shell's PATH.
    std::string executable = QCoreApplication::applicationFilePath().toStdString();
    if (executable.empty()) {
        std::error_code error;
        executable = std::filesystem::read_symlink("/proc/self/exe", error).string();
    }
    return SelfTest::promptCommand(executable, {"selftest", "--prompt"}, resultPath);
}

// --- fields ----------------------------------------------------------------------------------------

void OnboardingModel::setMark(SetupStep step, std::optional<StepMark> mark)
{
    // Marks always publish, also when they hold what they held.
    if (mark)
        m_outcomes.insert_or_assign(step, *mark);
    else
        m_outcomes.erase(step);
    emit outcomesChanged();
    m_changedNotice.schedule();
}

void OnboardingModel::setStep(SetupStep step) { assign(m_step, step, &OnboardingModel::stepChanged); }

void OnboardingModel::setSelfTest(SelfTestPhase phase)
{
    assign(m_selfTest, std::move(phase), &OnboardingModel::selfTestChanged);
}

void OnboardingModel::setWatchedSessions(std::set<std::string> sessions)
{
    assign(m_watchedSessions, std::move(sessions), &OnboardingModel::watchedSessionsChanged);
}

void OnboardingModel::closeViewer()
{
    assign(m_viewerDocument, std::optional<ViewerDocument>(), &OnboardingModel::viewerDocumentChanged);
}

// --- derived ---------------------------------------------------------------------------------------

StepMark OnboardingModel::mark(SetupStep step) const
{
    const auto recorded = m_outcomes.find(step);
    if (step == m_step) {
        if (recorded != m_outcomes.end() && recorded->second == StepMark::warn)
            return StepMark::warn;
        if (recorded != m_outcomes.end() && recorded->second == StepMark::done)
            return StepMark::done;
        return StepMark::current;
    }
    if (rawValue(step) > rawValue(m_step))
        return StepMark::todo;
    return recorded != m_outcomes.end() ? recorded->second : StepMark::done;
}

Settings *OnboardingModel::settings() const { return m_services.settings; }

std::optional<PiExtensionInstalling::Plan> OnboardingModel::extensionPlan() const
{
    if (!m_services.installer)
        return std::nullopt;
    return m_services.installer->plan();
}

std::string OnboardingModel::heldNotifications() const
{
    return OnboardingTexts::heldNotifications(m_notificationAsking, m_notificationServiceMissing, m_notification);
}

std::optional<std::string> OnboardingModel::agentSummary(const std::optional<std::string> &sessionName) const
{
    return OnboardingTexts::agentSummary(m_services.sessions->sessions(), sessionName);
}

bool OnboardingModel::offersHerdrSkip() const
{
    return m_herdr.kind == HerdrCheckPhase::Kind::checked && m_herdr.report && !usableOutcome(m_herdr.report->outcome);
}

std::optional<double> OnboardingModel::selfTestAlertAfter() const
{
    if (m_selfTest.kind == SelfTestPhase::Kind::waiting || m_selfTest.kind == SelfTestPhase::Kind::answered)
        return m_selfTest.alertAfter;
    return std::nullopt;
}

std::string OnboardingModel::herdrSocketPath() const
{
    const std::optional<OnboardingSessionFacts> chosen = chosenLocalSession(m_services.sessions->sessions());
    if (chosen)
        return chosen->descriptor.serverSocketPath;
    return OnboardingPaths::herdrSocketPath(m_services.environment);
}

std::string OnboardingModel::abbreviatingHome(const std::string &path) const
{
    return OnboardingPaths::abbreviatingHome(path, m_appHome, m_realHome);
}

// --- the step machine -------------------------------------------------------------------------------

void OnboardingModel::goTo(SetupStep step)
{
    setStep(step);
    switch (step) {
    case SetupStep::hookups:
        refreshLocalFacts();
        loadIntegrations();
        break;
    case SetupStep::notifications:
    case SetupStep::login: refreshLocalFacts(); break;
    case SetupStep::herdr:
        // Coming back never repeats a check that ran or runs.
        if (m_herdr.kind == HerdrCheckPhase::Kind::idle)
            runHerdrCheck();
        break;
    case SetupStep::welcome:
    case SetupStep::test: break;
    }
}

void OnboardingModel::advance()
{
    if (m_step == SetupStep::herdr && m_herdr.kind == HerdrCheckPhase::Kind::checked && m_herdr.report &&
        m_showsSessionPicker && m_services.settings) {
        const std::vector<std::string> reported = reportedNames(*m_herdr.report);
        // Names ignored earlier whose sessions do not run now stay ignored, then the unwatched ones.
        std::vector<std::string> ignored;
        for (const std::string &name : m_services.settings->ignoredSessionNames()) {
            if (std::find(reported.begin(), reported.end(), name) == reported.end() &&
                std::find(ignored.begin(), ignored.end(), name) == ignored.end())
                ignored.push_back(name);
        }
        for (const std::string &name : reported) {
            if (!m_watchedSessions.contains(name))
                ignored.push_back(name);
        }
        m_services.settings->setIgnoredSessionNames(std::move(ignored));
    }
    const auto recorded = m_outcomes.find(m_step);
    if (recorded == m_outcomes.end() || recorded->second == StepMark::warn)
        setMark(m_step, StepMark::done);
    if (const std::optional<SetupStep> next = nextStep(m_step)) {
        goTo(*next);
        return;
    }
    finishSetup();
}

void OnboardingModel::finishSetup()
{
    cancelSelfTest();
    if (m_services.settings)
        m_services.settings->setSetupCompleted(true);
    if (onFinishSetup)
        onFinishSetup();
}

void OnboardingModel::refreshLocalFacts()
{
    PiExtensionInstalling::Status status =
        m_services.installer ? m_services.installer->status() : PiExtensionInstalling::Status::piMissing();
    assign(m_extensionStatus, std::move(status), &OnboardingModel::extensionStatusChanged);
    const LoginItemStatus login = m_services.loginItem ? m_services.loginItem->status() : LoginItemStatus::unavailable;
    assign(m_login, login, &OnboardingModel::loginChanged);
    if (m_services.notifications)
        applyNotificationAnswer(m_services.notifications->authorization(), false);
}

void OnboardingModel::applyHerdrReport(HerdrSetupReport report)
{
    const std::vector<std::string> reported = reportedNames(report);
    std::vector<std::string> ignored;
    if (m_services.settings)
        ignored = m_services.settings->ignoredSessionNames();
    const auto isIgnored = [&ignored](const std::string &name) {
        return std::find(ignored.begin(), ignored.end(), name) != ignored.end();
    };
    std::set<std::string> watched;
    for (const std::string &name : reported) {
        if (!isIgnored(name))
            watched.insert(name);
    }
    const bool usable = usableOutcome(report.outcome);
    // One session the user ignored must stay visible, or it could never be watched again.
    m_showsSessionPicker = usable && (report.outcome == HerdrSetupReport::Outcome::chooseSessions ||
                                      std::any_of(reported.begin(), reported.end(), isIgnored));
    assign(m_herdr, HerdrCheckPhase::checked(std::move(report)), &OnboardingModel::herdrChanged);
    setWatchedSessions(std::move(watched));
    setMark(SetupStep::herdr, usable ? std::nullopt : std::optional<StepMark>(StepMark::warn));
}

void OnboardingModel::applyNotificationAnswer(AgentNotificationAuthorization authorization, bool afterAsking)
{
    using enum AgentNotificationAuthorization;
    // Allowed means the preference is on and a service answers; a service alone is not yet asked.
    const bool preferenceOn = m_services.settings && m_services.settings->notificationsEnabled();
    const AgentNotificationAuthorization shown =
        authorization == authorized && !preferenceOn ? notDetermined : authorization;
    assign(m_notification, shown, &OnboardingModel::notificationChanged);
    bool missing = m_notificationServiceMissing;
    if (authorization == authorized || authorization == denied)
        missing = false;
    else if (afterAsking)
        missing = true; // asked, and nobody answered on the bus
    assign(m_notificationServiceMissing, missing, &OnboardingModel::notificationServiceMissingChanged);
}

// --- actions ----------------------------------------------------------------------------------------

void OnboardingModel::perform(OnboardingAction action)
{
    switch (action) {
    case OnboardingAction::setUp: goTo(SetupStep::herdr); break;
    case OnboardingAction::skipSetup:
        if (m_services.settings)
            m_services.settings->setSetupCompleted(true);
        if (onFinishSetup)
            onFinishSetup();
        break;
    case OnboardingAction::continueSetup: advance(); break;
    case OnboardingAction::checkAgain:
        if (m_step == SetupStep::herdr)
            runHerdrCheck();
        else
            refreshPage();
        break;
    case OnboardingAction::checkConnection: refreshPage(); break;
    case OnboardingAction::changeSessions: changeSessions(); break;
    case OnboardingAction::openHerdrSite:
        if (!OnboardingActions::herdrSiteDomain.empty())
            openURL("https://" + std::string(OnboardingActions::herdrSiteDomain));
        break;
    case OnboardingAction::copyHerdrCommand: copyText("herdr"); break;
    case OnboardingAction::installExtension: installExtension(false); break;
    case OnboardingAction::replaceWithBackup: installExtension(true); break;
    case OnboardingAction::removeExtension: removeExtension(); break;
    case OnboardingAction::showDifference: showDifference(); break;
    case OnboardingAction::viewSource: viewSource(); break;
    case OnboardingAction::skip:
        setMark(m_step, StepMark::skip);
        advance();
        break;
    case OnboardingAction::keepMine:
        setMark(SetupStep::hookups, StepMark::done);
        setStep(SetupStep::notifications);
        refreshLocalFacts();
        break;
    case OnboardingAction::tryAgain:
        if (m_step == SetupStep::test)
            sendTestAlert();
        else
            installExtension(false);
        break;
    case OnboardingAction::copyManualCommand: copyManualCommand(); break;
    case OnboardingAction::allowNotifications: allowNotifications(); break;
    case OnboardingAction::notNow:
        setMark(SetupStep::notifications, StepMark::skip);
        setStep(SetupStep::login);
        refreshLocalFacts();
        break;
    case OnboardingAction::openNotificationSettings: m_services.sessions->openNotificationSettings(); break;
    case OnboardingAction::launchAtLogin: toggleLaunchAtLogin(); break;
    case OnboardingAction::openLoginItems:
        if (m_services.loginItem)
            m_services.loginItem->openLoginItemsSettings();
        break;
    case OnboardingAction::sendTestAlert: sendTestAlert(); break;
    case OnboardingAction::finish: finishSetup(); break;
    case OnboardingAction::runSetupAgain: runSetupAgain(); break;
    case OnboardingAction::useShiftShortcut:
        if (m_services.settings)
            m_services.settings->setHotkeyModifier(HotkeyModifier::controlOptionShift);
        refreshPage();
        break;
    case OnboardingAction::turnOffScreenSaverExtra:
        if (m_services.settings)
            m_services.settings->setScreenSaverExtraEnabled(false);
        break;
    case OnboardingAction::openSettings:
        if (onOpenSettings)
            onOpenSettings();
        break;
    case OnboardingAction::openAccessibilitySettings:
        // No desktop here keeps a list of apps allowed to control the computer: nothing to open.
        assign(m_upgradeSettingsOpened, true, &OnboardingModel::upgradeSettingsOpenedChanged);
        break;
    case OnboardingAction::later:
    case OnboardingAction::done:
        if (m_services.settings)
            m_services.settings->setAccessibilityUpgradeNoticeShown(true);
        if (onCloseUpgrade)
            onCloseUpgrade();
        break;
    case OnboardingAction::confirmRemoval:
        if (m_services.settings)
            m_services.settings->setAccessibilityUpgradeNoticeShown(true);
        assign(m_upgradeRemoved, true, &OnboardingModel::upgradeRemovedChanged);
        break;
    }
}

void OnboardingModel::changeSessions()
{
    setStep(SetupStep::herdr);
    runHerdrCheck();
    if (onChangeSessions)
        onChangeSessions();
}

void OnboardingModel::runSetupAgain()
{
    cancelSelfTest();
    // A check still running belongs to the pass that ends here.
    ++m_herdrCheckGeneration;
    assign(m_outcomes, std::map<SetupStep, StepMark>(), &OnboardingModel::outcomesChanged);
    assign(m_herdr, HerdrCheckPhase::idle(), &OnboardingModel::herdrChanged);
    m_showsSessionPicker = false;
    setSelfTest(SelfTestPhase::idle());
    setStep(SetupStep::welcome);
    if (onRunSetupAgain)
        onRunSetupAgain();
}

void OnboardingModel::toggleLaunchAtLogin()
{
    if (!m_services.loginItem)
        return;
    // By the item's own status: the stored preference may disagree with the autostart entry.
    m_services.loginItem->setEnabled(m_login != LoginItemStatus::on);
    assign(m_login, m_services.loginItem->status(), &OnboardingModel::loginChanged);
}

void OnboardingModel::viewSource()
{
    if (!m_services.installer)
        return;
    ViewerDocument document{"velquin-signal.ts", m_services.installer->bundled()};
    assign(m_viewerDocument, std::optional<ViewerDocument>(std::move(document)),
           &OnboardingModel::viewerDocumentChanged);
}

void OnboardingModel::copyManualCommand()
{
    if (!m_services.installer)
        return;
    copyText(manualCopyCommand(m_services.installer->bundledPath()));
}

void OnboardingModel::openURL(const std::string &address)
{
    if (m_services.urlOpener)
        m_services.urlOpener->openURL(address);
}

void OnboardingModel::copyText(const std::string &text)
{
    if (m_services.clipboard)
        m_services.clipboard->setText(text);
}

} // namespace velquin
