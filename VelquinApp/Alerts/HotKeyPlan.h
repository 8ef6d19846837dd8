#pragma once

#include "HerdrClient/Interaction/DrawnPrompt.h"
#include "HerdrClient/Interaction/InteractionResponseIntent.h"
#include "HerdrClient/Protocol/AgentRef.h"
#include "HerdrClient/State/RollupStatus.h"
#include "HerdrClient/Support/Text/Trimming.h"
#include "VelquinApp/Settings/AgentHotKey.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velquin {

// What a hot-key press sees of the vadoz view model.
struct HotKeyContext {
    enum class Surface { collapsed, overview, focusedCard };

    bool capturingShortcut = false;
    Surface surface = Surface::collapsed;
    std::optional<AgentRef> selected;
    std::vector<AgentRef> needsYou;
    // The reply field holds nothing once trimmed of white space and line breaks.
    bool replyTextEmpty = true;
    std::optional<RollupStatus> selectedStatus;
};

// The one thing a press does.
struct HotKeyEffect {
    enum class Kind {
        ignore,
        // selectPane with the selected agent: opens its card.
        openSelected,
        // Clears the gone card, then selectPane with the single waiting agent.
        openWaiting,
        showOverview,
        // answerSelected with `index`.
        answer,
        answerRecommended,
        // replySelected: the typed reply, or an idle agent's new task.
        reply,
        // navigateStep with `delta`.
        navigateStep,
        // sendRawKeysSelected with [`key`]: gated and sent after a fresh read.
        sendRawKey,
        approve,
        deny
    };

    Kind kind = Kind::ignore;
    std::optional<AgentRef> agent;
    std::int64_t index = 0;
    int delta = 0;
    std::string key;

    static HotKeyEffect make(Kind kind, std::optional<AgentRef> agent = std::nullopt)
    {
        HotKeyEffect effect;
        effect.kind = kind;
        effect.agent = std::move(agent);
        return effect;
    }

    friend bool operator==(const HotKeyEffect &, const HotKeyEffect &) = default;
};

// Decides what a press of `action` does. With the vadoz collapsed or on the overview, a press
// opens a card instead of acting, except the four arrow keys, which act on the selected agent
// while it is blocked.
HotKeyEffect planHotKey(const HotKeyContext &context, const AgentHotKey::Action &action);

// The press acts on the selected agent's prompt (not only on the vadoz's presentation).
bool actsOnPrompt(const HotKeyEffect &effect);

// The context of a model offering the vadoz view model's reads.
template <typename Model>
HotKeyContext hotKeyContextOf(const Model &model)
{
    HotKeyContext context;
    context.capturingShortcut = model.settings() != nullptr && model.settings()->isCapturingShortcut();
    const auto &presentation = model.presentation();
    context.surface = presentation.isFocused()    ? HotKeyContext::Surface::focusedCard
                      : presentation.isOverview() ? HotKeyContext::Surface::overview
                                                  : HotKeyContext::Surface::collapsed;
    context.selected = model.selected();
    context.needsYou = model.needsYouRefs();
    context.replyTextEmpty = text::trimmedFully(model.replyText()).empty();
    context.selectedStatus = model.selectedStatus();
    return context;
}

// Carries out a planned press through a model offering the vadoz view model's operations. A press
// that answers a prompt answers the one the card put on the screen (`hotKeyPrompt`); with none, it
// sends nothing. The arrow keys, which act on a blocked pane with the vadoz collapsed, move through
// the prompt the terminal shows, the selected agent's live one.
template <typename Model>
void carryOutHotKey(Model &model, const HotKeyEffect &effect)
{
    using Kind = HotKeyEffect::Kind;
    const std::optional<DrawnPrompt> onCard = model.hotKeyPrompt();
    DrawnPrompt drawn = onCard.value_or(DrawnPrompt{});
    if (effect.kind == Kind::sendRawKey && !onCard && !model.presentation().isFocused())
        drawn = model.shownPrompt();
    switch (effect.kind) {
    case Kind::ignore: return;
    case Kind::openSelected: model.selectPane(*effect.agent); return;
    case Kind::openWaiting:
        model.setGoneCard(std::nullopt);
        model.selectPane(*effect.agent);
        return;
    case Kind::showOverview: model.showOverview(); return;
    case Kind::answer: model.answerSelected(effect.index, std::move(drawn)); return;
    case Kind::answerRecommended: model.answerRecommendedSelected(std::move(drawn)); return;
    case Kind::reply: model.replySelected(std::move(drawn)); return;
    case Kind::navigateStep: model.navigateStep(effect.delta, std::move(drawn)); return;
    case Kind::sendRawKey: model.sendRawKeysSelected(std::vector<std::string>{effect.key}, std::move(drawn)); return;
    case Kind::approve:
        model.respondToSelectedInteraction(InteractionResponseIntent::approve(), std::move(drawn));
        return;
    case Kind::deny: model.denySelected(std::move(drawn)); return;
    }
}

} // namespace velquin
