#include "HerdrClient/Interaction/InteractionResponder.h"

#include "HerdrClient/Protocol/RequestParameters.h"
#include "HerdrClient/Support/Async/Sleeper.h"

#include <algorithm>
#include <utility>

namespace velquin {

namespace {

using IntentKind = InteractionResponseIntent::Kind;

// The intents a prompt of each kind takes at all; the planner then checks the details.
bool admits(InteractionKind kind, IntentKind intent)
{
    switch (kind) {
    case InteractionKind::approval:
        return intent == IntentKind::selectChoice || intent == IntentKind::approve || intent == IntentKind::deny;
    case InteractionKind::question: return intent != IntentKind::approve && intent != IntentKind::deny;
    case InteractionKind::reviewSubmit:
        return intent == IntentKind::selectChoice || intent == IntentKind::navigateToStep ||
               intent == IntentKind::navigatePrevious || intent == IntentKind::navigateNext ||
               intent == IntentKind::submit || intent == IntentKind::cancel;
    case InteractionKind::freeText:
    case InteractionKind::unknown: return false;
    }
    return false;
}

void report(const InteractionResponding::PhaseHandler &onPhase, InteractionResponsePhase phase)
{
    if (onPhase)
        onPhase(phase);
}

// The keys of a guarded plan without its final "enter"; refused unless the plan is keys only and
// ends with "enter" (a plan with nothing to toggle is refused here too).
std::vector<std::string> navigationKeys(const InteractionResponsePlan &plan, const InteractionResponseRequest &request)
{
    std::optional<std::vector<std::string>> keys = plan.flattenedKeys();
    if (!keys || keys->empty() || keys->back() != "enter")
        throw InteractionResponderError::unsupportedIntent(InteractionKind::question, request.intent);
    keys->pop_back();
    return std::move(*keys);
}

// The confirmation screen of a multi-select question, for this pane and this agent, with the
// cursor on its submit entry.
bool isSubmitConfirmation(const PendingInteraction &read, const InteractionResponseRequest &request)
{
    if (read.kind != InteractionKind::reviewSubmit || read.paneID != request.paneID ||
        read.evidence.agentID != request.agentID)
        return false;
    const auto &cursor = read.presentation.selectedChoiceIndex;
    return cursor && *cursor >= 0 && static_cast<std::uint64_t>(*cursor) < read.choices.size() &&
           read.choices[static_cast<std::size_t>(*cursor)].kind == InteractionChoiceKind::submit;
}

// A pick of an option that the agent's screen does not draw, offered from the list the agent
// published: the keys count places among the agent's own rows, which may not be that list's.
bool picksOffScreenPublishedOption(const PendingInteraction &fresh, const InteractionResponseIntent &intent)
{
    const std::optional<InteractionChoiceWindow> &window = fresh.evidence.choiceWindow;
    if (intent.kind() != IntentKind::selectChoice || !window || !window->completed ||
        fresh.presentation.mechanism != InteractionMechanism::arrowNavigate)
        return false;
    const std::int64_t target = intent.index();
    return target < window->first || target >= window->first + window->shown;
}

// Where a read shows the cursor: its place among all the agent's options and the row's label.
struct CursorRow {
    std::int64_t place;
    std::string label;

    friend bool operator==(const CursorRow &, const CursorRow &) = default;
};

std::optional<CursorRow> cursorRow(const PendingInteraction &read)
{
    const std::optional<std::int64_t> &cursor = read.presentation.selectedChoiceIndex;
    if (!cursor || *cursor < 0 || static_cast<std::uint64_t>(*cursor) >= read.choices.size())
        return std::nullopt;
    // A window's rows start at its first place, unless the whole list stands in for them.
    const std::optional<InteractionChoiceWindow> &window = read.evidence.choiceWindow;
    const std::int64_t place = window && !window->completed ? window->first + *cursor : *cursor;
    return CursorRow{place, read.choices[static_cast<std::size_t>(*cursor)].label};
}

// A read after keys moved the cursor is still of the question they were sent to, though the
// question's dialog may be out of the read's sight.
bool isSameQuestion(const PendingInteraction &read, const PendingInteraction &asked)
{
    return PendingInteraction::normalize(read.title) == PendingInteraction::normalize(asked.title);
}

JSONValue keysParams(std::string paneID, std::vector<std::string> keys)
{
    return asJSONValue(PaneSendKeysParams{.paneID = std::move(paneID), .keys = std::move(keys)});
}

} // namespace

InteractionResponder::InteractionResponder(std::shared_ptr<InteractionProviding> provider, Actions actions,
                                           InteractionResponsePlanner planner, int settleAttempts,
                                           std::chrono::nanoseconds settleDelay, std::shared_ptr<Sleeper> sleeper)
    : m_provider(std::move(provider)), m_actions(std::move(actions)), m_planner(planner),
      m_settleAttempts(std::max(0, settleAttempts)), m_settleDelay(settleDelay),
      m_sleeper(sleeper ? std::move(sleeper) : std::make_shared<TimerSleeper>())
{
}

Task<InteractionResponseResult> InteractionResponder::respond(InteractionResponseRequest request, PhaseHandler onPhase)
{
    return respondWith(*this, std::move(request), std::move(onPhase));
}

Task<InteractionResponseResult>
InteractionResponder::respondWith(InteractionResponder self, InteractionResponseRequest request, PhaseHandler onPhase)
{
    report(onPhase, InteractionResponsePhase::revalidating);
    Task<PendingInteraction> reading =
        self.m_provider->interaction(request.paneID, request.agentID, request.paneRevision);
    PendingInteraction fresh = co_await reading;
    // The promise: nothing is sent unless the screen still shows what the user answered.
    if (fresh.fingerprint() != request.expectedFingerprint)
        throw InteractionResponderError::staleInteraction(request.expectedFingerprint, std::move(fresh));
    if (!admits(fresh.kind, request.intent.kind()))
        throw InteractionResponderError::unsupportedIntent(fresh.kind, request.intent);
    InteractionResponsePlan plan = self.m_planner.plan(request.intent, fresh);

    report(onPhase, InteractionResponsePhase::sending);
    const bool multiSelect = fresh.presentation.mechanism == InteractionMechanism::multiSelect;
    const IntentKind intent = request.intent.kind();
    const auto submitRow =
        std::find_if(fresh.choices.begin(), fresh.choices.end(),
                     [](const InteractionChoice &choice) { return choice.kind == InteractionChoiceKind::submit; });
    if (multiSelect && intent == IntentKind::submit && submitRow != fresh.choices.end()) {
        // A submit row under the boxes is pressed like a box: once the cursor holds on it.
        Task<> sending = sendCheckboxToggle(self, plan, submitRow - fresh.choices.begin(), request);
        co_await sending;
    } else if (multiSelect && intent == IntentKind::submit) {
        Task<> sending = sendMultiSelectSubmit(self, plan, request);
        co_await sending;
    } else if (multiSelect && (intent == IntentKind::setChoice || intent == IntentKind::selectChoice)) {
        Task<> sending = sendCheckboxToggle(self, plan, request.intent.index(), request);
        co_await sending;
    } else if (picksOffScreenPublishedOption(fresh, request.intent)) {
        Task<> sending = sendPublishedChoice(self, plan, fresh, request);
        co_await sending;
    } else {
        Task<> sending = sendOperations(self, plan, request.paneID);
        co_await sending;
    }

    if (plan.operations.empty())
        co_return InteractionResponseResult{
            .validatedInteraction = fresh, .settledInteraction = fresh, .sentPlan = std::move(plan)};

    report(onPhase, InteractionResponsePhase::settling);
    Task<std::optional<PendingInteraction>> settling = settle(self, fresh, std::move(request));
    std::optional<PendingInteraction> settled = co_await settling;
    // The multi-select paths send the same keys in two requests, with reads between them.
    co_return InteractionResponseResult{.validatedInteraction = std::move(fresh),
                                        .settledInteraction = std::move(settled),
                                        .sentPlan = std::move(plan)};
}

Task<> InteractionResponder::sendOperations(InteractionResponder self, InteractionResponsePlan plan, std::string paneID)
{
    // herdr has no conditional send: a screen that changes after the last validating read and
    // before these requests arrive (about a millisecond) cannot be caught by the client.
    for (const auto &operation : plan.operations) {
        if (operation.kind() == InteractionResponseOperation::Kind::sendText) {
            JSONValue params = asJSONValue(PaneSendTextParams{.paneID = paneID, .text = operation.text()});
            Task<> sending = self.m_actions.send("pane.send_text", std::move(params));
            co_await sending;
        } else if (!operation.keys().empty()) {
            JSONValue params = keysParams(paneID, operation.keys());
            Task<> sending = self.m_actions.send("pane.send_keys", std::move(params));
            co_await sending;
        }
    }
}

Task<> InteractionResponder::sendCheckboxToggle(InteractionResponder self, InteractionResponsePlan plan,
                                                std::int64_t targetIndex, InteractionResponseRequest request)
{
    // The agent's own toggle key (a row's number) acts where it is: no cursor to wait for.
    const std::optional<std::vector<std::string>> keys = plan.flattenedKeys();
    if (keys && !keys->empty() && keys->back() != "enter") {
        Task<> sending = sendOperations(self, plan, request.paneID);
        co_await sending;
        co_return;
    }
    std::vector<std::string> navigation = navigationKeys(plan, request);
    if (navigation.empty()) {
        JSONValue params = keysParams(request.paneID, {"enter"});
        Task<> toggling = self.m_actions.send("pane.send_keys", std::move(params));
        co_await toggling;
        co_return;
    }
    JSONValue moveParams = keysParams(request.paneID, std::move(navigation));
    Task<> moving = self.m_actions.send("pane.send_keys", std::move(moveParams));
    co_await moving;

    // Enter toggles whatever row the cursor is on, so it waits until the cursor is seen on the
    // target in two reads in a row.
    int steady = 0;
    for (int attempt = 0; attempt < self.m_settleAttempts; ++attempt) {
        Task<std::optional<PendingInteraction>> reading = readAfterPause(self, request);
        std::optional<PendingInteraction> read = co_await reading;
        if (!read) {
            steady = 0;
            continue;
        }
        if (read->fingerprint() != request.expectedFingerprint)
            throw InteractionResponderError::staleInteraction(request.expectedFingerprint, std::move(*read));
        if (read->presentation.selectedChoiceIndex != targetIndex) {
            steady = 0;
            continue;
        }
        if (steady == 1) {
            JSONValue params = keysParams(request.paneID, {"enter"});
            Task<> toggling = self.m_actions.send("pane.send_keys", std::move(params));
            co_await toggling;
            co_return;
        }
        steady = 1;
    }
    throw InteractionResponderError::choiceCursorDidNotSettle(targetIndex);
}

Task<> InteractionResponder::sendPublishedChoice(InteractionResponder self, InteractionResponsePlan plan,
                                                 PendingInteraction fresh, InteractionResponseRequest request)
{
    std::vector<std::string> navigation = navigationKeys(plan, request);
    const std::int64_t target = request.intent.index();
    const std::string wanted = fresh.choices.at(static_cast<std::size_t>(target)).label;
    if (!navigation.empty()) {
        JSONValue moveParams = keysParams(request.paneID, std::move(navigation));
        Task<> moving = self.m_actions.send("pane.send_keys", std::move(moveParams));
        co_await moving;
    }

    // The agent scrolls its window so that the cursor's row is drawn: Enter goes only once two
    // reads in a row of the same question show the cursor at the target's place, and only when
    // that row reads as the option picked.
    std::optional<CursorRow> previous;
    std::optional<PendingInteraction> last;
    for (int attempt = 0; attempt < self.m_settleAttempts; ++attempt) {
        Task<std::optional<PendingInteraction>> reading = readAfterPause(self, request);
        std::optional<PendingInteraction> read = co_await reading;
        if (read)
            last = read;
        std::optional<CursorRow> seen =
            read && read->kind == fresh.kind && isSameQuestion(*read, fresh) ? cursorRow(*read) : std::nullopt;
        if (!seen || seen != previous || seen->place != target) {
            previous = std::move(seen);
            continue;
        }
        if (PendingInteraction::normalize(seen->label) != PendingInteraction::normalize(wanted))
            throw InteractionResponderError::choiceCursorOnAnotherOption(target, wanted, seen->label, std::move(*read));
        JSONValue params = keysParams(request.paneID, {"enter"});
        Task<> choosing = self.m_actions.send("pane.send_keys", std::move(params));
        co_await choosing;
        co_return;
    }
    // The question stands but no cursor is drawn (nor read): the agent draws the option's row below its pane.
    if (last && isSameQuestion(*last, fresh) && !cursorRow(*last))
        throw InteractionResponderError::choiceCursorOffScreen(target, wanted, std::move(last));
    throw InteractionResponderError::choiceCursorDidNotSettle(target, std::move(last));
}

Task<> InteractionResponder::sendMultiSelectSubmit(InteractionResponder self, InteractionResponsePlan plan,
                                                   InteractionResponseRequest request)
{
    std::vector<std::string> navigation = navigationKeys(plan, request);
    if (navigation.empty())
        throw InteractionResponderError::submitConfirmationDidNotSettle();
    JSONValue moveParams = keysParams(request.paneID, std::move(navigation));
    Task<> moving = self.m_actions.send("pane.send_keys", std::move(moveParams));
    co_await moving;

    // The confirmation is pressed only once the same confirmation screen was read twice in a row.
    std::optional<InteractionFingerprint> candidate;
    for (int attempt = 0; attempt < self.m_settleAttempts; ++attempt) {
        Task<std::optional<PendingInteraction>> reading = readAfterPause(self, request);
        std::optional<PendingInteraction> read = co_await reading;
        if (!read || !isSubmitConfirmation(*read, request)) {
            candidate.reset();
            continue;
        }
        InteractionFingerprint fingerprint = read->fingerprint();
        if (candidate == fingerprint) {
            const InteractionResponseIntent submit = InteractionResponseIntent::submit();
            InteractionResponsePlan confirmation = self.m_planner.plan(submit, *read);
            Task<> confirming = sendOperations(self, std::move(confirmation), request.paneID);
            co_await confirming;
            co_return;
        }
        candidate = std::move(fingerprint);
    }
    throw InteractionResponderError::submitConfirmationDidNotSettle();
}

Task<std::optional<PendingInteraction>>
InteractionResponder::settle(InteractionResponder self, PendingInteraction before, InteractionResponseRequest request)
{
    if (self.m_settleAttempts < 1)
        co_return before;
    std::optional<PendingInteraction> previous;
    int steady = 0;
    PendingInteraction latest = before;
    for (int attempt = 0; attempt < self.m_settleAttempts; ++attempt) {
        Task<std::optional<PendingInteraction>> reading = readAfterPause(self, request);
        std::optional<PendingInteraction> read = co_await reading;
        if (!read)
            co_return std::nullopt;
        if (previous && *read == *previous) {
            ++steady;
        } else {
            previous = *read;
            steady = 1;
        }
        if (steady >= 2 && *read != before)
            co_return read;
        latest = std::move(*read);
    }
    co_return latest;
}

Task<std::optional<PendingInteraction>> InteractionResponder::readAfterPause(InteractionResponder self,
                                                                             InteractionResponseRequest request)
{
    Task<bool> pausing = self.m_sleeper->sleep(self.m_settleDelay, std::stop_token{});
    co_await pausing;
    std::optional<PendingInteraction> read;
    try {
        Task<PendingInteraction> reading =
            self.m_provider->interaction(request.paneID, request.agentID, request.paneRevision);
        PendingInteraction got = co_await reading;
        read = std::move(got);
    } catch (...) {
        // A failed read is an answer of its own to the waiting loops; they decide what it means.
        read.reset();
    }
    co_return read;
}

} // namespace velquin
