// Global hot-key presses: the plan decides, the model's own operations act.
#include "VelquinApp/Alerts/HotKeyPlan.h"
#include "VelquinApp/ViewModel/VadozViewModel.h"

namespace velquin {

void VadozViewModel::performHotKey(AgentHotKey::Action action)
{
    const HotKeyEffect effect = planHotKey(hotKeyContextOf(*this), action);
    // A key that acts is the person's next step: the notice of an earlier changed prompt is done.
    if (effect.kind != HotKeyEffect::Kind::ignore)
        setChangedUnderYou({});
    // A prompt still settling on the card takes no hot key, as none of its controls takes a press;
    // the card says so.
    if (actsOnPrompt(effect)) {
        if (const std::optional<DrawnPrompt> drawn = hotKeyPrompt();
            drawn && judgePress(*drawn) == PressVerdict::settling) {
            refuseUnsettledPress(*drawn);
            return;
        }
    }
    carryOutHotKey(*this, effect);
}

} // namespace velquin
