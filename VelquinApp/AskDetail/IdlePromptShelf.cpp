/*
 * Lets a person type a task for an idle agent and keeps the field in step with the draft held by
 * the model. Edits go out through the commands object, and the model's changed signal comes back
 * into refresh(), which sets the text, the enabled states, the shortcut, the sending row and the
 * error again. The button and the shortcut share send(), which asks the model whether sending is
 * allowed before it hands over. The field's height follows its wrapped text.
 */
#include "VelquinApp/AskDetail/IdlePromptShelf.h"

#include "VelquinApp/AskDetail/AskDetailStyle.h"
#include "VelquinApp/AskDetail/IdlePromptShelfState.h"
#include "VelquinApp/ViewModel/VadozCommands.h"
#include "VelquinApp/ViewModel/VadozModel.h"
#include "VelquinApp/WidgetKit/PlainTextLabel.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace velquin {

using AskDetailStyle::qt;

// Members are initialised in the header's declaration order, so m_sendingRow must stay declared
// before m_spinner, which takes it as its parent.
IdlePromptShelf::IdlePromptShelf(VadozModel &model, CardCommands &commands, QWidget *parent)
    : QWidget(parent), m_model(model), m_commands(commands), m_field(new QPlainTextEdit(this)),
      m_send(new QPushButton(qt(AskDetailSymbol::arrowUp) + QStringLiteral(" Send"), this)),
      m_shortcut(new QShortcut(this)), m_sendingRow(new QWidget(this)), m_spinner(new BusyIndicator(12, m_sendingRow)),
      m_error(AskDetailStyle::label({}, AskDetailStyle::font(9, QFont::Medium), VadozPalette::blocked(), true, this))
{
    setObjectName(QStringLiteral("idle-prompt-shelf"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 10, 14, 10);
    column->setSpacing(7);

    auto *input = new QHBoxLayout;
    input->setSpacing(7);
    m_field->setObjectName(QStringLiteral("idle-prompt-field"));
    m_field->setPlaceholderText(QStringLiteral("Give this agent a new task\u2026"));
    m_field->setFont(AskDetailStyle::font(11));
    // Tab moves on to Send instead of putting a tab character into the task.
    m_field->setTabChangesFocus(true);
    m_field->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_field->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_send->setObjectName(QStringLiteral("idle-prompt-send"));
    m_send->setFont(AskDetailStyle::font(11, QFont::DemiBold));
    // Both are off so that in a dialog Return doesn't press Send by way of the default button.
    m_send->setDefault(false);
    m_send->setAutoDefault(false);
    AskDetailStyle::styleField(m_field);
    AskDetailStyle::styleProminentButton(m_send, VadozPalette::action());
    input->addWidget(m_field, 1, Qt::AlignBottom);
    input->addWidget(m_send, 0, Qt::AlignBottom);
    column->addLayout(input);

    auto *sending = new QHBoxLayout(m_sendingRow);
    sending->setContentsMargins(0, 0, 0, 0);
    sending->setSpacing(6);
    sending->addWidget(m_spinner);
    QLabel *sendingText = AskDetailStyle::label(QStringLiteral("Confirming the agent is idle, then sending\u2026"),
                                                AskDetailStyle::font(9, QFont::Medium), VadozPalette::secondaryText(),
                                                false, m_sendingRow);
    sending->addWidget(sendingText);
    sending->addStretch(1);
    m_sendingRow->setObjectName(QStringLiteral("idle-prompt-sending"));
    column->addWidget(m_sendingRow);
    m_error->setObjectName(QStringLiteral("idle-prompt-error"));
    column->addWidget(m_error);

    connect(m_field, &QPlainTextEdit::textChanged, this, [this] {
        const std::string text = m_field->toPlainText().toStdString();
        // textChanged also fires when refresh() sets the text from the model. The comparison stops
        // that from being sent back as a new edit.
        if (text != m_model.state()->card.promptText)
            m_commands.setPromptText(text);
        fitFieldHeight();
    });
    connect(m_send, &QPushButton::clicked, this, &IdlePromptShelf::send);
    m_shortcut->setContext(Qt::WindowShortcut);
    connect(m_shortcut, &QShortcut::activated, this, &IdlePromptShelf::send);
    connect(&m_model, &VadozModel::changed, this, &IdlePromptShelf::refresh);
    // Called once by hand, since changed has not fired yet for the state the model already holds.
    refresh();
    fitFieldHeight();
}

void IdlePromptShelf::refresh()
{
    const IdlePromptShelfState state =
        idlePromptShelfState({m_model.state()->card.activity, m_model.state()->card.canSendIdlePrompt,
                              m_model.state()->shortcutLabel(AppShortcutID::sendTask)});
    const QString draft = qt(m_model.state()->card.promptText);
    // Setting equal text would still reset the cursor and the undo history, so the field is left
    // alone while it matches the draft.
    if (m_field->toPlainText() != draft)
        m_field->setPlainText(draft);
    m_field->setEnabled(state.fieldEnabled);
    m_send->setEnabled(state.sendEnabled);
    m_send->setToolTip(PlainTextLabel::toolTip(qt(state.sendHelp)));
    const std::optional<std::string> keys = m_model.state()->localShortcutKeys(AppShortcutID::sendTask);
    // Without keys the shortcut gets an empty sequence and is also disabled, so a key set by an
    // earlier refresh stops working.
    m_shortcut->setKey(keys ? QKeySequence::fromString(qt(*keys), QKeySequence::PortableText) : QKeySequence());
    m_shortcut->setEnabled(keys.has_value());
    m_sendingRow->setVisible(state.showsSending);
    m_error->setVisible(state.error.has_value());
    if (state.error)
        PlainTextLabel::setText(m_error, qt(AskDetailSymbol::exclamationCircle) + QLatin1Char(' ') + qt(*state.error));
}

void IdlePromptShelf::send()
{
    // A disabled Send, and its shortcut, do nothing.
    if (!m_model.state()->card.canSendIdlePrompt)
        return;
    // No text is passed: the draft has already reached the model through setPromptText as it was
    // typed.
    m_commands.sendIdlePromptSelected();
}

void IdlePromptShelf::fitFieldHeight()
{
    // Between one and four lines as the text wraps.
    const QFontMetrics metrics(m_field->font());
    // A QPlainTextEdit's document reports its height in lines, not pixels, wrapped lines included.
    // Six wrapped lines are clamped to 4, and the rest is reached by scrolling.
    const int lines = std::clamp(static_cast<int>(m_field->document()->size().height()), 1, 4);
    // The margin and the frame each count twice, for top and bottom. With a margin of 4, a frame
    // of 1 and a line spacing of 14, two lines need 28 + 10 = 38 pixels.
    const int frame = static_cast<int>(m_field->document()->documentMargin() * 2) + m_field->frameWidth() * 2;
    m_field->setFixedHeight(metrics.lineSpacing() * lines + frame);
}

void IdlePromptShelf::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Ready for typing as soon as the card shows it, once the panel has settled its focus.
    QTimer::singleShot(0, m_field, [field = m_field] { field->setFocus(Qt::OtherFocusReason); });
}

void IdlePromptShelf::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), VadozPalette::surface());
}

} // namespace velquin
