#include "VelquinApp/WidgetKit/HardFloorActions.h"

#include "VelquinApp/ViewModel/VadozCommands.h"
#include "VelquinApp/ViewModel/VadozModel.h"
#include "VelquinApp/WidgetKit/ExpandedStyle.h"
#include "VelquinApp/WidgetKit/HardFloorTexts.h"
#include "VelquinApp/WidgetKit/PlainTextLabel.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velquin {

HardFloorActions::HardFloorActions(VadozModel &model, CardCommands &commands, QWidget *parent)
    : QWidget(parent), m_model(model), m_commands(commands)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(7);
    auto *fieldLine = new QHBoxLayout;
    fieldLine->setSpacing(6);
    m_field = makeConfirmationField(this);
    fieldLine->addWidget(m_field, 1);
    m_clear = new QPushButton(QStringLiteral("Clear"), this);
    m_clear->setObjectName(QStringLiteral("floor-clear"));
    styleBorderedButton(m_clear, VadozPalette::primaryText(), VadozPalette::disabledText());
    fieldLine->addWidget(m_clear);
    column->addLayout(fieldLine);

    m_actionLine = new QWidget(this);
    auto *actions = new QHBoxLayout(m_actionLine);
    actions->setContentsMargins(0, 0, 0, 0);
    m_deny = makeDenyButton(m_actionLine);
    actions->addWidget(m_deny);
    actions->addStretch(1);
    m_approve = new QPushButton(m_actionLine);
    m_approve->setObjectName(QStringLiteral("floor-approve"));
    styleBorderedButton(m_approve, VadozPalette::blocked(), VadozPalette::withOpacity(VadozPalette::blocked(), 0.45));
    actions->addWidget(m_approve);
    m_armedLine = styledLabel({}, expandedFont(9), VadozPalette::tertiaryText());
    m_armedLine->setObjectName(QStringLiteral("floor-armed-line"));
    actions->addWidget(m_armedLine);
    column->addWidget(m_actionLine);

    connect(m_field, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_commands.setSelectedFloorConfirmation(text.toStdString());
        refresh();
    });
    connect(m_clear, &QPushButton::clicked, this, [this] {
        m_commands.setSelectedFloorConfirmation({});
        refresh();
    });
    connect(m_deny, &QPushButton::clicked, this,
            [this] { m_commands.respondToSelectedInteraction(HardFloorTexts::denyIntent(m_isApproval), m_drawn); });
    connect(m_approve, &QPushButton::clicked, this,
            [this] { m_commands.respondToSelectedInteraction(InteractionResponseIntent::approve(), m_drawn); });
}

void HardFloorActions::set(const HardFloorVerdict &floor, bool isApproval, PaneInteractionPhase phase)
{
    m_floor = floor;
    m_isApproval = isApproval;
    m_phase = phase;
    m_drawn = m_model.state()->card.drawn;
    m_field->setPlaceholderText(qs(HardFloorTexts::placeholder(floor)));
    m_approve->setText(qs(std::string(approveTitle(floor.category))));
    refresh();
}

void HardFloorActions::refresh()
{
    const QString typed = qs(m_model.state()->card.floorConfirmation);
    if (m_field->text() != typed)
        m_field->setText(typed);
    m_clear->setVisible(!typed.isEmpty());
    const bool armed = m_model.state()->card.floorArmed;
    m_actionLine->setEnabled(HardFloorTexts::actionsEnabled(m_phase));
    m_approve->setVisible(m_isApproval);
    m_approve->setEnabled(HardFloorTexts::approveEnabled(armed, m_phase));
    m_armedLine->setVisible(!m_isApproval);
    PlainTextLabel::setText(m_armedLine, qs(HardFloorTexts::armedLine(armed)));
}

QLineEdit *HardFloorActions::makeConfirmationField(QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(QStringLiteral("floor-confirm-field"));
    styleField(field, expandedFont(11, QFont::Normal, FontDesign::monospaced));
    return field;
}

QPushButton *HardFloorActions::makeDenyButton(QWidget *parent)
{
    auto *deny = new QPushButton(QStringLiteral("Deny"), parent);
    deny->setObjectName(QStringLiteral("floor-deny"));
    styleBorderedButton(deny, VadozPalette::primaryText(), VadozPalette::disabledText());
    return deny;
}

} // namespace velquin
