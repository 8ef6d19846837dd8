#pragma once

#include "VelquinApp/AskDetail/AskDetailStyle.h"
#include "VelquinApp/AskDetail/EvidenceCardState.h"

namespace velquin {

class ClipboardWriting;

// The command an approval would run: a header with the environment and a copy button, the
// command as selectable monospaced text, and the agent's reason.
class CommandCardView : public RoundedPanel {
    Q_OBJECT

public:
    CommandCardView(const CommandCardState &state, ClipboardWriting &clipboard, QWidget *parent = nullptr);
};

} // namespace velquin
