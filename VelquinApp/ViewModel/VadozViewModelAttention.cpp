#include "VelquinApp/ViewModel/VadozViewModel.h"

namespace velquin {

std::vector<AgentRef> VadozViewModel::needsYouRefs() const { return {}; }
std::vector<InteractionAttentionDisplayModel> VadozViewModel::attentionItems(TimePoint) const { return {}; }
VadozDisplaySnapshot VadozViewModel::displaySnapshot(TimePoint) const { return {}; }

} // namespace velquin
