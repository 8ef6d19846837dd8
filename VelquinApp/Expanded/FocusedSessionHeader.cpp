/*
 * Builds the top row of the focused card and fills it from one display item plus the model's card
 * state. set() is the single entry for new content: it stores the item, rewrites the labels and
 * then refreshes the mode control. The stored item lets a resize shorten the titles again for the
 * new width and tells Jump where to go. Nothing here listens to the model, so the owner has to
 * call set() again after a change.
 */
#include "VelquinApp/Expanded/FocusedSessionHeader.h"

#include "VelquinApp/Expanded/SessionHeaderLayout.h"
#include "VelquinApp/ViewModel/VadozCommands.h"
#include "VelquinApp/ViewModel/VadozModel.h"
#include "VelquinApp/WidgetKit/ExpandedStyle.h"
#include "VelquinApp/WidgetKit/PlainTextLabel.h"
#include "VelquinApp/WidgetKit/StyledRunsLabel.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"
#include "VelquinApp/WidgetKit/VadozSymbol.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace velquin {

namespace {

// A filled circle as large as the widget. Assigning colour does not repaint it, so the code that
// sets it must call update() afterwards.
class StatusDot : public QWidget {
public:
    explicit StatusDot(QWidget *parent) : QWidget(parent) { setFixedSize(9, 9); }
    QColor colour;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(QRectF(rect()));
    }
};

} // namespace

AgentModeControl::AgentModeControl(VadozModel &model, CardCommands &commands, QWidget *parent)
    : QWidget(parent), m_model(model), m_commands(commands)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_button = new QPushButton(this);
    m_button->setObjectName(QStringLiteral("agent-mode"));
    m_button->setIcon(symbolIcon(VadozSymbol::cycle, VadozPalette::secondaryText(), 10));
    stylePlainButton(m_button, VadozPalette::secondaryText(), expandedFont(9, QFont::Medium));
    m_button->setToolTip(QStringLiteral("Cycle agent mode (Shift-Tab)"));
    m_button->setAccessibleName(QStringLiteral("Cycle agent mode"));
    m_button->setAccessibleDescription(QStringLiteral("Sends Shift-Tab to the selected agent"));
    row->addWidget(m_button);
    connect(m_button, &QPushButton::clicked, this, [this] { m_commands.cycleSelectedAgentMode(); });
}

void AgentModeControl::refresh()
{
    // Needs both a selected agent and support for cycling. Whether cycling is possible right now
    // is a separate question, answered by the enabled state below, so the button can be visible
    // yet disabled.
    const bool shown = m_model.state()->card.selected.has_value() && m_model.state()->card.supportsModeCycling;
    setVisible(shown);
    // The button keeps its old text while hidden; it is rewritten here before the control can
    // matter again.
    if (!shown)
        return;
    const std::optional<AgentMode> mode = m_model.state()->card.agentMode;
    m_button->setText(qs(SessionHeaderLayout::modeLabel(mode)));
    m_button->setProperty("accessibleValue", qs(SessionHeaderLayout::modeAccessibilityValue(mode)));
    m_button->setEnabled(m_model.state()->card.canCycleAgentMode);
}

FocusedSessionHeader::FocusedSessionHeader(VadozModel &model, CardCommands &commands, QWidget *parent)
    : QWidget(parent), m_model(model), m_commands(commands)
{
    setObjectName(QStringLiteral("focused-session-header"));
    setFont(expandedFont(9, QFont::Medium));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(9);
    m_dot = new StatusDot(this);
    row->addWidget(m_dot, 0, Qt::AlignVCenter);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_title = styledLabel({}, expandedFont(13, QFont::DemiBold, FontDesign::rounded), VadozPalette::primaryText());
    m_title->setObjectName(QStringLiteral("focused-title"));
    m_subtitle = styledLabel({}, expandedFont(10, QFont::Medium), VadozPalette::secondaryText());
    m_subtitle->setObjectName(QStringLiteral("focused-subtitle"));
    // Ignored makes the layout disregard the text's own width, so a long title cannot widen the
    // card or push the other controls out, and shortening the text does not feed back into the
    // width it is measured against.
    for (QLabel *label : {m_title, m_subtitle})
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    m_lastWork = new StyledRunsLabel(this);
    m_lastWork->setObjectName(QStringLiteral("focused-last-work"));
    m_lastWork->setMaximumLines(2);
    m_lastWork->setContentsMargins(0, 3, 0, 0);
    titles->addWidget(m_lastWork);
    row->addLayout(titles, 1);
    m_elapsed = styledLabel({}, expandedFont(9, QFont::Medium), VadozPalette::primaryText());
    m_freshness = styledLabel({}, expandedFont(9, QFont::Medium), VadozPalette::tertiaryText());
    row->addWidget(m_elapsed);
    row->addWidget(m_freshness);
    m_mode = new AgentModeControl(model, commands, this);
    row->addWidget(m_mode);
    m_jump = new QPushButton(QStringLiteral("Jump"), this);
    m_jump->setObjectName(QStringLiteral("focused-jump"));
    stylePlainButton(m_jump, VadozPalette::action(), expandedFont(9, QFont::Medium));
    row->addWidget(m_jump);
    // The item is looked up at click time, so Jump follows the latest set(); before the first one
    // a click does nothing.
    connect(m_jump, &QPushButton::clicked, this, [this] {
        if (m_item)
            m_commands.jump(m_item->ref);
    });
}

// The one-line title and subtitle are shortened for the width they get.
void FocusedSessionHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Runs the whole of set() again from the stored full text, since the labels hold only the
    // shortened form and could not grow back from it. The argument then refers to m_item's own
    // value, so the assignment in set() is a self-assignment.
    if (m_item)
        set(*m_item);
}

// The cast holds because the constructor makes m_dot a StatusDot and it is not replaced
// afterwards.
QColor FocusedSessionHeader::dotColour() const { return static_cast<StatusDot *>(m_dot)->colour; }

void FocusedSessionHeader::set(const InteractionAttentionDisplayModel &item)
{
    m_item = item;
    static_cast<StatusDot *>(m_dot)->colour = VadozPalette::status(item.status);
    m_dot->update();
    const QString title = qs(item.workspaceLabel);
    const QString subtitle =
        qs(SessionHeaderLayout::subtitle(m_model.state()->card.escalation, m_model.state()->card.subtitle));
    // One line each, ended with an ellipsis when too long.
    const int width = std::max(m_title->width(), 120);
    // Both lines use the title's width, as they share one column. The floor of 120 covers a label
    // that is not laid out yet or is very narrow: a width of 90 shortens for 120, a width of 300
    // for 300.
    PlainTextLabel::setText(m_title, m_title->fontMetrics().elidedText(title, Qt::ElideRight, width));
    // The tooltip gets the full title, so what the ellipsis cuts off can still be read.
    m_title->setToolTip(PlainTextLabel::toolTip(title));
    PlainTextLabel::setText(m_subtitle, m_subtitle->fontMetrics().elidedText(subtitle, Qt::ElideRight, width));
    // The second argument tells only whether the card has a recommended order, not what it is.
    const std::optional<std::string> lastWork = SessionHeaderLayout::lastWork(
        m_model.state()->card.interaction, m_model.state()->card.recommendedOrder.has_value());
    m_lastWork->setVisible(lastWork.has_value());
    if (lastWork) {
        const QFont font = expandedFont(10, QFont::Medium);
        m_lastWork->setRuns({{QStringLiteral("Last work: "), font, VadozPalette::secondaryText()},
                             {qs(*lastWork), font, VadozPalette::primaryText()}});
    }
    // An age that is missing hides its label as well as emptying it, so the row keeps no gap for
    // it.
    m_elapsed->setVisible(item.elapsedText.has_value());
    PlainTextLabel::setText(m_elapsed, item.elapsedText ? qs(*item.elapsedText) : QString());
    m_freshness->setVisible(item.freshnessText.has_value());
    PlainTextLabel::setText(m_freshness, item.freshnessText ? qs(*item.freshnessText) : QString());
    // The mode control has no connection to the model of its own and is brought up to date from
    // here.
    m_mode->refresh();
}

} // namespace velquin
