/*
 * Draws the shelf from the item it was given, the model's state and its own m_confirming flag. A
 * model signal, a new item and a confirmation step all end in refresh(), which sets visibility,
 * enabled states and texts anew. The first Interrupt button only opens the confirmation; the
 * command goes out from the confirm button inside it. Cancel and Escape close it without sending
 * anything.
 */
#include "VelquinApp/AskDetail/WorkingAgentActionShelf.h"

#include "VelquinApp/AskDetail/AskDetailStyle.h"
#include "VelquinApp/AskDetail/WorkingAgentShelfState.h"
#include "VelquinApp/ViewModel/VadozCommands.h"
#include "VelquinApp/ViewModel/VadozModel.h"
#include "VelquinApp/WidgetKit/PlainTextLabel.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace velquin {

using AskDetailStyle::qt;

namespace {

// The tint colours the text as given, the border at 0.5 and the fill at 0.12 opacity. A disabled
// button changes its text and border colours but keeps the fill.
QPushButton *tintedButton(const QString &title, const QColor &tint, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setFont(AskDetailStyle::font(11, QFont::DemiBold));
    // Keeps Return in a surrounding dialog from pressing one of these buttons as its default.
    button->setAutoDefault(false);
    // HexArgb keeps the alpha channel in the colour names; plain names would drop it and make
    // border and fill opaque.
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; border: 1px solid %2; border-radius: 5px;"
                       " padding: 2px 8px; background: %3; }"
                       "QPushButton:disabled { color: %4; border-color: %5; }")
            .arg(tint.name(QColor::HexArgb), VadozPalette::withOpacity(tint, 0.5).name(QColor::HexArgb),
                 VadozPalette::withOpacity(tint, 0.12).name(QColor::HexArgb),
                 VadozPalette::disabledText().name(QColor::HexArgb), VadozPalette::hairline().name(QColor::HexArgb)));
    return button;
}

} // namespace

// Members are initialised in the order the class declares them. m_confirmation stands before
// m_confirmMessage there, so it already exists when the label takes it as parent; swapping the two
// would pass an uninitialised pointer.
WorkingAgentActionShelf::WorkingAgentActionShelf(VadozModel &model, CardCommands &commands,
                                                 InteractionAttentionDisplayModel item, QWidget *parent)
    : QWidget(parent), m_model(model), m_commands(commands), m_item(std::move(item)),
      m_spinner(new BusyIndicator(12, this)),
      m_interrupt(tintedButton(QStringLiteral("Interrupt Agent"), VadozPalette::blocked(), this)),
      m_error(AskDetailStyle::label({}, AskDetailStyle::font(9, QFont::Medium), VadozPalette::blocked(), true, this)),
      m_confirmation(new QWidget(this)),
      m_confirmMessage(
          AskDetailStyle::label({}, AskDetailStyle::font(10), VadozPalette::secondaryText(), true, m_confirmation))
{
    setObjectName(QStringLiteral("working-agent-shelf"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 10, 14, 10);
    column->setSpacing(7);

    auto *first = new QHBoxLayout;
    first->setSpacing(8);
    first->addWidget(AskDetailStyle::label(qt(AskDetailSymbol::bolt) + QStringLiteral(" Agent is working"),
                                           AskDetailStyle::font(9, QFont::DemiBold), VadozPalette::secondaryText(),
                                           false, this));
    first->addStretch(1);
    first->addSpacing(8);
    m_spinner->setAccessibleName(QStringLiteral("Interrupting agent"));
    m_spinner->setObjectName(QStringLiteral("interrupting-agent"));
    first->addWidget(m_spinner);
    m_interrupt->setObjectName(QStringLiteral("interrupt-agent"));
    m_interrupt->setToolTip(QStringLiteral("Send Escape once after confirmation"));
    m_interrupt->setAccessibleDescription(QStringLiteral("Asks for confirmation before sending Escape once"));
    connect(m_interrupt, &QPushButton::clicked, this, [this] { setConfirming(true); });
    first->addWidget(m_interrupt);
    column->addLayout(first);

    m_error->setObjectName(QStringLiteral("interrupt-error"));
    column->addWidget(m_error);

    // The confirmation: title, message, the destructive action and Cancel.
    m_confirmation->setObjectName(QStringLiteral("interrupt-confirmation"));
    auto *confirm = new QVBoxLayout(m_confirmation);
    confirm->setContentsMargins(0, 4, 0, 0);
    confirm->setSpacing(6);
    QLabel *title =
        AskDetailStyle::label(QStringLiteral("Interrupt this agent?"), AskDetailStyle::font(11, QFont::DemiBold),
                              VadozPalette::primaryText(), true, m_confirmation);
    confirm->addWidget(title);
    m_confirmMessage->setObjectName(QStringLiteral("interrupt-confirmation-message"));
    confirm->addWidget(m_confirmMessage);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    QPushButton *cancel = tintedButton(QStringLiteral("Cancel"), VadozPalette::secondaryText(), m_confirmation);
    cancel->setObjectName(QStringLiteral("interrupt-cancel"));
    QPushButton *confirmInterrupt =
        tintedButton(QStringLiteral("Interrupt Agent"), VadozPalette::blocked(), m_confirmation);
    confirmInterrupt->setObjectName(QStringLiteral("interrupt-confirm"));
    actions->addWidget(confirmInterrupt);
    actions->addWidget(cancel);
    confirm->addLayout(actions);
    column->addWidget(m_confirmation);
    connect(cancel, &QPushButton::clicked, this, [this] { setConfirming(false); });
    connect(confirmInterrupt, &QPushButton::clicked, this, [this] {
        // The model checks again and refuses with a text of its own.
        setConfirming(false);
        // The ref is read at the click, so the command names the agent the shelf holds then, not
        // the one it was built with.
        m_commands.interrupt(m_item.ref);
    });

    connect(&m_model, &VadozModel::changed, this, &WorkingAgentActionShelf::refresh);
    // The signal covers later changes only, so the first state is drawn here.
    refresh();
}

void WorkingAgentActionShelf::setItem(InteractionAttentionDisplayModel item)
{
    // The refs are compared before m_item is overwritten. New data for the same agent leaves an
    // open confirmation open and only renews its text.
    if (!(item.ref == m_item.ref))
        m_confirming = false;
    m_item = std::move(item);
    refresh();
}

void WorkingAgentActionShelf::setConfirming(bool confirming)
{
    m_confirming = confirming;
    refresh();
    // Takes the focus so that Escape reaches keyPressEvent() without a click into the shelf first.
    if (confirming)
        setFocus(Qt::OtherFocusReason);
}

void WorkingAgentActionShelf::refresh()
{
    // The card's state speaks of the selected agent; a shelf left over from another says nothing.
    const std::shared_ptr<const VadozDisplayState> shown = m_model.state();
    const bool isShown = shown->card.selected == m_item.ref;
    // For an agent that is not selected the flags become false and the error empty, so spinner and
    // error are hidden and Interrupt is disabled. The names come from the item and stay.
    const WorkingAgentShelfState state = workingAgentShelfState({
        .agentName = m_item.agentName,
        .workspaceLabel = m_item.workspaceLabel,
        .isInterrupting = isShown && shown->card.isInterrupting,
        .canInterrupt = isShown && shown->card.canInterrupt,
        .interruptError = isShown ? shown->card.interruptError : std::nullopt,
    });
    m_spinner->setVisible(state.showsProgress);
    m_interrupt->setEnabled(state.interruptEnabled);
    m_error->setVisible(state.error.has_value());
    if (state.error)
        PlainTextLabel::setText(m_error, qt(AskDetailSymbol::exclamationCircle) + QLatin1Char(' ') + qt(*state.error));
    PlainTextLabel::setText(m_confirmMessage, qt(state.confirmMessage));
    // Only m_confirming decides this, so a model change neither opens nor closes the confirmation.
    m_confirmation->setVisible(m_confirming);
}

void WorkingAgentActionShelf::keyPressEvent(QKeyEvent *event)
{
    // Escape closes the confirmation like Cancel.
    if (m_confirming && event->key() == Qt::Key_Escape) {
        setConfirming(false);
        // An accepted key does not travel on to the parent widgets.
        event->accept();
        return;
    }
    // Other keys, and Escape while the confirmation is closed, take the default path to the
    // parent.
    QWidget::keyPressEvent(event);
}

void WorkingAgentActionShelf::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // A plain QWidget subclass paints no background of its own by default, so the surface is
    // filled here.
    painter.fillRect(rect(), VadozPalette::surface());
}

} // namespace velquin
