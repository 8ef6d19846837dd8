#pragma once

#include "HerdrClient/Interaction/DrawnPrompt.h"
#include "VelquinApp/AskDetail/ChoiceRowState.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class QLabel;

namespace velquin {

class RoundedPanel;
class TextEntryRow;
class CardCommands;
class VadozModel;

// One answer row of the plain layout: a button that sends its intent, a static row, or a static
// row with the answer field under it. Hovering only tints the row.
class ChoiceRowView : public QWidget {
    Q_OBJECT

public:
    // `hover` reports the pointer entering (true) or leaving (false) the row.
    // `drawn` is the prompt the row belongs to, which its click answers.
    ChoiceRowView(VadozModel &model, CardCommands &commands, DrawnPrompt drawn, ChoiceRowState state,
                  PaneInteractionPhase phase, std::function<void(std::int64_t index, bool entered)> hover,
                  QWidget *parent = nullptr);

    const ChoiceRowState &state() const { return m_state; }
    void setHoveredChoiceIndex(std::optional<std::int64_t> hovered);
    // Draws the row as answerable now or not, where it stands.
    void setDimmed(bool dimmed);
    // Re-reads the draft of a text entry row.
    void refresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildContent();

    VadozModel &m_model;
    CardCommands &m_commands;
    DrawnPrompt m_drawn;
    ChoiceRowState m_state;
    std::function<void(std::int64_t, bool)> m_hover;
    RoundedPanel *m_panel = nullptr;
    QLabel *m_label = nullptr;
    TextEntryRow *m_entry = nullptr;
};

} // namespace velquin
