#include "VelquinApp/AskDetail/ChoiceRowView.h"

#include "VelquinApp/AskDetail/AskDetailStyle.h"
#include "VelquinApp/AskDetail/InteractionChoiceButton.h"
#include "VelquinApp/AskDetail/TextEntryRow.h"
#include "VelquinApp/ViewModel/VadozCommands.h"
#include "VelquinApp/WidgetKit/PlainTextLabel.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace velquin {

using AskDetailStyle::qt;

ChoiceRowView::ChoiceRowView(VadozModel &model, CardCommands &commands, DrawnPrompt drawn, ChoiceRowState state,
                             PaneInteractionPhase phase, std::function<void(std::int64_t, bool)> hover, QWidget *parent)
    : QWidget(parent), m_model(model), m_commands(commands), m_drawn(std::move(drawn)), m_state(std::move(state)),
      m_hover(std::move(hover))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    QWidget *content = buildContent();
    content->installEventFilter(this);
    switch (m_state.kind) {
    case ChoiceRowState::Kind::button: {
        // Holds what it answers by value: a press under way may end after this row was built anew.
        auto *button = new InteractionChoiceButton(
            qt(*m_state.identifier), content, [&commands = m_commands, intent = m_state.clickIntent, drawn = m_drawn] {
                if (intent)
                    commands.respondToSelectedInteraction(*intent, drawn);
            });
        button->setEnabled(!m_state.isDisabled);
        button->setToolTip(PlainTextLabel::toolTip(qt(m_state.toolTip.value_or(""))));
        button->setAccessibleName(qt(m_state.accessibleLabel));
        layout->addWidget(button);
        break;
    }
    case ChoiceRowState::Kind::staticRow:
        content->setAccessibleName(qt(m_state.accessibleLabel));
        layout->addWidget(content);
        break;
    case ChoiceRowState::Kind::textEntry: {
        content->setAccessibleName(qt(m_state.accessibleLabel));
        layout->addWidget(content);
        const std::int64_t index = m_state.index;
        m_entry = new TextEntryRow(
            m_model, m_commands, m_drawn, phase,
            [index](std::string text) { return InteractionResponseIntent::submitChoiceText(index, std::move(text)); },
            this);
        layout->addWidget(m_entry);
        break;
    }
    }
    setHoveredChoiceIndex(std::nullopt);
}

QWidget *ChoiceRowView::buildContent()
{
    m_panel = new RoundedPanel(8);
    m_panel->setOutline(m_state.outlined ? VadozPalette::withOpacity(VadozPalette::done(), 0.6) : Qt::transparent);
    auto *column = new QVBoxLayout(m_panel);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(0);

    auto *main = new QHBoxLayout;
    // Each part stands at the top on its own: a layout aligned to the top would take the height for
    // its widest width and cut a long label's last rows.
    main->setSpacing(7);
    QLabel *number = AskDetailStyle::label(qt(m_state.number), AskDetailStyle::font(11, QFont::DemiBold),
                                           m_state.isSelected ? VadozPalette::done() : VadozPalette::secondaryText(),
                                           false, m_panel);
    main->addWidget(number, 0, Qt::AlignTop);
    if (m_state.checkBox) {
        const bool ticked = *m_state.checkBox;
        QLabel *box = AskDetailStyle::label(
            qt(ticked ? AskDetailSymbol::checkedSquare : AskDetailSymbol::square), AskDetailStyle::font(12),
            ticked ? VadozPalette::done() : VadozPalette::disabledText(), false, m_panel);
        box->setObjectName(QStringLiteral("choice-check-box"));
        main->addWidget(box, 0, Qt::AlignTop);
    }
    auto *text = new QVBoxLayout;
    text->setSpacing(2);
    // A row that takes no press now says so by its label, as the question flow's rows do.
    m_label = AskDetailStyle::label(
        qt(m_state.label), AskDetailStyle::font(11, m_state.isSelected ? QFont::DemiBold : QFont::Normal),
        m_state.isDimmed ? VadozPalette::disabledText() : VadozPalette::primaryText(), true, m_panel);
    text->addWidget(m_label);
    if (m_state.isRecommended) {
        // The agent's own "(Recommended)", said as the question flow says it.
        auto *badge =
            new CapsuleLabel(QStringLiteral("RECOMMENDED"), AskDetailStyle::font(8, QFont::Black),
                             QColor(0, 0, 0, static_cast<int>(255 * 0.85)), VadozPalette::done(), 6, 2, m_panel);
        badge->setObjectName(QStringLiteral("choice-recommended"));
        text->addWidget(badge, 0, Qt::AlignLeft);
    }
    if (m_state.description) {
        QLabel *description = AskDetailStyle::label(
            qt(*m_state.description), AskDetailStyle::font(9, QFont::Normal, m_state.descriptionMonospaced),
            VadozPalette::secondaryText(), true, m_panel);
        if (m_state.descriptionSelectable)
            AskDetailStyle::setSelectable(description);
        text->addWidget(description);
    }
    main->addLayout(text, 1);
    if (m_state.tagText) {
        QString tag = qt(*m_state.tagText);
        if (m_state.tagSymbol)
            tag = qt(*m_state.tagSymbol) + QLatin1Char(' ') + tag;
        auto *capsule = new CapsuleLabel(tag, AskDetailStyle::font(9, QFont::DemiBold), VadozPalette::tertiaryText(),
                                         VadozPalette::hover(), 5, 2, m_panel);
        capsule->setObjectName(QStringLiteral("choice-tag"));
        main->addWidget(capsule, 0, Qt::AlignTop);
    }
    column->addLayout(main);

    if (m_state.previewText) {
        column->addSpacing(7);
        auto *divider = new RoundedPanel(0, m_panel);
        divider->setFixedHeight(1);
        divider->setFill(VadozPalette::hairline());
        column->addWidget(divider);
        column->addSpacing(7);
        QLabel *preview = AskDetailStyle::label(qt(*m_state.previewText), AskDetailStyle::font(9, QFont::Normal, true),
                                                VadozPalette::secondaryText(), true, m_panel);
        preview->setObjectName(QStringLiteral("choice-preview"));
        column->addWidget(preview);
    }
    return m_panel;
}

void ChoiceRowView::setHoveredChoiceIndex(std::optional<std::int64_t> hovered)
{
    m_panel->setFill(AskDetailStyle::colour(choiceRowFill(m_state, hovered)));
}

void ChoiceRowView::setDimmed(bool dimmed)
{
    if (m_state.isDimmed == dimmed)
        return;
    m_state.isDimmed = dimmed;
    AskDetailStyle::setColour(m_label, dimmed ? VadozPalette::disabledText() : VadozPalette::primaryText());
}

void ChoiceRowView::refresh()
{
    if (m_entry)
        m_entry->refresh();
}

bool ChoiceRowView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_panel && m_hover) {
        if (event->type() == QEvent::Enter)
            m_hover(m_state.index, true);
        else if (event->type() == QEvent::Leave)
            m_hover(m_state.index, false);
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace velquin
