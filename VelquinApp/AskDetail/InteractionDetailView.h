#pragma once

#include "HerdrClient/Interaction/DrawnPrompt.h"
#include "VelquinApp/AskDetail/InteractionDetailState.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace velquin {

class ChoiceRowView;
class ClipboardWriting;
class PiChoiceRow;
class CardCommands;
class VadozModel;

// The live prompt of the selected blocked pane: the question-flow layout when the input carries a
// recommended order, else the plain layout (framed as a card for an approval). Every click is one
// call of the model's answer path; the view changes nothing itself.
class InteractionDetailView : public QWidget {
    Q_OBJECT

public:
    InteractionDetailView(VadozModel &model, CardCommands &commands, ClipboardWriting &clipboard,
                          InteractionDetailInput input, QWidget *parent = nullptr);

    // Draws a new prompt, phase or floor; the hovered row is forgotten when the prompt changes. A
    // re-read of the same prompt changes nothing drawn and keeps every control.
    void setInput(InteractionDetailInput input);
    const InteractionDetailInput &input() const { return m_input; }
    // The caller's confirmation panel of a high-risk ask; the view places it while the input
    // asks for it and hides it otherwise. Not owned beyond Qt's parenting.
    void setFloorConfirm(QWidget *panel);
    std::optional<std::int64_t> hoveredChoiceIndex() const { return m_hovered; }

public slots:
    // Re-reads what the view takes from the model on every change: the draft and the shortcut labels.
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void rebuild();
    // Draws the controls as the prompt's settling now has them, without building them again.
    void restyleSettling();
    ChoiceShortcutLookup shortcutLookup() const;
    void buildPlain(QVBoxLayout *layout);
    void buildQuestionFlow(QVBoxLayout *layout);
    void placeFloorConfirm(QVBoxLayout *layout);
    void hoverChanged(std::int64_t index, bool entered);
    std::vector<std::optional<std::string>> shortcutLabels() const;
    bool framed() const;
    // The question's heading chip beside its title, the same on both layouts. An agent's heading can
    // be a whole paragraph: one too long to stand beside the title goes on a line of its own, wrapped.
    void addTitleRow(QVBoxLayout *layout, const std::optional<std::string> &tag,
                     const std::optional<std::string> &title, int titleSize);
    // The prompt's text under its title (the rest of a long title, the body), the same on both layouts.
    QLabel *promptTextLabel(const std::string &text);
    // The sentence that tells what of the prompt is not shown.
    QWidget *cutNotice(const std::string &sentence);

    VadozModel &m_model;
    CardCommands &m_commands;
    DrawnPrompt m_drawn;
    ClipboardWriting &m_clipboard;
    InteractionDetailInput m_input;
    QPointer<QWidget> m_floorConfirm;
    QWidget *m_content = nullptr;
    std::vector<ChoiceRowView *> m_rows;
    // The question flow's rows in the order of its buttons.
    std::vector<PiChoiceRow *> m_flowRows;
    std::optional<std::int64_t> m_hovered;
    std::optional<std::int64_t> m_defaultChoice;
    std::vector<std::optional<std::string>> m_shortcuts;
};

} // namespace velquin
