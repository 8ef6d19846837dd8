#include "VelquinApp/Alerts/HotKeyPlan.h"

namespace velquin {

namespace {

using Kind = AgentHotKey::Action::Kind;

bool isArrow(Kind kind)
{
    return kind == Kind::previousStep || kind == Kind::nextStep || kind == Kind::arrowUp || kind == Kind::arrowDown;
}

// The selected agent's card, else the single waiting agent's, else the overview.
HotKeyEffect openCard(const HotKeyContext &context, bool preferSelected)
{
    if (preferSelected && context.selected)
        return HotKeyEffect::make(HotKeyEffect::Kind::openSelected, context.selected);
    if (context.needsYou.size() == 1)
        return HotKeyEffect::make(HotKeyEffect::Kind::openWaiting, context.needsYou.front());
    return HotKeyEffect::make(HotKeyEffect::Kind::showOverview);
}

HotKeyEffect actOnSelection(const HotKeyContext &context, const AgentHotKey::Action &action)
{
    if (!context.selected)
        return {};
    HotKeyEffect effect;
    effect.agent = context.selected;
    switch (action.kind) {
    case Kind::pick:
        effect.kind = HotKeyEffect::Kind::answer;
        effect.index = action.index;
        break;
    case Kind::sendRecommended:
        // With nothing typed the recommended answer goes, or the card says why none can: falling to
        // the empty reply would send nothing and say nothing.
        effect.kind = context.replyTextEmpty && context.selectedStatus != RollupStatus::idle
                          ? HotKeyEffect::Kind::answerRecommended
                          : HotKeyEffect::Kind::reply;
        break;
    case Kind::previousStep:
        effect.kind = HotKeyEffect::Kind::navigateStep;
        effect.delta = -1;
        break;
    case Kind::nextStep:
        effect.kind = HotKeyEffect::Kind::navigateStep;
        effect.delta = 1;
        break;
    case Kind::arrowUp:
        effect.kind = HotKeyEffect::Kind::sendRawKey;
        effect.key = "up";
        break;
    case Kind::arrowDown:
        effect.kind = HotKeyEffect::Kind::sendRawKey;
        effect.key = "down";
        break;
    case Kind::approve: effect.kind = HotKeyEffect::Kind::approve; break;
    case Kind::deny: effect.kind = HotKeyEffect::Kind::deny; break;
    }
    return effect;
}

} // namespace

HotKeyEffect planHotKey(const HotKeyContext &context, const AgentHotKey::Action &action)
{
    if (context.capturingShortcut)
        return {};
    if (context.surface != HotKeyContext::Surface::focusedCard) {
        if (!isArrow(action.kind))
            return openCard(context, true);
        // Unseen, these keys may only steer a prompt that is really waiting.
        if (context.selectedStatus != RollupStatus::blocked)
            return {};
        return actOnSelection(context, action);
    }
    if (action.kind == Kind::sendRecommended && !context.selected)
        return openCard(context, false);
    return actOnSelection(context, action);
}

bool actsOnPrompt(const HotKeyEffect &effect)
{
    using Kind = HotKeyEffect::Kind;
    switch (effect.kind) {
    case Kind::ignore:
    case Kind::openSelected:
    case Kind::openWaiting:
    case Kind::showOverview: return false;
    case Kind::answer:
    case Kind::answerRecommended:
    case Kind::reply:
    case Kind::navigateStep:
    case Kind::sendRawKey:
    case Kind::approve:
    case Kind::deny: return true;
    }
    return false;
}

} // namespace velquin
