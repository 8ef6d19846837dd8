#pragma once

#include "HerdrClient/PaneActivity/PaneActivityState.h"

#include <QWidget>

#include <optional>

namespace velquin {

class CardCommands;

// What a working agent's terminal printed last, with the reading status, and after a failed read
// the error and "Retry", which asks the model to read again.
class WorkingOutputPreview : public QWidget {
    Q_OBJECT

public:
    WorkingOutputPreview(CardCommands &commands, std::optional<PaneActivityState> state, QWidget *parent = nullptr);

    void setState(std::optional<PaneActivityState> state);

private:
    void rebuild();

    CardCommands &m_commands;
    std::optional<PaneActivityState> m_state;
    QWidget *m_content = nullptr;
};

} // namespace velquin
