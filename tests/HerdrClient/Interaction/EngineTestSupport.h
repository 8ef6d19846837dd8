#pragma once

// Shared fixtures of the interaction engine tests: prompts built to shape, a screen adapter that
// turns scripted screen names into those prompts, a driver that runs a task in virtual time, and
// a transcript of requests and phases in the order they happened.

#include "HerdrClient/Interaction/InteractionResponsePhase.h"
#include "HerdrClient/Prompts/PendingInteraction.h"
#include "HerdrClient/Prompts/ScreenAdapter.h"
#include "HerdrClient/Prompts/ScreenAdapterRegistry.h"
#include "HerdrClient/Protocol/JSONValue.h"
#include "HerdrClient/Support/Async/Task.h"
#include "support/FakeSleeper.h"
#include "support/ScriptedRequestSender.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velquin::enginetest {

inline InteractionChoice option(std::string label)
{
    return {.kind = InteractionChoiceKind::option,
            .label = std::move(label),
            .description = {},
            .shortcutKeys = {},
            .draft = {}};
}

inline InteractionChoice choiceOf(InteractionChoiceKind kind, std::string label, std::vector<std::string> shortcut = {},
                                  std::optional<std::string> draft = {})
{
    return {.kind = kind,
            .label = std::move(label),
            .description = {},
            .shortcutKeys = std::move(shortcut),
            .draft = std::move(draft)};
}

// Options numbered from 1 on screen, each picked by its number.
inline std::vector<InteractionChoice> options(int count)
{
    std::vector<InteractionChoice> choices;
    for (int i = 0; i < count; ++i)
        choices.push_back(
            choiceOf(InteractionChoiceKind::option, "Option " + std::to_string(i + 1), {std::to_string(i + 1)}));
    return choices;
}

// Options with no key of their own.
inline std::vector<InteractionChoice> unkeyedOptions(int count)
{
    std::vector<InteractionChoice> choices;
    for (int i = 0; i < count; ++i)
        choices.push_back(option("Option " + std::to_string(i + 1)));
    return choices;
}

inline InteractionStep step(std::string label, bool isSubmit = false)
{
    return {.label = std::move(label), .isAnswered = false, .isSubmit = isSubmit};
}

// A prompt described by the fields the planner and the responder look at.
struct PromptShape {
    InteractionKind kind = InteractionKind::question;
    InteractionMechanism mechanism = InteractionMechanism::numberedShortcut;
    std::set<InteractionCapability> capabilities = {InteractionCapability::selectOne};
    std::vector<InteractionChoice> choices = options(3);
    std::vector<InteractionStep> steps = {};
    std::optional<std::int64_t> cursor = {};
    std::vector<std::int64_t> checked = {};
    std::optional<std::int64_t> activeStep = {};
    std::optional<std::string> preview = {};
    std::string title = "Which one?";
    std::string paneID = "%1";
    std::optional<std::string> agentID = "claude";
};

inline PendingInteraction makePrompt(const PromptShape &shape)
{
    return PendingInteraction{
        .paneID = shape.paneID,
        .interactionID = {},
        .kind = shape.kind,
        .title = shape.title,
        .header = {},
        .body = {},
        .progress = {},
        .choices = shape.choices,
        .steps = shape.steps,
        .presentation =
            InteractionPresentation(shape.cursor, shape.checked, shape.activeStep, shape.mechanism, shape.preview),
        .capabilities = shape.capabilities,
        .evidence = {.source = InteractionSourceKind::screen,
                     .providerID = "table-screen",
                     .agentID = shape.agentID,
                     .paneRevision = {},
                     .confidence = InteractionConfidence::exact,
                     .capturedText = {}},
        .contentEvidence = {},
        .userPromptContext = {},
        .safetyState = InteractionSafetyState::fresh,
    };
}

// Parses a detection text by looking it up as a screen name; unknown names read as no prompt.
class TableScreenAdapter final : public ScreenAdapter {
public:
    explicit TableScreenAdapter(std::map<std::string, PendingInteraction> screens,
                                std::shared_ptr<std::vector<ScreenAdapterInput>> inputs = nullptr)
        : m_screens(std::move(screens)), m_inputs(std::move(inputs))
    {
    }

    const std::string &adapterID() const override { return m_id; }
    const std::set<std::string> &agentIDs() const override { return m_agents; }
    PendingInteraction parse(const ScreenAdapterInput &input) const override
    {
        if (m_inputs)
            m_inputs->push_back(input);
        if (auto found = m_screens.find(input.detectionText); found != m_screens.end())
            return found->second;
        PromptShape nothing{.kind = InteractionKind::unknown,
                            .mechanism = InteractionMechanism::manual,
                            .capabilities = {},
                            .choices = {},
                            .title = input.detectionText,
                            .paneID = input.paneID,
                            .agentID = input.agentID};
        return makePrompt(nothing);
    }

private:
    std::map<std::string, PendingInteraction> m_screens;
    std::shared_ptr<std::vector<ScreenAdapterInput>> m_inputs;
    std::string m_id = "table-screen";
    std::set<std::string> m_agents;
};

inline ScreenAdapterRegistry tableRegistry(std::map<std::string, PendingInteraction> screens,
                                           std::shared_ptr<std::vector<ScreenAdapterInput>> inputs = nullptr)
{
    return ScreenAdapterRegistry({}, std::make_shared<TableScreenAdapter>(std::move(screens), std::move(inputs)));
}

// Serves pane.read from a list of screen names: each detection read takes the next name (the last
// one repeats); the name "FAIL" fails that read. Visible reads answer an empty styled screen.
inline void scriptScreens(test::ScriptedRequestSender &sender, std::vector<std::string> names)
{
    auto queue = std::make_shared<std::deque<std::string>>(names.begin(), names.end());
    sender.setHandler("pane.read", [queue](const JSONValue &params) -> JSONValue {
        const JSONValue *source = params.member("source");
        if (source && source->stringValue() && *source->stringValue() == "visible")
            return JSONValue::object({{"read", JSONValue::object({{"text", ""}})}});
        std::string name = queue->empty() ? std::string("FAIL") : queue->front();
        if (queue->size() > 1)
            queue->pop_front();
        if (name == "FAIL")
            throw std::runtime_error("scripted read failure");
        return JSONValue::object({{"read", JSONValue::object({{"text", name}})}});
    });
}

template <typename T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
};

// Runs the task, moving virtual time one wake-up at a time whenever a pause is pending, and
// spinning the event loop for work on other threads. Gives up after 20 s of real time.
template <typename T>
std::shared_ptr<Outcome<T>> drive(Task<T> task, test::FakeSleeper &sleeper)
{
    auto outcome = std::make_shared<Outcome<T>>();
    auto wrapper = [](Task<T> inner, std::shared_ptr<Outcome<T>> out) -> Task<> {
        try {
            T value = co_await inner;
            out->value.emplace(std::move(value));
        } catch (...) {
            out->error = std::current_exception();
        }
        out->done = true;
    };
    auto running = wrapper(std::move(task), outcome);
    QElapsedTimer elapsed;
    elapsed.start();
    while (!outcome->done && !elapsed.hasExpired(20'000)) {
        if (sleeper.pendingCount() > 0) {
            sleeper.advanceToNextWake();
            continue;
        }
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return outcome;
}

// The error an outcome failed with, rethrown as E; fails the test when it is another error.
template <typename E, typename T>
std::optional<E> errorAs(const Outcome<T> &outcome)
{
    if (!outcome.error)
        return std::nullopt;
    try {
        std::rethrow_exception(outcome.error);
    } catch (const E &error) {
        return error;
    } catch (...) {
        return std::nullopt;
    }
}

// Phase reports, each with the number of requests sent before it.
struct PhaseLog {
    struct Mark {
        std::size_t afterRequests;
        InteractionResponsePhase phase;
    };
    std::vector<Mark> marks;
};

// Requests and phases in order: "[sending]", "read" (detection), "visible", "keys down down",
// "text hello", or "<method>" for anything else.
template <typename Request>
std::vector<std::string> transcript(const std::vector<Request> &requests, const PhaseLog &phases = {})
{
    std::vector<std::string> lines;
    std::size_t mark = 0;
    auto flushPhases = [&](std::size_t upTo) {
        while (mark < phases.marks.size() && phases.marks[mark].afterRequests <= upTo)
            lines.push_back("[" + std::string(rawValue(phases.marks[mark++].phase)) + "]");
    };
    for (std::size_t i = 0; i < requests.size(); ++i) {
        flushPhases(i);
        const auto &request = requests[i];
        const JSONValue &params = request.params;
        if (request.method == "pane.read") {
            const JSONValue *source = params.member("source");
            const bool visible = source && source->stringValue() && *source->stringValue() == "visible";
            lines.push_back(visible ? "visible" : "read");
        } else if (request.method == "pane.send_keys") {
            std::string line = "keys";
            if (const JSONValue *keys = params.member("keys"); keys && keys->arrayValue()) {
                for (const auto &key : *keys->arrayValue())
                    line += " " + (key.stringValue() ? *key.stringValue() : std::string("?"));
            }
            lines.push_back(line);
        } else if (request.method == "pane.send_text") {
            const JSONValue *text = params.member("text");
            lines.push_back("text " + (text && text->stringValue() ? *text->stringValue() : std::string("?")));
        } else {
            lines.push_back(request.method);
        }
    }
    flushPhases(requests.size());
    return lines;
}

// One screen read: the styled visible read and the detection read after it.
inline std::vector<std::string> read(int count = 1)
{
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        lines.push_back("visible");
        lines.push_back("read");
    }
    return lines;
}

inline std::vector<std::string> lines(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

} // namespace velquin::enginetest
