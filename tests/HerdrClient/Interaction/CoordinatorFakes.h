#pragma once

#include "HerdrClient/Interaction/InteractionPaneSnapshot.h"
#include "HerdrClient/Interaction/InteractionProviding.h"
#include "HerdrClient/Interaction/InteractionResponding.h"
#include "HerdrClient/Prompts/PendingInteraction.h"
#include "HerdrClient/Support/Async/Wakeup.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// Fakes and builders for the interaction coordinator's tests.
namespace velquin::test {

// Holds calls until the test opens it; once open it stays open. Opening resumes the waiting calls
// through the event queue, so the test then processes events (or awaits a task).
class CallGate {
public:
    void open();
    bool isOpen() const { return m_open; }
    // Calls that reached the gate (waiting now or already let through).
    std::size_t reached() const { return m_reached; }

    // Suspends the caller until open; used by the fakes.
    [[nodiscard]] Task<> pass();

private:
    bool m_open = false;
    std::size_t m_reached = 0;
    std::vector<Wakeup> m_waiting;
};

// A prompt reader answering from what each pane "shows". Unheld reads finish before
// interaction() returns; a read can be held on a gate, and then answers from what the pane shows
// when the gate opens.
class FakeInteractionReader final : public InteractionProviding {
public:
    struct Call {
        std::string paneID;
        std::optional<std::string> agentID;
        std::optional<std::uint64_t> paneRevision;
        friend bool operator==(const Call &, const Call &) = default;
    };
    using Outcome = std::variant<PendingInteraction, std::exception_ptr>;

    [[nodiscard]] Task<PendingInteraction> interaction(std::string paneID, std::optional<std::string> agentID,
                                                       std::optional<std::uint64_t> paneRevision) override;

    // Every read of the pane returns this until the script changes.
    void show(const std::string &paneID, PendingInteraction interaction);
    // Every read of the pane fails with the error until the script changes.
    void fail(const std::string &paneID, std::exception_ptr error);
    // Successive reads take these in order; the last one then stays.
    void showSequence(const std::string &paneID, std::vector<Outcome> outcomes);
    // The next read of the pane not yet held waits on the returned gate.
    std::shared_ptr<CallGate> holdNext(const std::string &paneID);

    const std::vector<Call> &calls() const { return m_calls; }
    std::size_t readCount(const std::string &paneID) const;
    std::vector<std::string> readPaneIDs() const;
    void clearCalls() { m_calls.clear(); }

private:
    Outcome next(const std::string &paneID);

    std::vector<Call> m_calls;
    std::map<std::string, std::deque<Outcome>> m_screens;
    std::map<std::string, std::deque<std::shared_ptr<CallGate>>> m_gates;
};

// A responder that reports .revalidating, optionally waits on a gate, reports the phases the test
// lists, then succeeds or fails as scripted.
class FakeResponder final : public InteractionResponding {
public:
    using Outcome = std::variant<InteractionResponseResult, std::exception_ptr>;
    using InteractionResponding::respond;

    [[nodiscard]] Task<InteractionResponseResult> respond(InteractionResponseRequest request,
                                                          PhaseHandler onPhase) override;

    // The outcome of every later answer.
    void succeed(InteractionResponseResult result) { m_outcome = std::move(result); }
    void fail(std::exception_ptr error) { m_outcome = std::move(error); }
    // The next answer waits on the returned gate after reporting .revalidating.
    std::shared_ptr<CallGate> holdNext();

    // Reported after the gate, in order.
    std::vector<InteractionResponsePhase> phasesAfterGate{InteractionResponsePhase::sending,
                                                          InteractionResponsePhase::settling};
    // Runs right after each report has been handed to the caller.
    std::function<void(InteractionResponsePhase)> afterEachReport;

    const std::vector<InteractionResponseRequest> &requests() const { return m_requests; }

private:
    std::vector<InteractionResponseRequest> m_requests;
    std::optional<Outcome> m_outcome;
    std::deque<std::shared_ptr<CallGate>> m_gates;
};

// A numbered approval on `paneID` titled `title`, as `agentID`'s screen adapter would read it.
PendingInteraction approvalPrompt(const std::string &paneID, const std::string &title,
                                  std::optional<std::string> agentID = "claude");

InteractionPaneSnapshot blockedPane(const std::string &paneID, std::optional<std::uint64_t> revision = 1,
                                    std::optional<std::string> agentID = "claude");
InteractionPaneSnapshot idlePane(const std::string &paneID, std::optional<std::uint64_t> revision = 1);
InteractionPaneSnapshot workingPane(const std::string &paneID, std::optional<std::uint64_t> revision = 1);

template <typename Error>
std::exception_ptr errorPointer(Error error)
{
    return std::make_exception_ptr(std::move(error));
}

} // namespace velquin::test
