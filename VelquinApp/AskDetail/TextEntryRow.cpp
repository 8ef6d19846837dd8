/*
 * Edits a reply draft that lives in the model: typing writes the draft through the commands, and
 * refresh() reads it back into the field. Return and Submit both end in submitText(), which sends
 * the draft together with the drawn prompt. Nothing here subscribes to model changes, so the owner
 * has to call refresh() after one.
 */
#include "VelquinApp/AskDetail/TextEntryRow.h"

#include "VelquinApp/AskDetail/AskDetailStyle.h"
#include "VelquinApp/AskDetail/ChoiceRowState.h"
#include "VelquinApp/ViewModel/VadozCommands.h"
#include "VelquinApp/ViewModel/VadozModel.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace velquin {

TextEntryRow::TextEntryRow(VadozModel &model, CardCommands &commands, DrawnPrompt drawn, PaneInteractionPhase phase,
                           Submit submit, QWidget *parent)
    : QWidget(parent), m_model(model), m_commands(commands), m_drawn(std::move(drawn)), m_phase(phase),
      m_submit(std::move(submit)), m_field(new QLineEdit(this)),
      m_button(new QPushButton(QStringLiteral("Submit"), this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_field->setObjectName(QStringLiteral("interaction-text-field"));
    m_field->setPlaceholderText(QStringLiteral("Type your answer\u2026"));
    m_field->setFont(AskDetailStyle::font(11));
    m_button->setObjectName(QStringLiteral("interaction-text-submit"));
    m_button->setFont(AskDetailStyle::font(11, QFont::DemiBold));
    AskDetailStyle::styleField(m_field);
    AskDetailStyle::styleProminentButton(m_button, VadozPalette::action());
    layout->addWidget(m_field, 1);
    layout->addWidget(m_button);
    // textEdited fires for the user's typing but not for setText(), so refresh() does not write
    // the draft back to the model.
    connect(m_field, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_commands.setReplyText(text.toStdString()); });
    connect(m_field, &QLineEdit::returnPressed, this, &TextEntryRow::submitText);
    connect(m_button, &QPushButton::clicked, this, &TextEntryRow::submitText);
    refresh();
}

void TextEntryRow::refresh()
{
    // Holding the state keeps `draft`, a reference into it, valid until the end of the refresh.
    const std::shared_ptr<const VadozDisplayState> shownState = m_model.state();
    const std::string &draft = shownState->card.replyText;
    const QString shown = QString::fromStdString(draft);
    if (m_field->text() != shown)
        m_field->setText(shown);
    const TextEntryState state = textEntryState(m_phase, draft, shownState->card.settling);
    m_field->setEnabled(state.fieldEnabled);
    m_button->setEnabled(state.submitEnabled);
}

void TextEntryRow::submitText()
{
    // Return does not go through the button, whose disabled state cannot hold it back, so the
    // phase is checked here.
    if (m_phase != PaneInteractionPhase::idle)
        return;
    // The draft is read from the model, not from the field; without submittable text nothing is
    // sent.
    const std::optional<std::string> text = submittableText(m_model.state()->card.replyText);
    if (!text)
        return;
    m_commands.respondToSelectedInteraction(m_submit(*text), m_drawn);
}

} // namespace velquin
