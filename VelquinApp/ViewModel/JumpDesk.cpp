#include "VelquinApp/ViewModel/JumpDesk.h"

#include "HerdrClient/Actions/TerminalProfile.h"
#include "HerdrClient/Interaction/InteractionCoordinator.h"
#include "HerdrClient/State/StateStore.h"
#include "HerdrClient/Support/Async/Detach.h"
#include "HerdrClient/Support/Async/Sleeper.h"
#include "HerdrClient/Support/VelquinError.h"
#include "Platform/Desktop/ClipboardWriting.h"
#include "VelquinApp/Alerts/AgentNotificationControlling.h"
#include "VelquinApp/Runtime/SessionRuntime.h"
#include "VelquinApp/Settings/Settings.h"
#include "VelquinApp/ViewModel/ObservableWrites.h"

#include <QPointer>

#include <exception>

namespace velquin {

JumpDesk::JumpDesk(Context &context, Dependencies dependencies, QObject *parent)
    : QObject(parent), m_context(context), m_dependencies(std::move(dependencies))
{
}

JumpDesk::~JumpDesk() { cancelNotificationWaits(); }

void JumpDesk::setJumpNotice(std::optional<JumpNotice> notice)
{
    if (assignIfChanged(m_jumpNotice, std::move(notice)))
        m_context.jumpDeskChanged();
}

void JumpDesk::jump(AgentRef agent)
{
    SessionRuntime *owner = m_context.runtime(agent.sessionID);
    if (!owner)
        return;
    if (m_context.selected() == agent && m_context.presentation().isFocused())
        m_context.markCardEngaged();
    std::optional<std::string> terminalID;
    if (const auto pane = owner->store().panes().find(agent.paneID);
        pane != owner->store().panes().end() && !pane->second.terminalID.empty())
        terminalID = pane->second.terminalID;
    const Settings *settings = m_context.settings();
    TerminalActivator::Selection selection =
        settings ? settings->terminalSelection()
                 : TerminalActivator::Selection::automatic(TerminalProfile::supported());
    std::shared_ptr<TerminalPresenting> presenter = m_dependencies.makeTerminalPresenter(std::move(selection));
    detach(runJump(std::move(agent), std::move(terminalID), std::move(presenter)), "A jump");
}

Task<> JumpDesk::runJump(AgentRef agent, std::optional<std::string> terminalID,
                         std::shared_ptr<TerminalPresenting> presenter)
{
    const QPointer<JumpDesk> self(this);
    SessionRuntime *owner = m_context.runtime(agent.sessionID);
    if (!owner)
        co_return;
    const QPointer<SessionRuntime> guard(owner);
    const SessionDescriptor descriptor = owner->descriptor();
    std::optional<ActionResult> result;
    std::string failure;
    try {
        Task<ActionResult> jumping = owner->jump(agent.paneID, std::move(presenter));
        ActionResult outcome = co_await jumping;
        result = std::move(outcome);
    } catch (const std::exception &error) {
        failure = userMessage(error);
    } catch (...) {
        failure = "unknown error";
    }
    if (!self)
        co_return;
    if (result) {
        setJumpNotice(jumpNoticeFor(*result, terminalID, descriptor, m_jumpNotice));
        const bool presented = result->kind() == ActionResult::Kind::jumped && result->terminal() &&
                               result->terminal()->kind() == TerminalPresentation::Kind::presented;
        if (presented) {
            if (AgentNotificationControlling *controller = m_context.notificationController())
                controller->removeNotifications(agent);
        }
        co_return;
    }
    const std::string text = "Couldn't jump to this agent: " + failure;
    if (guard)
        guard->interactions().setError(text, agent.paneID);
    setJumpNotice(JumpNotice{text, std::nullopt});
}

std::optional<JumpNotice> JumpDesk::jumpNoticeFor(const ActionResult &result,
                                                  const std::optional<std::string> &terminalID,
                                                  const SessionDescriptor &descriptor,
                                                  std::optional<JumpNotice> current)
{
    switch (result.kind()) {
    case ActionResult::Kind::jumped:
        if (result.terminal() && result.terminal()->kind() == TerminalPresentation::Kind::unavailable &&
            result.terminal()->failure())
            return JumpNotice{jumpFailureMessage(*result.terminal()->failure()), std::nullopt};
        return std::nullopt;
    case ActionResult::Kind::needsAttach:
        if (descriptor.isRemote()) {
            return JumpNotice{"Focused on " + descriptor.label() + ", but no terminal here is attached to it.",
                              descriptor.attachCommand()};
        }
        // The id comes from herdr, possibly a remote one: quoted so that pasting it runs nothing else.
        return JumpNotice{
            "No Herdr terminal is attached. Attach a terminal to open this agent.",
            terminalID ? std::optional<std::string>("herdr terminal attach " + shellQuotedForDisplay(*terminalID))
                       : std::nullopt};
    case ActionResult::Kind::sent: break;
    }
    return current;
}

std::string JumpDesk::jumpFailureMessage(const TerminalPresentationFailure &failure)
{
    switch (failure.kind()) {
    case TerminalPresentationFailure::Kind::ambiguous: {
        std::string names;
        for (const std::string &name : failure.appNames())
            names += (names.empty() ? "" : ", ") + name;
        return "Agent focused in Herdr, but multiple terminals are running (" + names + "). Choose one in Settings.";
    }
    case TerminalPresentationFailure::Kind::applicationUnavailable:
        return "Agent focused in Herdr, but " + failure.appName() + " could not be opened. Check the terminal setting.";
    case TerminalPresentationFailure::Kind::noSupportedTerminalRunning: break;
    }
    return "Agent focused in Herdr, but no supported terminal is running. Choose a terminal in Settings.";
}

void JumpDesk::copyJumpAttachCommand()
{
    if (!m_jumpNotice || !m_jumpNotice->attachCommand)
        return;
    const std::string command = *m_jumpNotice->attachCommand;
    if (m_dependencies.clipboard)
        m_dependencies.clipboard->setText(command);
    setJumpNotice(JumpNotice{"Attach command copied.", command});
}

void JumpDesk::handleNotificationJump(AgentRef agent)
{
    // Whatever path jumps, an older wait for this agent must not jump a second time.
    if (const auto pending = m_notificationJumps.find(agent); pending != m_notificationJumps.end()) {
        pending->second.stop->request_stop();
        m_notificationJumps.erase(pending);
    }
    if (m_context.runtime(agent.sessionID)) {
        jump(std::move(agent));
        return;
    }
    const std::uint64_t waitID = ++m_nextNotificationJumpID;
    auto stop = std::make_shared<std::stop_source>();
    m_notificationJumps.insert_or_assign(agent, NotificationJump{waitID, stop});
    detach(waitForNotificationSession(std::move(agent), waitID, stop->get_token()), "A notification jump");
}

Task<> JumpDesk::waitForNotificationSession(AgentRef agent, std::uint64_t waitID, std::stop_token stop)
{
    const QPointer<JumpDesk> self(this);
    const std::shared_ptr<Sleeper> sleeper = m_dependencies.sleeper;
    const std::chrono::milliseconds pause = m_dependencies.notificationJumpPause;
    const int attempts = m_dependencies.notificationJumpAttempts;
    for (int attempt = 0;; ++attempt) {
        if (!self)
            co_return;
        if (stop.stop_requested()) {
            endNotificationWait(agent, waitID);
            co_return;
        }
        if (m_context.runtime(agent.sessionID)) {
            endNotificationWait(agent, waitID);
            jump(std::move(agent));
            co_return;
        }
        Task<bool> sleeping = sleeper->sleep(pause, stop);
        const bool slept = co_await sleeping;
        (void)slept;
        if (!self)
            co_return;
        if (stop.stop_requested()) {
            endNotificationWait(agent, waitID);
            co_return;
        }
        if (attempt + 1 == attempts) {
            setJumpNotice(
                JumpNotice{"This notification refers to an agent that is no longer available.", std::nullopt});
            endNotificationWait(agent, waitID);
            co_return;
        }
    }
}

void JumpDesk::endNotificationWait(const AgentRef &agent, std::uint64_t waitID)
{
    // Only this wait's own entry: a newer wait for the same agent stays tracked.
    const auto entry = m_notificationJumps.find(agent);
    if (entry != m_notificationJumps.end() && entry->second.id == waitID)
        m_notificationJumps.erase(entry);
}

void JumpDesk::cancelNotificationWaits()
{
    for (auto &[agent, wait] : m_notificationJumps)
        wait.stop->request_stop();
    m_notificationJumps.clear();
}

} // namespace velquin
