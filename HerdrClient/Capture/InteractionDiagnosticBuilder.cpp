/*
 * Turns one parsed prompt into two reports, a JSON value and plain text, covering what was
 * recognised and how each possible answer would fare. Both reports take their answers from
 * proposals(), which asks the planner for a plan per intent and keeps a thrown error as a refusal
 * code, so one refused answer does not end the list. Answers that need typed text are listed
 * without asking the planner. Choice and step indexes are zero-based throughout; only the text
 * report adds one when it prints them.
 */
#include "HerdrClient/Capture/InteractionDiagnosticBuilder.h"

#include "HerdrClient/Interaction/InteractionDisplayModel.h"
#include "HerdrClient/Interaction/InteractionPlanningError.h"
#include "HerdrClient/Support/Text/Lines.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace velquin {

namespace {

// Stands as the provider of every prompt that was not read natively; the ID found in the evidence
// is then reported as the adapter.
constexpr const char *screenProviderID = "screen-interaction-provider";
constexpr const char *none = "\u2014"; // em dash

using Intent = InteractionResponseIntent;

// An absent value becomes an explicit null, so its key stays in the report whatever the prompt
// holds.
template <typename T>
JSONValue orNull(const std::optional<T> &value)
{
    if (!value)
        return nullptr;
    return JSONValue(*value);
}

bool isNative(const PendingInteraction &interaction)
{
    return interaction.evidence.source == InteractionSourceKind::native;
}

std::string providerID(const PendingInteraction &interaction)
{
    return isNative(interaction) ? interaction.evidence.providerID : std::string(screenProviderID);
}

bool contains(const std::vector<std::int64_t> &indexes, std::int64_t index)
{
    return std::find(indexes.begin(), indexes.end(), index) != indexes.end();
}

JSONValue::Array stringArray(const std::vector<std::string> &texts)
{
    return JSONValue::Array(texts.begin(), texts.end());
}

// Plan and refusal both stay empty here, so requiresText is what tells this proposal apart from a
// refused one.
InteractionResponseProposal requiringText(std::string intent, std::optional<std::int64_t> choiceIndex)
{
    return {.intent = std::move(intent),
            .choiceIndex = choiceIndex,
            .stepIndex = {},
            .requiresText = true,
            .plan = {},
            .refusal = {}};
}

// The switch has no default, so a compiler can warn when a new kind is left out; the return after
// it covers a value outside the listed kinds.
std::string code(InteractionPlanningError::Kind kind)
{
    using Kind = InteractionPlanningError::Kind;
    switch (kind) {
    case Kind::unsupportedIntent: return "unsupported_intent";
    case Kind::invalidChoice: return "invalid_choice";
    case Kind::missingCursor: return "missing_cursor";
    case Kind::ambiguousMechanism: return "ambiguous_mechanism";
    case Kind::emptyText: return "empty_text";
    case Kind::terminalDraft: return "terminal_draft";
    case Kind::controlCharacters: return "control_characters";
    }
    return "unsupported_intent";
}

} // namespace

// Asks the planner for one intent and always returns a proposal: either the plan is set or the
// refusal is. The choice and step indexes are left empty, so the caller fills them in where they
// apply.
InteractionResponseProposal InteractionDiagnosticBuilder::planned(std::string intent,
                                                                  const InteractionResponseIntent &responseIntent,
                                                                  const PendingInteraction &interaction) const
{
    InteractionResponseProposal proposal{.intent = std::move(intent),
                                         .choiceIndex = {},
                                         .stepIndex = {},
                                         .requiresText = false,
                                         .plan = {},
                                         .refusal = {}};
    try {
        proposal.plan = m_planner.plan(responseIntent, interaction);
    } catch (...) {
        // If the planner throws, the assignment to the plan never happens and the plan stays
        // empty. Catching everything matters because an escaping exception would lose the whole
        // report, not just this answer.
        proposal.refusal = errorCode(std::current_exception());
    }
    return proposal;
}

std::vector<InteractionResponseProposal>
InteractionDiagnosticBuilder::proposals(const PendingInteraction &interaction) const
{
    const auto &capabilities = interaction.capabilities;
    const auto &presentation = interaction.presentation;
    std::vector<InteractionResponseProposal> list;

    for (std::size_t position = 0; position < interaction.choices.size(); ++position) {
        const auto index = static_cast<std::int64_t>(position);
        // Tested before the multiple-choice case, so a text choice in a prompt that allows several
        // selections is offered as text to submit, not as a box to tick.
        if (interaction.choices[position].kind == InteractionChoiceKind::textEntry) {
            list.push_back(requiringText("submit_choice_text", index));
        } else if (capabilities.contains(InteractionCapability::selectMany)) {
            // The proposal is for the opposite of the present state. With checked indexes 0 and 2,
            // choice 2 gives "uncheck_choice" with the intent to set it to false, and choice 1
            // gives "check_choice" with the intent to set it to true.
            const bool checked = contains(presentation.checkedChoiceIndexes, index);
            list.push_back(
                planned(checked ? "uncheck_choice" : "check_choice", Intent::setChoice(index, !checked), interaction));
            // Set after planning, so a refused proposal names its choice too.
            list.back().choiceIndex = index;
        } else {
            // Outside multiple selection, previewing and selecting are separate intents, so each
            // choice yields two proposals and either can be refused on its own.
            list.push_back(planned("preview_choice", Intent::previewChoice(index), interaction));
            list.back().choiceIndex = index;
            list.push_back(planned("select_choice", Intent::selectChoice(index), interaction));
            list.back().choiceIndex = index;
        }
    }

    if (capabilities.contains(InteractionCapability::enterText)) {
        // When the prompt is already a text entry, the answer is the text itself, which is not
        // known here. Otherwise text entry must first be opened, and that can be planned without
        // any text.
        if (presentation.mechanism == InteractionMechanism::textEntry)
            list.push_back(requiringText("submit_text", std::nullopt));
        else
            list.push_back(planned("begin_text_entry", Intent::beginTextEntry(), interaction));
    }

    if (capabilities.contains(InteractionCapability::navigateSteps)) {
        list.push_back(planned("previous_step", Intent::navigatePrevious(), interaction));
        list.push_back(planned("next_step", Intent::navigateNext(), interaction));
        // Comes on top of the two relative moves: a prompt with three steps gives five proposals,
        // of which only the last three carry a step index.
        for (std::size_t position = 0; position < interaction.steps.size(); ++position) {
            const auto index = static_cast<std::int64_t>(position);
            list.push_back(planned("navigate_to_step", Intent::navigateToStep(index), interaction));
            list.back().stepIndex = index;
        }
    }

    // The display model decides this rather than a capability test here, so a change to its rule
    // also changes which prompts list a submit.
    if (InteractionDisplayModel(interaction).showsExplicitSubmit)
        list.push_back(planned("submit", Intent::submit(), interaction));

    // An approval lists both answers without looking at the deny capability. For other kinds that
    // capability means the prompt can be cancelled, so "deny" and "cancel" never appear together.
    if (interaction.kind == InteractionKind::approval) {
        list.push_back(planned("approve", Intent::approve(), interaction));
        list.push_back(planned("deny", Intent::deny(), interaction));
    } else if (capabilities.contains(InteractionCapability::deny)) {
        list.push_back(planned("cancel", Intent::cancel(), interaction));
    }
    return list;
}

JSONValue InteractionDiagnosticBuilder::jsonValue(const PendingInteraction &interaction) const
{
    const auto &evidence = interaction.evidence;
    const auto &presentation = interaction.presentation;
    const bool native = isNative(interaction);
    const char *sourceText = native ? "native" : "screen";

    // The whole value is null without progress; when progress is present but partly known, only
    // the unknown fields inside it are null.
    JSONValue progress = nullptr;
    if (interaction.progress) {
        progress = JSONValue::object({{"current", orNull(interaction.progress->current)},
                                      {"total", orNull(interaction.progress->total)},
                                      {"unanswered", orNull(interaction.progress->unanswered)}});
    }

    JSONValue::Array choices;
    for (std::size_t position = 0; position < interaction.choices.size(); ++position) {
        const auto &choice = interaction.choices[position];
        // This position is the number that the checked indexes, the selected index and each plan's
        // choice_index refer to, so the choices must stay in prompt order.
        choices.push_back(JSONValue::object({{"index", static_cast<std::int64_t>(position)},
                                             {"kind", rawValue(choice.kind)},
                                             {"label", choice.label},
                                             {"description", orNull(choice.description)},
                                             {"shortcut_keys", stringArray(choice.shortcutKeys)}}));
    }

    JSONValue::Array steps;
    for (std::size_t position = 0; position < interaction.steps.size(); ++position) {
        const auto &step = interaction.steps[position];
        steps.push_back(JSONValue::object({{"index", static_cast<std::int64_t>(position)},
                                           {"label", step.label},
                                           {"answered", step.isAnswered},
                                           {"submit", step.isSubmit}}));
    }

    JSONValue::Array checked(presentation.checkedChoiceIndexes.begin(), presentation.checkedChoiceIndexes.end());

    std::vector<std::string> capabilityTexts;
    for (const auto capability : interaction.capabilities)
        capabilityTexts.emplace_back(rawValue(capability));
    // Sorting by text makes the list independent of the order in which the capabilities are
    // iterated.
    std::sort(capabilityTexts.begin(), capabilityTexts.end());

    JSONValue::Array plans;
    for (const auto &proposal : proposals(interaction)) {
        plans.push_back(JSONValue::object({{"intent", proposal.intent},
                                           {"choice_index", orNull(proposal.choiceIndex)},
                                           {"step_index", orNull(proposal.stepIndex)},
                                           {"status", proposal.status()},
                                           {"requires_text", proposal.requiresText},
                                           {"plan", proposal.plan ? planJSON(*proposal.plan) : JSONValue(nullptr)},
                                           {"refusal", orNull(proposal.refusal)}}));
    }

    // The provider ID takes two routes. For a screen prompt whose evidence names "x", provider.id
    // is the fixed screen ID and adapter is "x"; for a native one, provider.id is "x" and adapter
    // is null. The evidence object holds "x" in both cases.
    return JSONValue::object({
        {"schema_version", 1},
        {"pane_id", interaction.paneID},
        {"agent_id", orNull(evidence.agentID)},
        {"provider", JSONValue::object({{"kind", sourceText}, {"id", providerID(interaction)}})},
        {"adapter", native ? JSONValue(nullptr) : JSONValue(evidence.providerID)},
        {"fingerprint", interaction.fingerprint().rawValue},
        {"kind", rawValue(interaction.kind)},
        {"title", orNull(interaction.title)},
        {"body", orNull(interaction.body)},
        {"progress", std::move(progress)},
        {"choices", std::move(choices)},
        {"steps", std::move(steps)},
        {"presentation", JSONValue::object({{"mechanism", rawValue(presentation.mechanism)},
                                            {"selected_choice_index", orNull(presentation.selectedChoiceIndex)},
                                            {"checked_choice_indexes", std::move(checked)},
                                            {"active_step_index", orNull(presentation.activeStepIndex)}})},
        {"capabilities", stringArray(capabilityTexts)},
        {"evidence", JSONValue::object({{"source", sourceText},
                                        {"provider_id", evidence.providerID},
                                        {"confidence", rawValue(evidence.confidence)},
                                        {"pane_revision", orNull(evidence.paneRevision)}})},
        {"proposed_response_plans", std::move(plans)},
    });
}

// Unlike the JSON report, it leaves out progress, steps and capabilities, and prints a dash for a
// missing agent, adapter or revision.
std::string InteractionDiagnosticBuilder::text(const PendingInteraction &interaction) const
{
    const auto &evidence = interaction.evidence;
    const auto &presentation = interaction.presentation;
    const bool native = isNative(interaction);

    std::vector<std::string> lines;
    lines.push_back("pane: " + interaction.paneID);
    lines.push_back("agent: " + evidence.agentID.value_or(none));
    lines.push_back("provider: " + providerID(interaction) + " (" + (native ? "native" : "screen") + ")");
    lines.push_back("adapter: " + (native ? std::string(none) : evidence.providerID));
    lines.push_back("fingerprint: " + interaction.fingerprint().rawValue);
    lines.push_back("kind: " + std::string(rawValue(interaction.kind)));
    lines.push_back("confidence: " + std::string(rawValue(evidence.confidence)));
    lines.push_back("revision: " +
                    (evidence.paneRevision ? std::to_string(*evidence.paneRevision) : std::string(none)));
    lines.push_back("mechanism: " + std::string(rawValue(presentation.mechanism)));
    // Title and body get no line at all when absent. Their text is copied as it stands, so a body
    // with line breaks spans several lines of the report.
    if (interaction.title)
        lines.push_back("title: " + *interaction.title);
    if (interaction.body)
        lines.push_back("body: " + *interaction.body);

    for (std::size_t position = 0; position < interaction.choices.size(); ++position) {
        const auto &choice = interaction.choices[position];
        const auto index = static_cast<std::int64_t>(position);
        std::vector<std::string> markers;
        // An empty selected index equals no position, so without a selection no choice gets this
        // marker.
        if (presentation.selectedChoiceIndex == index)
            markers.emplace_back("selected");
        if (contains(presentation.checkedChoiceIndexes, index))
            markers.emplace_back("checked");
        if (!choice.shortcutKeys.empty())
            markers.push_back("shortcut: " + text::joined(choice.shortcutKeys, "+"));
        // For example, the choice at position 1 labelled "No", selected and with the shortcut key
        // "n", reads: choice 2: No [selected, shortcut: n].
        std::string line = "choice " + std::to_string(index + 1) + ": " + choice.label;
        if (!markers.empty())
            line += " [" + text::joined(markers, ", ") + "]";
        lines.push_back(std::move(line));
    }

    lines.emplace_back("proposed responses:");
    for (const auto &proposal : proposals(interaction)) {
        std::string line = "  " + proposal.intent;
        // proposals() sets at most one of the two indexes, so a single suffix is enough. Both are
        // shown one-based, in step with the choice lines above.
        if (proposal.choiceIndex)
            line += " choice=" + std::to_string(*proposal.choiceIndex + 1);
        else if (proposal.stepIndex)
            line += " step=" + std::to_string(*proposal.stepIndex + 1);
        line += ": ";
        // What is left after a plan and a need for text is a refusal, as in "select_choice
        // choice=2: refused (invalid_choice)".
        if (proposal.plan) {
            line += describe(*proposal.plan);
        } else if (proposal.requiresText) {
            line += "requires_text";
        } else {
            line += "refused";
            if (proposal.refusal)
                line += " (" + *proposal.refusal + ")";
        }
        lines.push_back(std::move(line));
    }
    return text::joined(lines, "\n");
}

std::string InteractionDiagnosticBuilder::describe(const InteractionResponsePlan &plan)
{
    // Keeps an empty plan visible: joining no pieces would leave nothing after the colon, though
    // the planner did accept the answer.
    if (plan.operations.empty())
        return "no operations";
    std::vector<std::string> pieces;
    for (const auto &operation : plan.operations) {
        if (operation.kind() == InteractionResponseOperation::Kind::sendKeys)
            pieces.push_back("keys [" + text::joined(operation.keys(), ", ") + "]");
        else // JSON string quoting escapes the quote, the backslash and every control character
            pieces.push_back("text " + JSONValue(operation.text()).serialized());
    }
    return text::joined(pieces, " then ");
}

// Operations keep the plan's order, since the keys and text are meant to go out in that sequence.
// Text is stored as is and gets its escaping when the JSON is serialized.
JSONValue InteractionDiagnosticBuilder::planJSON(const InteractionResponsePlan &plan)
{
    JSONValue::Array operations;
    for (const auto &operation : plan.operations) {
        if (operation.kind() == InteractionResponseOperation::Kind::sendKeys)
            operations.push_back(
                JSONValue::object({{"operation", "send_keys"}, {"keys", stringArray(operation.keys())}}));
        else
            operations.push_back(JSONValue::object({{"operation", "send_text"}, {"text", operation.text()}}));
    }
    return JSONValue::object({{"operations", std::move(operations)}});
}

std::string InteractionDiagnosticBuilder::errorCode(const std::exception &error)
{
    // Tests the dynamic type, so a planning error caught as a plain std::exception still yields
    // its fixed code.
    if (const auto *planning = dynamic_cast<const InteractionPlanningError *>(&error))
        return code(planning->kind);
    return error.what();
}

std::string InteractionDiagnosticBuilder::errorCode(const std::exception_ptr &error)
{
    // Rethrowing a null exception_ptr is undefined behaviour, so it is answered before the try.
    if (!error)
        return "unknown error";
    try {
        // An exception_ptr cannot be inspected directly; rethrowing it is what recovers the type.
        // The catch is by reference, which keeps the derived type that the other overload tests
        // for.
        std::rethrow_exception(error);
    } catch (const std::exception &caught) {
        return errorCode(caught);
    } catch (...) {
        return "unknown error";
    }
}

} // namespace velquin
