#include "VelquinApp/ViewModel/VadozViewModel.h"

namespace velquin {

void VadozViewModel::toggle() {}
void VadozViewModel::showOverview() {}
void VadozViewModel::selectPane(AgentRef) {}
void VadozViewModel::selectAdjacentPane(int) {}
void VadozViewModel::navigateStep(int) {}
std::optional<AgentRef> VadozViewModel::selected() const { return std::nullopt; }
SessionRuntime *VadozViewModel::selectedRuntime() const { return nullptr; }
std::optional<RollupStatus> VadozViewModel::selectedStatus() const { return std::nullopt; }
std::optional<PaneInteractionState> VadozViewModel::selectedInteractionState() const { return std::nullopt; }
std::optional<PaneActivityState> VadozViewModel::selectedActivityState() const { return std::nullopt; }
FocusedPaneSurfaceKind VadozViewModel::selectedFocusedSurfaceKind() const { return FocusedPaneSurfaceKind::unknown; }
std::optional<std::string> VadozViewModel::selectedFocusedSizingIdentity() const { return std::nullopt; }
SessionRuntime *VadozViewModel::runtime(const std::string &) const { return nullptr; }
void VadozViewModel::overviewSteps() {}
void VadozViewModel::clearAllSelections() {}
Task<bool> VadozViewModel::select(AgentRef) { co_return false; }
Task<> VadozViewModel::selectAndFocus(AgentRef) { co_return; }
Task<> VadozViewModel::autoFocus(AgentRef) { co_return; }

} // namespace velquin
