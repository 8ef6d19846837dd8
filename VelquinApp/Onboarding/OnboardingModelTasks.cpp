// The model's long operations: the herdr check, the integrations list, the notification request
// and the permissions page's refresh. Each runs detached on the main thread and writes its result
// only while the model exists and no newer run of the same kind has started.

#include "HerdrClient/Protocol/RequestSending.h"
#include "HerdrClient/Support/Async/Detach.h"
#include "HerdrClient/Support/VelquinError.h"
#include "VelquinApp/Alerts/AgentHotKeys.h"
#include "VelquinApp/Alerts/NotificationAuthorizing.h"
#include "VelquinApp/Onboarding/OnboardingModel.h"
#include "VelquinApp/Onboarding/OnboardingSessions.h"

#include <QCoro/QCoroFuture>
#include <QFileInfo>
#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <filesystem>

namespace velquin {

namespace {

// What one integrations load found: the list, or why it could not be read.
struct IntegrationsRead {
    std::vector<HerdrIntegrationReport> reports;
    std::optional<std::string> failure;
};

// Runs on the model's pool: a failing command (herdr missing, a non-zero exit, unreadable output,
// its time limit) is an empty list, with the sentence saying why.
IntegrationsRead readIntegrations(OnboardingModel::IntegrationLoader loader) noexcept
{
    try {
        return {loader(), std::nullopt};
    } catch (const VelquinError &error) {
        return {{}, error.userMessage()};
    } catch (const std::exception &) {
        return {{}, "herdr's command failed."};
    }
}

} // namespace

void OnboardingModel::runHerdrCheck()
{
    assign(m_herdr, HerdrCheckPhase::checking(), &OnboardingModel::herdrChanged);
    const std::uint64_t generation = ++m_herdrCheckGeneration;
    detach(herdrCheck(QPointer<OnboardingModel>(this), m_services.probe, generation), "The herdr check");
}

Task<> OnboardingModel::herdrCheck(QPointer<OnboardingModel> self, Probe probe, std::uint64_t generation)
{
    Task<HerdrSetupReport> probing = probe();
    HerdrSetupReport report = co_await probing;
    if (!self || generation != self->m_herdrCheckGeneration)
        co_return;
    self->applyHerdrReport(std::move(report));
}

void OnboardingModel::loadIntegrations()
{
    const std::uint64_t generation = ++m_integrationsGeneration;
    detach(integrationsLoad(QPointer<OnboardingModel>(this), m_pool, m_services.loadIntegrations, generation),
           "Loading herdr's integrations");
}

Task<> OnboardingModel::integrationsLoad(QPointer<OnboardingModel> self, std::shared_ptr<QThreadPool> pool,
                                         IntegrationLoader loader, std::uint64_t generation)
{
    QFuture<IntegrationsRead> pending = QtConcurrent::run(pool.get(), &readIntegrations, std::move(loader));
    IntegrationsRead read = co_await pending;
    if (!self || generation != self->m_integrationsGeneration)
        co_return;
    self->assign(self->m_integrationsFailure, std::move(read.failure), &OnboardingModel::integrationsChanged);
    self->assign(self->m_integrations, std::move(read.reports), &OnboardingModel::integrationsChanged);
}

void OnboardingModel::allowNotifications()
{
    if (!m_services.notifications)
        return;
    assign(m_notificationAsking, true, &OnboardingModel::notificationAskingChanged);
    detach(notificationRequest(QPointer<OnboardingModel>(this), m_services.notifications), "Asking for notifications");
}

Task<> OnboardingModel::notificationRequest(QPointer<OnboardingModel> self, NotificationAuthorizing *service)
{
    Task<AgentNotificationAuthorization> asking = service->requestFromSetup();
    const AgentNotificationAuthorization answer = co_await asking;
    if (!self)
        co_return;
    self->applyNotificationAnswer(answer, true);
    self->assign(self->m_notificationAsking, false, &OnboardingModel::notificationAskingChanged);
}

void OnboardingModel::refreshPage()
{
    refreshLocalFacts();
    loadIntegrations();
    readHotkeyState();

    const std::optional<OnboardingSessionFacts> chosen = chosenLocalSession(m_services.sessions->sessions());
    pingForPage(chosen ? chosen->endpoint : HerdrEndpoint::unixSocket(herdrSocketPath()), m_services.notifications);
}

void OnboardingModel::readHotkeyState()
{
    const AgentHotKeyState hotkeys =
        m_services.hotkeys ? m_services.hotkeys->probeSendRecommended() : AgentHotKeyState::idle();
    std::vector<std::string> refused;
    if (m_services.hotkeys && hotkeys.kind == AgentHotKeyState::Kind::conflict)
        refused = m_services.hotkeys->probedRefusals();
    assign(m_hotkeyRefusals, std::move(refused), &OnboardingModel::hotkeyStateChanged);
    assign(m_hotkeyState, hotkeys, &OnboardingModel::hotkeyStateChanged);
    m_services.sessions->setHotkeyConflict(m_hotkeyState.kind == AgentHotKeyState::Kind::conflict);
}

void OnboardingModel::followHotKeys(const QObject *follower, bool on) { m_hotKeyFollowers.follow(follower, on); }

void OnboardingModel::pingForPage(HerdrEndpoint endpoint, NotificationAuthorizing *service)
{
    m_pagePingedEndpoint = endpoint;
    std::shared_ptr<RequestSending> client = m_services.makeClient(std::move(endpoint), pagePingTimeoutSeconds);
    const std::uint64_t generation = ++m_pageCheckGeneration;
    detach(pageCheck(QPointer<OnboardingModel>(this), service, std::move(client), generation),
           "Checking herdr for the permissions page");
}

void OnboardingModel::sessionsDidChange()
{
    emit sessionsChanged();
    // The page names the session it pinged: once the chosen local session is another one (one
    // appeared after the page's check, or the one it pinged went), ping the one it now names.
    if (!m_pagePingedEndpoint)
        return;
    const std::optional<OnboardingSessionFacts> chosen = chosenLocalSession(m_services.sessions->sessions());
    HerdrEndpoint endpoint = chosen ? chosen->endpoint : HerdrEndpoint::unixSocket(herdrSocketPath());
    if (endpoint != *m_pagePingedEndpoint)
        pingForPage(std::move(endpoint), nullptr);
}

void OnboardingModel::followPiFolder(const QObject *follower, bool on) { m_piFolderFollowers.follow(follower, on); }

void OnboardingModel::followingPiFolders(bool on)
{
    if (!on) {
        delete m_piFolderWatcher;
        m_piFolderWatcher = nullptr;
        return;
    }
    if (m_piFolderWatcher || !m_services.installer)
        return;
    m_piFolderWatcher = new QFileSystemWatcher(this);
    connect(m_piFolderWatcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        // A burst of changes in the home folder reads the status once.
        if (m_piFolderChangePending)
            return;
        m_piFolderChangePending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_piFolderChangePending = false;
                if (!m_piFolderWatcher)
                    return;
                watchPiFolders();
                refreshLocalFacts();
            },
            Qt::QueuedConnection);
    });
    watchPiFolders();
    // What changed before the watch began.
    refreshLocalFacts();
}

// Every folder from the pi home down to the extension's folder that exists now: a change in the
// deepest one tells that the next one appeared (inotify, nothing polled).
void OnboardingModel::watchPiFolders()
{
    if (!m_piFolderWatcher || !m_services.installer)
        return;
    const std::filesystem::path target = std::filesystem::path(m_services.installer->plan().path).parent_path();
    const std::filesystem::path home(m_appHome);
    QStringList folders;
    for (std::filesystem::path folder = target; !folder.empty(); folder = folder.parent_path()) {
        folders.push_back(QString::fromStdString(folder.string()));
        if (folder == home || folder == folder.parent_path())
            break;
    }
    const QStringList watched = m_piFolderWatcher->directories();
    QStringList added;
    for (const QString &folder : folders)
        if (!watched.contains(folder) && QFileInfo(folder).isDir())
            added.push_back(folder);
    if (!added.isEmpty())
        m_piFolderWatcher->addPaths(added);
}

Task<> OnboardingModel::pageCheck(QPointer<OnboardingModel> self, NotificationAuthorizing *service,
                                  std::shared_ptr<RequestSending> client, std::uint64_t generation)
{
    if (service) {
        Task<AgentNotificationAuthorization> reading = service->refreshStoredAuthorization();
        const AgentNotificationAuthorization authorization = co_await reading;
        if (!self)
            co_return;
        // The read asks the service on the bus: no answer means no notification service.
        if (generation == self->m_pageCheckGeneration)
            self->applyNotificationAnswer(authorization, true);
    }
    std::optional<HerdrPingInfo> answer;
    try {
        Task<HerdrPingInfo> pinging = pingInfo(*client);
        HerdrPingInfo info = co_await pinging;
        answer = std::move(info);
    } catch (...) {
        // No socket, refused, timed out or a bad reply: herdr is not reachable.
    }
    if (!self || generation != self->m_pageCheckGeneration)
        co_return;
    std::optional<TimePoint> lostSince;
    if (!answer)
        lostSince = self->m_herdrLostSince ? self->m_herdrLostSince : self->m_services.clock->now();
    self->assign(self->m_pagePing, std::move(answer), &OnboardingModel::pagePingChanged);
    self->assign(self->m_herdrLostSince, lostSince, &OnboardingModel::herdrLostSinceChanged);
}

} // namespace velquin
