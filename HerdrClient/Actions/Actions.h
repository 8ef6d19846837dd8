#pragma once

#include "HerdrClient/Actions/ActionError.h"
#include "HerdrClient/Actions/ActionResult.h"
#include "HerdrClient/Actions/TerminalPresenting.h"
#include "HerdrClient/Protocol/JSONValue.h"
#include "HerdrClient/Support/Async/Task.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquin {

class RequestSending;
class Sleeper;

// Writes to one herdr pane: replies, raw keys, messages, an interrupt, a mode cycle, and jumps.
// A value: copies share the client, presenter and sleeper. Every operation copies this value into
// its own frame, so the original may go away while an operation is in flight. Operations that
// decide on the agent's state read the pane first and refuse with "... Nothing was sent.".
class Actions {
public:
    // The pause before the second focus pass of a jump.
    static constexpr std::chrono::milliseconds jumpRefocusDelay{120};
    // Shift+Tab as a terminal sends it: the system's own sequence, typed as text.
    static constexpr std::string_view backTabSequence = "\x1b[Z";

    // `client` must not be null. `terminal` is used only by a jump given no presenter of its own, so
    // a jump needs one of the two.
    // A null `sleeper` means real time (TimerSleeper).
    Actions(std::shared_ptr<RequestSending> client, std::shared_ptr<TerminalPresenting> terminal,
            std::shared_ptr<Sleeper> sleeper = nullptr);

    // Types the text; with `submit`, presses Enter once the text was accepted. Refuses text with
    // control characters (ActionError.textHasControlCharacters) before sending anything.
    [[nodiscard]] Task<ActionResult> reply(std::string pane, std::string text, bool submit) const;
    // Key names passed through unchanged.
    [[nodiscard]] Task<ActionResult> sendRawKeys(std::string pane, std::vector<std::string> keys) const;
    // The same after a fresh read shows the pane's agent still blocked on its prompt: keys meant
    // for a prompt must not land in whatever the agent does next. Refuses an unreadable pane
    // (messagePaneUnreadable) or another status (keysPaneNotBlocked) before sending anything.
    [[nodiscard]] Task<ActionResult> sendRawKeysWhileBlocked(std::string pane, std::vector<std::string> keys) const;
    // Types the text and presses Enter unless the pane cannot be read or its agent is blocked.
    [[nodiscard]] Task<ActionResult> sendMessage(std::string pane, std::string text) const;
    // One Escape, only while the pane's agent is working.
    [[nodiscard]] Task<ActionResult> interrupt(std::string pane) const;
    // Types the back-tab sequence.
    [[nodiscard]] Task<ActionResult> cycleAgentMode(std::string pane) const;
    // Focuses the pane's workspace, tab and pane in herdr and brings a terminal forward
    // (`presenter`, or the one given at construction). Resolves .jumped or .needsAttach.
    [[nodiscard]] Task<ActionResult> jump(std::string pane, std::optional<std::string> workspaceID,
                                          std::optional<std::string> tabID,
                                          std::shared_ptr<TerminalPresenting> presenter = nullptr) const;

    // The one path of every pane.send_text and pane.send_keys of the library. herdr's refusal of
    // keys becomes ActionError.keysRejected with herdr's message; other failures pass unchanged.
    [[nodiscard]] Task<> send(std::string method, JSONValue params) const;

    const std::shared_ptr<RequestSending> &client() const { return m_client; }
    const std::shared_ptr<TerminalPresenting> &terminal() const { return m_terminal; }

private:
    std::shared_ptr<RequestSending> m_client;
    std::shared_ptr<TerminalPresenting> m_terminal;
    std::shared_ptr<Sleeper> m_sleeper;
};

} // namespace velquin
