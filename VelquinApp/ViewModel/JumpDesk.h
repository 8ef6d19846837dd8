#pragma once

#include "HerdrClient/Actions/ActionResult.h"
#include "HerdrClient/Actions/TerminalActivator.h"
#include "HerdrClient/Actions/TerminalPresenting.h"
#include "HerdrClient/Protocol/AgentRef.h"
#include "HerdrClient/Sessions/SessionDescriptor.h"
#include "HerdrClient/Support/Async/Task.h"
#include "VelquinApp/ViewModel/AgentRefCollections.h"
#include "VelquinApp/ViewModel/JumpNotice.h"
#include "VelquinApp/ViewModel/VadozPresentation.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace velquin {

class AgentNotificationControlling;
class ClipboardWriting;
class SessionRuntime;
class Settings;
class Sleeper;

// Jumps to an agent's pane in a terminal, the banner they leave, and notification jumps that wait
// for their session to come up. Main thread only.
class JumpDesk final : public QObject {
    Q_OBJECT

public:
    // What the desk reads and asks of the rest of the model.
    class Context {
    public:
        virtual SessionRuntime *runtime(const std::string &sessionID) const = 0;
        virtual std::optional<AgentRef> selected() const = 0;
        virtual const VadozPresentation &presentation() const = 0;
        virtual Settings *settings() const = 0;
        virtual AgentNotificationControlling *notificationController() const = 0;
        virtual void markCardEngaged() = 0;
        // Called after every write that changed the jump notice.
        virtual void jumpDeskChanged() = 0;

    protected:
        ~Context() = default;
    };

    using PresenterFactory = std::function<std::shared_ptr<TerminalPresenting>(TerminalActivator::Selection)>;

    struct Dependencies {
        PresenterFactory makeTerminalPresenter;
        std::shared_ptr<ClipboardWriting> clipboard;
        std::shared_ptr<Sleeper> sleeper;
        // A notification's session is looked up this often, this far apart, before the wait gives up.
        int notificationJumpAttempts = 0;
        std::chrono::milliseconds notificationJumpPause{0};
    };

    // A notification jump waiting for its session.
    struct NotificationJump {
        std::uint64_t id = 0;
        std::shared_ptr<std::stop_source> stop;
    };

    JumpDesk(Context &context, Dependencies dependencies, QObject *parent = nullptr);
    // Ends the notification waits.
    ~JumpDesk() override;

    const std::optional<JumpNotice> &jumpNotice() const { return m_jumpNotice; }
    void setJumpNotice(std::optional<JumpNotice> notice);

    // Starts a jump to that agent; nothing when its session has no runtime.
    void jump(AgentRef agent);
    // Jumps now when the agent's session is there, else waits for it.
    void handleNotificationJump(AgentRef agent);
    bool hasPendingNotificationJump(const AgentRef &agent) const { return m_notificationJumps.count(agent) != 0; }
    const AgentRefMap<NotificationJump> &notificationJumps() const { return m_notificationJumps; }
    void cancelNotificationWaits();
    void copyJumpAttachCommand();

    // The banner of an outcome; `current` when the outcome leaves it as it was.
    static std::optional<JumpNotice> jumpNoticeFor(const ActionResult &result,
                                                   const std::optional<std::string> &terminalID,
                                                   const SessionDescriptor &descriptor,
                                                   std::optional<JumpNotice> current);
    static std::string jumpFailureMessage(const TerminalPresentationFailure &failure);

private:
    [[nodiscard]] Task<> runJump(AgentRef agent, std::optional<std::string> terminalID,
                                 std::shared_ptr<TerminalPresenting> presenter);
    [[nodiscard]] Task<> waitForNotificationSession(AgentRef agent, std::uint64_t waitID, std::stop_token stop);
    void endNotificationWait(const AgentRef &agent, std::uint64_t waitID);

    Context &m_context;
    Dependencies m_dependencies;
    std::optional<JumpNotice> m_jumpNotice;
    AgentRefMap<NotificationJump> m_notificationJumps;
    std::uint64_t m_nextNotificationJumpID = 0;
};

} // namespace velquin
