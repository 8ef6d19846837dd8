#pragma once

#include "HerdrClient/Actions/TerminalPresenting.h"
#include "HerdrClient/Interaction/InteractionCoordinator.h"
#include "HerdrClient/PaneActivity/PaneActivityCoordinator.h"
#include "HerdrClient/Protocol/PaneInfo.h"
#include "HerdrClient/Protocol/Snapshot.h"
#include "HerdrClient/State/StateStore.h"
#include "HerdrClient/Support/Files/RuntimeFolder.h"
#include "Platform/Desktop/ClipboardWriting.h"
#include "Platform/Desktop/NotificationSettingsOpening.h"
#include "Platform/Desktop/URLOpening.h"
#include "VelquinApp/Alerts/AgentNotificationControlling.h"
#include "VelquinApp/Alerts/SoundEngine.h"
#include "VelquinApp/Settings/InMemoryUserDefaultsStore.h"
#include "VelquinApp/Settings/Settings.h"
#include "VelquinApp/UpdateFeed/UpdateChecking.h"
#include "VelquinApp/ViewModel/VadozViewModel.h"
#include "support/AwaitTask.h"
#include "support/FakeClock.h"
#include "support/FakeCommandRunner.h"
#include "support/FakeSleeper.h"
#include "support/HerdrStandIn.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velquin {

inline void PrintTo(const VadozPresentation &presentation, std::ostream *out)
{
    switch (presentation.presentationCase()) {
    case VadozPresentation::Case::compact: *out << "compact"; return;
    case VadozPresentation::Case::overview: *out << "overview"; return;
    case VadozPresentation::Case::focused: break;
    }
    const VadozFocusContext context = *presentation.focusContext();
    *out << "focused(" << (context.origin == VadozExpansionOrigin::manual ? "manual" : "automatic")
         << (context.hasUserEngaged ? ", engaged)" : ")");
}

} // namespace velquin

namespace velquin::viewmodeltest {

using namespace std::chrono_literals;

class FakeSoundEngine final : public SoundEngine {
public:
    explicit FakeSoundEngine(Settings *settings) : m_settings(settings) {}
    Settings *settings() const override { return m_settings; }
    bool hasChime() const override { return chimeLoaded; }
    void playChime(double volume) override { played.push_back(volume); }
    bool doNotDisturbEnabled() const override { return ++dndQueries, doNotDisturb; }

    bool chimeLoaded = true;
    bool doNotDisturb = false;
    mutable int dndQueries = 0;
    std::vector<double> played;

private:
    Settings *m_settings;
};

class FakeNotificationController final : public AgentNotificationControlling {
public:
    struct Reconcile {
        std::string sessionID;
        std::unordered_set<AgentRef> activeRefs;
    };

    AgentNotificationAuthorization authorization() const override { return m_authorization; }
    void setAuthorization(AgentNotificationAuthorization authorization)
    {
        m_authorization = authorization;
        emit authorizationChanged();
    }
    void post(const InteractionAttentionDisplayModel &item, AgentNotificationKind kind) override
    {
        posted.emplace_back(item.ref, kind);
        summaries.push_back(item.summary);
    }
    void reconcileBlocked(const std::string &sessionID, const std::unordered_set<AgentRef> &activeRefs) override
    {
        reconciled.push_back({sessionID, activeRefs});
    }
    void removeNotifications(const std::string &sessionID) override { removedSessions.push_back(sessionID); }
    void removeNotifications(const AgentRef &agent) override { removedAgents.push_back(agent); }
    void setActionHandler(ActionHandler handler) override { this->handler = std::move(handler); }

    std::vector<std::pair<AgentRef, AgentNotificationKind>> posted;
    std::vector<std::string> summaries; // the row's summary of each post
    std::vector<Reconcile> reconciled;
    std::vector<std::string> removedSessions;
    std::vector<AgentRef> removedAgents;
    ActionHandler handler;

private:
    AgentNotificationAuthorization m_authorization = AgentNotificationAuthorization::unknown;
};

class FakeClipboard final : public ClipboardWriting {
public:
    void setText(const std::string &text) override { texts.push_back(text); }
    std::vector<std::string> texts;
};

class FakeURLOpener final : public URLOpening {
public:
    bool openURL(const std::string &address) override { return opened.push_back(address), true; }
    std::vector<std::string> opened;
};

class FakeNotificationSettingsOpener final : public NotificationSettingsOpening {
public:
    bool canOpenNotificationSettings() const override { return canOpen; }
    void openNotificationSettings() override { ++opens; }
    bool canOpen = true;
    int opens = 0;
};

class FakeUpdateChecker final : public UpdateChecking {
public:
    UpdateState state() const override { return current; }
    std::optional<UpdateAdvice::Guidance> advice() const override
    {
        return current.manifest() ? guidance : std::nullopt;
    }
    void skipPendingUpdate() override { current = UpdateState::upToDate({}); }

    UpdateState current = UpdateState::idle();
    std::optional<UpdateAdvice::Guidance> guidance;
};

// Answers every jump with a scripted presentation, and counts them.
class ScriptedPresenter final : public TerminalPresenting {
public:
    Task<TerminalPresentation> present() override
    {
        ++(*presentations);
        co_return answer;
    }
    TerminalPresentation answer = TerminalPresentation::presented("Still");
    std::shared_ptr<int> presentations = std::make_shared<int>(0);
};

inline PaneInfo pane(std::string id, AgentStatus status, std::optional<std::string> agent = "claude")
{
    PaneInfo info;
    info.paneID = id;
    info.terminalID = "term-" + id;
    info.workspaceID = "w1";
    info.tabID = "t1";
    info.agentStatus = status;
    info.revision = 1;
    info.agent = std::move(agent);
    return info;
}

// A worker of `parent`, linked through the pane's own token.
inline PaneInfo worker(std::string id, AgentStatus status, const std::string &parent)
{
    PaneInfo info = pane(std::move(id), status, "pi");
    info.tokens = std::map<std::string, std::string>{{"nh_parent", parent}};
    return info;
}

inline JSONValue snapshotOf(std::vector<PaneInfo> panes)
{
    Snapshot snapshot;
    snapshot.panes = std::move(panes);
    return snapshot.encode();
}

inline bool spinUntil(const std::function<bool()> &done, std::chrono::milliseconds limit = 10s)
{
    return QTest::qWaitFor(done, static_cast<int>(limit.count()));
}

inline SessionDescriptor localSession(std::string name, std::string socketPath)
{
    return SessionDescriptor{SessionDescriptor::Kind::local(std::move(name)), std::move(socketPath), false, true};
}

// A model in virtual time with fakes for every collaborator, watching herdr stand-ins.
class ModelFixture {
public:
    ModelFixture()
    {
        settings.setSoundEnabled(true);
        settings.setNotificationsEnabled(true);
    }
    ~ModelFixture()
    {
        if (model)
            model->stop();
        spinUntil(
            [&] { return sleeper->pendingCount() == 0 && modelSleeper->pendingCount() == 0 && openConnections() == 0; },
            5s);
        model.reset();
        test::processPendingEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ModelFixture(const ModelFixture &) = delete;
    ModelFixture &operator=(const ModelFixture &) = delete;

    VadozViewModel::Options options()
    {
        VadozViewModel::Options options;
        options.registry.privateFolder = privateFolder;
        options.registry.runtimeServices.clock = clock;
        options.registry.runtimeServices.sleeper = sleeper;
        options.registry.runtimeServices.ordwenDirectory = folder.path() / "ordwen";
        options.registry.runtimeServices.homeDirectory = folder.path();
        options.clock = clock;
        options.sleeper = modelSleeper;
        options.clipboard = clipboard;
        options.urlOpener = urlOpener;
        options.notificationSettingsOpener = settingsOpener;
        const std::shared_ptr<ScriptedPresenter> scripted = presenter;
        options.makeTerminalPresenter = [scripted](TerminalActivator::Selection) {
            return std::static_pointer_cast<TerminalPresenting>(scripted);
        };
        return options;
    }

    // A model with its collaborators attached, not started.
    VadozViewModel &makeModel(std::optional<ResolvedSession> pinned, VadozViewModel::Options modelOptions)
    {
        model = std::make_unique<VadozViewModel>(std::move(pinned), std::move(modelOptions));
        model->setSettings(&settings);
        model->setSoundEngine(sound);
        model->setNotificationController(&notifications);
        model->setUpdateChecker(&updates);
        return *model;
    }

    // Starts a model watching one local session per stand-in (names "a", "b", ...) and waits until
    // each has polled once and sleeps.
    VadozViewModel &startWatching(std::size_t sessionCount)
    {
        while (standIns.size() < sessionCount)
            standIns.push_back(std::make_unique<test::HerdrStandIn>());
        std::vector<ResolvedSession> sessions;
        for (std::size_t index = 0; index < sessionCount; ++index) {
            const std::string socket = standIns[index]->socketPath();
            sessions.push_back(ResolvedSession{localSession(std::string(1, static_cast<char>('a' + index)), socket),
                                               HerdrEndpoint::unixSocket(socket)});
        }
        makeModel(sessions.front(), options());
        model->start();
        if (sessionCount > 1)
            model->registry().apply(sessions);
        const bool ready = spinUntil([&] {
            if (model->registry().runtimes().size() != sessionCount)
                return false;
            for (const SessionRuntime *runtime : model->registry().runtimes()) {
                if (runtime->connection() != SessionRuntime::Connection::connected)
                    return false;
            }
            return sleeper->pendingCount() >= sessionCount;
        });
        EXPECT_TRUE(ready);
        return *model;
    }

    static std::string sessionID(std::size_t index)
    {
        return "local:" + std::string(1, static_cast<char>('a' + index));
    }
    test::HerdrStandIn &standIn(std::size_t index) { return *standIns[index]; }
    SessionRuntime &runtime(std::size_t index) { return *model->runtime(sessionID(index)); }
    AgentRef agent(std::size_t index, std::string paneID) { return AgentRef{sessionID(index), std::move(paneID)}; }

    // One observation round of that session, with the model as its host.
    void round(std::size_t index, std::vector<PaneInfo> panes)
    {
        standIns[index]->setSnapshot(snapshotOf(std::move(panes)));
        test::awaitTask(runtime(index).pollOnce());
        test::processPendingEvents();
    }
    // A blocked root alerts once its grace has passed: a round, the grace, another round.
    void alertRound(std::size_t index, std::vector<PaneInfo> panes)
    {
        round(index, panes);
        clock->advance(std::chrono::seconds(static_cast<int>(SessionRuntime::attentionGraceSeconds) + 1));
        round(index, std::move(panes));
    }
    // Spins until `done`, letting the runtimes' virtual time pass whenever nothing else happens
    // (a jump's refocus pause sleeps on it).
    bool runUntil(const std::function<bool()> &done)
    {
        for (int turn = 0; turn < 400; ++turn) {
            if (spinUntil(done, 5ms))
                return true;
            sleeper->advanceToNextWake();
        }
        return done();
    }
    void settle()
    {
        for (int turn = 0; turn < 3; ++turn)
            test::processPendingEvents();
    }
    std::size_t openConnections() const
    {
        std::size_t open = 0;
        for (const auto &server : standIns)
            open += server->openConnections();
        return open;
    }
    std::vector<std::string> selectedPanes()
    {
        std::vector<std::string> selections;
        for (const SessionRuntime *runtime : model->registry().runtimes()) {
            if (runtime->interactions().selectedPaneID())
                selections.push_back(runtime->sessionID() + "/" + *runtime->interactions().selectedPaneID());
        }
        return selections;
    }

    std::vector<std::unique_ptr<test::HerdrStandIn>> standIns;
    test::TemporaryFolder folder{"vq-vm"};
    std::string privateFolder = RuntimeFolder::ensure(folder.file("rt"));
    std::shared_ptr<test::FakeClock> clock = std::make_shared<test::FakeClock>();
    // The runtimes' poll pauses.
    std::shared_ptr<test::FakeSleeper> sleeper = std::make_shared<test::FakeSleeper>(*clock);
    // The model's own pauses: discovery and notification waits.
    std::shared_ptr<test::FakeSleeper> modelSleeper = std::make_shared<test::FakeSleeper>(*clock);
    Settings settings{std::make_shared<InMemoryUserDefaultsStore>()};
    std::shared_ptr<FakeSoundEngine> sound = std::make_shared<FakeSoundEngine>(&settings);
    FakeNotificationController notifications;
    FakeUpdateChecker updates;
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    std::shared_ptr<FakeURLOpener> urlOpener = std::make_shared<FakeURLOpener>();
    std::shared_ptr<FakeNotificationSettingsOpener> settingsOpener = std::make_shared<FakeNotificationSettingsOpener>();
    std::shared_ptr<ScriptedPresenter> presenter = std::make_shared<ScriptedPresenter>();
    std::unique_ptr<VadozViewModel> model;
};

} // namespace velquin::viewmodeltest
