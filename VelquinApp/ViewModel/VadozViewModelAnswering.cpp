// Placeholders until the answering side lands; navigateStep and the round upkeep call these.
#include "VelquinApp/ViewModel/VadozViewModel.h"

namespace velquin {

void VadozViewModel::respondToSelectedInteraction(InteractionResponseIntent intent) { (void)intent; }

std::optional<EscalationCardModel> VadozViewModel::selectedEscalation() const { return std::nullopt; }

std::string VadozViewModel::cardSubtitle(const InteractionAttentionDisplayModel &item) const { return item.tabTitle; }

} // namespace velquin
