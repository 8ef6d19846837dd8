// Global hot-key presses: the plan decides, the model's own operations act.
#include "VelquinApp/Alerts/HotKeyPlan.h"
#include "VelquinApp/ViewModel/VadozViewModel.h"

namespace velquin {

void VadozViewModel::performHotKey(AgentHotKey::Action action)
{
    carryOutHotKey(*this, planHotKey(hotKeyContextOf(*this), action));
}

} // namespace velquin
