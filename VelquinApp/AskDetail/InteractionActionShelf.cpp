/*
 * Builds the controls that answer an agent's pending prompt and sends each answer through the
 * commands object. rebuild() throws the whole body away and picks one group of controls for the
 * kind of prompt, while refresh() only updates the phase line, the reply fields and their buttons
 * in place. Answers carry m_drawn, the identity of the prompt the controls were built for, so
 * rebuild() must set it before a control can be pressed. Reply text lives in the model: fields
 * write edits to it, and submitting reads it from there.
 */
#include "VelquinApp/AskDetail/InteractionActionShelf.h"

#include "HerdrClient/Interaction/InteractionDisplayModel.h"
#include "VelquinApp/AskDetail/AskDetailStyle.h"
#include "VelquinApp/AskDetail/InteractionDetailState.h"
#include "VelquinApp/AskDetail/ShelfControlsState.h"
#include "VelquinApp/AskDetail/ShelfWidgets.h"
#include "VelquinApp/AskDetail/TerminalFallbackDisclosure.h"
#include "VelquinApp/ViewModel/VadozCommands.h"
#include "VelquinApp/ViewModel/VadozModel.h"
#include "VelquinApp/WidgetKit/ExpandedStyle.h"
#include "VelquinApp/WidgetKit/HardFloorActions.h"
#include "VelquinApp/WidgetKit/PlainTextLabel.h"
#include "VelquinApp/WidgetKit/ReturnDefault.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace velquin {

namespace {

using AnswerShelfLayout::Group;

QHBoxLayout *row(QWidget *widget, int spacing)
{
    auto *layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QPushButton *bordered(const QString &title, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setObjectName(name);
    ShelfWidgets::styleBordered(button);
    return button;
}

QPushButton *prominent(const QString &title, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setObjectName(name);
    ShelfWidgets::styleProminent(button, VadozPalette::action());
    return button;
}

} // namespace

// The layout has to exist before rebuild(), which adds the body to it. The signal is connected
// last, so refresh() can't run before the widgets it uses are built.
InteractionActionShelf::InteractionActionShelf(VadozModel &model, CardCommands &commands,
                                               InteractionActionShelfInput input, QWidget *parent)
    : QWidget(parent), m_model(model), m_commands(commands), m_input(std::move(input))
{
    setObjectName(QStringLiteral("interaction-action-shelf"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
    connect(&m_model, &VadozModel::changed, this, &InteractionActionShelf::refresh);
}

// Takes a new reading of the prompt. Equal input changes nothing, a mere re-read only replaces the
// stored input, and anything else builds the controls anew.
void InteractionActionShelf::setInput(InteractionActionShelfInput input)
{
    if (input == m_input)
        return;
    // A re-read of the same prompt keeps the controls a person may be pressing.
    const bool reRead = onlyReRead(m_input, input);
    m_input = std::move(input);
    if (!reRead)
        rebuild();
}

// Replaces the whole body, so pointers into the old one are invalid afterwards. m_terminalExpanded
// is a member rather than widget state, which lets the disclosure stay open or folded across a
// rebuild.
void InteractionActionShelf::rebuild()
{
    // Every control built below answers the prompt drawn here.
    m_drawn = m_model.state()->card.drawn;
    // The fingerprint comes from the input these controls are built from, not from the model's
    // card, so an answer names the prompt that was on screen.
    m_drawn.fingerprint = m_input.interaction.fingerprint();
    // Deleting the body deletes its child widgets with it. The pointers to parts that not every
    // prompt has are then cleared, because refresh() and the focus step below test them to learn
    // what exists.
    delete m_body;
    m_contextField = nullptr;
    m_contextSend = nullptr;
    m_piTextRow = nullptr;
    m_piField = nullptr;
    m_piBack = nullptr;
    m_piSend = nullptr;
    m_floorActions = nullptr;

    const AnswerShelfLayout::Input layoutInput = m_input.layoutInput();
    // Opens by itself once the prompt can't be answered with structured keys; only the user folds it.
    if (AnswerShelfLayout::needsTerminalFallback(m_input.interaction))
        m_terminalExpanded = true;

    m_body = new QWidget(this);
    layout()->addWidget(m_body);
    auto *stack = new QVBoxLayout(m_body);
    stack->setContentsMargins(14, 10, 14, 10);
    stack->setSpacing(8);

    if (AnswerShelfLayout::showsHardFloorRow(layoutInput)) {
        m_floorActions = new HardFloorActions(m_model, m_commands, m_body);
        // Dereferencing the floor relies on showsHardFloorRow being true only when the input has
        // one.
        m_floorActions->set(*m_input.floor, m_input.interaction.kind == InteractionKind::approval,
                            m_input.answerPhase());
        stack->addWidget(m_floorActions);
    }
    m_group = AnswerShelfLayout::group(layoutInput);
    QWidget *group = nullptr;
    switch (m_group) {
    case Group::none: break;
    case Group::pi: group = buildPi(); break;
    case Group::approval: group = buildApproval(); break;
    case Group::contextComposer: group = buildComposer(); break;
    case Group::question: group = buildQuestion(); break;
    }
    if (group) {
        group->setObjectName(QStringLiteral("shelf-group"));
        // A disabled parent keeps its children disabled in Qt, so the enabled flags that refresh()
        // sets on fields and buttons take effect only while the group itself is enabled.
        group->setEnabled(AnswerShelfLayout::groupEnabled(m_group, m_input.answerPhase()));
        stack->addWidget(group);
    }

    auto *terminalRow = new QWidget(m_body);
    QHBoxLayout *terminalLayout = row(terminalRow, 6);
    m_terminal = new TerminalFallbackDisclosure(m_model, m_commands, AnswerShelfLayout::terminalTitle(layoutInput),
                                                AnswerShelfLayout::terminalWarning(m_input.interaction),
                                                m_terminalExpanded, terminalRow);
    // The choice is stored before refresh(), which reads it to decide whether the live-checked
    // note is shown.
    connect(m_terminal, &TerminalFallbackDisclosure::expandedChanged, this, [this](bool expanded) {
        m_terminalExpanded = expanded;
        refresh();
    });
    terminalLayout->addWidget(m_terminal, 1, Qt::AlignTop);
    m_liveNote = styledLabel(QString::fromUtf8("\u25D1 ") + QString::fromUtf8(AnswerShelfLayout::liveCheckedNote),
                             expandedFont(9), VadozPalette::tertiaryText(), false, terminalRow);
    m_liveNote->setObjectName(QStringLiteral("shelf-live-checked"));
    terminalLayout->addWidget(m_liveNote, 0, Qt::AlignTop | Qt::AlignRight);
    stack->addWidget(terminalRow);

    // Built for every prompt, even with nothing to report, because refresh() uses the row and its
    // text without a null check.
    m_phaseRow = new QWidget(m_body);
    m_phaseRow->setObjectName(QStringLiteral("shelf-phase-status"));
    QHBoxLayout *phaseLayout = row(m_phaseRow, 6);
    phaseLayout->addWidget(new BusyIndicator(10, m_phaseRow));
    m_phaseText = styledLabel({}, expandedFont(9, QFont::Medium), VadozPalette::secondaryText(), false, m_phaseRow);
    phaseLayout->addWidget(m_phaseText);
    phaseLayout->addStretch(1);
    stack->addWidget(m_phaseRow);

    // Runs after all parts exist and gives the new widgets their first text, visibility and
    // enabled states.
    refresh();
    if (InteractionDisplayModel(m_input.interaction).showsTextEntry && m_contextField) {
        // One turn later, once the field is shown, so it can take the focus.
        QTimer::singleShot(0, m_contextField, [field = m_contextField] { field->setFocus(Qt::OtherFocusReason); });
    }
}

// Brings the existing widgets in line with the stored input and the model without creating or
// deleting any of the controls, so focus and a press in progress are not lost to a rebuild.
void InteractionActionShelf::refresh()
{
    // An empty status hides the whole row, spinner included.
    const std::optional<std::string> status = AnswerShelfLayout::phaseStatusText(m_input.phase);
    m_phaseRow->setVisible(status.has_value());
    m_phaseText->setText(status ? qs(*status) : QString());
    m_liveNote->setVisible(AnswerShelfLayout::showsLiveCheckedNote(m_input.layoutInput(), m_terminalExpanded));
    // One copy of the reply serves both the field's text and the button states below, so they are
    // worked out from the same text.
    const std::string reply = m_model.state()->card.replyText;
    if (m_floorActions)
        m_floorActions->refresh();
    // m_contextField and m_contextSend are created together in buildComposer(), so testing one
    // covers both.
    if (m_contextField) {
        const ShelfControlsState::Composer composer = ShelfControlsState::composer(m_input.answerPhase(), reply);
        ShelfWidgets::syncField(m_contextField, reply);
        m_contextField->setEnabled(composer.fieldEnabled);
        m_contextSend->setEnabled(composer.sendEnabled);
    }
    // The row exists when the prompt has a choice that takes text, but it may still be hidden. Its
    // visibility depends on the phase, the floor and the reply, so it is worked out again at each
    // refresh.
    if (m_piTextRow) {
        const ShelfControlsState::PiTextRow text =
            ShelfControlsState::piTextRow({m_input.interaction, m_input.answerPhase(), m_input.floor.has_value(),
                                           m_model.state()->card.floorArmed, reply});
        m_piTextRow->setVisible(text.shown);
        ShelfWidgets::syncField(m_piField, reply);
        m_piField->setEnabled(text.fieldEnabled);
        m_piBack->setVisible(text.backToChoices);
        m_piSend->setEnabled(text.sendEnabled);
    }
}

// The tick that ends the approval, question and composer rows. Its tooltip is the prompt's support
// message, or empty when there is none, which shows no tooltip.
QWidget *InteractionActionShelf::safetyIndicator(QWidget *parent) const
{
    QLabel *mark = styledLabel(QString::fromUtf8("\u2713"), expandedFont(10, QFont::DemiBold),
                               VadozPalette::tertiaryText(), false, parent);
    mark->setObjectName(QStringLiteral("shelf-safety"));
    // A screen reader gets this sentence in place of the bare tick character.
    mark->setAccessibleName(QStringLiteral("Live checked before sending"));
    const std::optional<std::string> message = InteractionDisplayModel(m_input.interaction).supportMessage;
    mark->setToolTip(PlainTextLabel::toolTip(message ? qs(*message) : QString()));
    return mark;
}

// Builds the overflow button and fills its menu from the items ShelfControlsState lists for this
// prompt. The composer asks for the way back to the choices; the question row does not.
QPushButton *InteractionActionShelf::moreMenu(bool includesBackToChoices, QWidget *parent)
{
    auto *button = new QPushButton(QString::fromUtf8("\u22EF"), parent);
    button->setObjectName(QStringLiteral("interaction-more"));
    button->setToolTip(QStringLiteral("More actions"));
    button->setFixedSize(22, 22);
    stylePlainButton(button, VadozPalette::secondaryText(), expandedFont(12, QFont::DemiBold));
    // Appended to the sheet that stylePlainButton has just set, since setting a sheet replaces the
    // former one. It removes the arrow Qt draws on a button with a menu, for which 22 pixels leave
    // little room.
    button->setStyleSheet(button->styleSheet() +
                          QStringLiteral(" QPushButton::menu-indicator { image: none; width: 0; }"));
    // QPushButton::setMenu doesn't take ownership, so the button is made the parent and the menu
    // goes away with it.
    auto *menu = new QMenu(button);
    for (ShelfControlsState::MenuItem item :
         ShelfControlsState::interactionMenu(m_input.interaction, includesBackToChoices)) {
        switch (item) {
        case ShelfControlsState::MenuItem::backToChoices: {
            QAction *action = menu->addAction(QString::fromUtf8("\u21A9 Back to Choices"));
            action->setObjectName(QStringLiteral("interaction-back-to-choices"));
            // m_drawn is read through `this` at the moment of the click. It still belongs to this
            // control, because the rebuild that changes it also deletes the control.
            connect(action, &QAction::triggered, this, [this] {
                m_commands.respondToSelectedInteraction(InteractionResponseIntent::clearTextEntry(), m_drawn);
            });
            break;
        }
        case ShelfControlsState::MenuItem::divider: menu->addSeparator(); break;
        case ShelfControlsState::MenuItem::cancelQuestionFlow: {
            QAction *action = menu->addAction(QString::fromUtf8("\u2715 Cancel Question Flow"));
            action->setObjectName(QStringLiteral("interaction-cancel-flow"));
            connect(action, &QAction::triggered, this,
                    [this] { m_commands.respondToSelectedInteraction(InteractionResponseIntent::cancel(), m_drawn); });
            break;
        }
        }
    }
    button->setMenu(menu);
    return button;
}

// Lays out the label on the left and, after the stretch, the answers the prompt offers: deny, a
// lasting permission, then allow once. An answer the state leaves out gets no button at all,
// rather than a disabled one.
QWidget *InteractionActionShelf::buildApproval()
{
    const ShelfControlsState::ApprovalRow state =
        ShelfControlsState::approvalRow(m_input.interaction, m_input.floor.has_value(), m_input.answerPhase());
    auto *group = new QWidget(m_body);
    QHBoxLayout *layout = row(group, 7);
    QLabel *label = styledLabel(QString::fromUtf8("\u25D0 Approval"), expandedFont(9, QFont::DemiBold),
                                VadozPalette::blocked(), false, group);
    label->setObjectName(QStringLiteral("approval-label"));
    layout->addWidget(label);
    layout->addStretch(1);
    if (state.deny) {
        QPushButton *deny = bordered(QStringLiteral("Deny"), QStringLiteral("approval-deny"), group);
        connect(deny, &QPushButton::clicked, this,
                [this] { m_commands.respondToSelectedInteraction(InteractionResponseIntent::deny(), m_drawn); });
        layout->addWidget(deny);
    }
    if (state.persistIndex) {
        QPushButton *persist = bordered(qs(state.persistTitle), QStringLiteral("approval-allow-persistent"), group);
        // The index is captured by value because `state` is gone by the time of a click.
        connect(persist, &QPushButton::clicked, this, [this, index = *state.persistIndex] {
            m_commands.respondToSelectedInteraction(InteractionResponseIntent::selectChoice(index), m_drawn);
        });
        layout->addWidget(persist);
    }
    if (state.allowOnce) {
        QPushButton *once = prominent(QString::fromUtf8(ShelfControlsState::allowOnceTitle),
                                      QStringLiteral("approval-allow-once"), group);
        // Of the three answers in this row, only this one is put forward for the Return key, and
        // only when the state says it may be the default.
        DefaultActionIf::apply(once, state.allowOnceIsDefault, ReturnDefaultRank::allowOnce);
        connect(once, &QPushButton::clicked, this,
                [this] { m_commands.respondToSelectedInteraction(InteractionResponseIntent::approve(), m_drawn); });
        layout->addWidget(once);
    }
    layout->addWidget(safetyIndicator(group));
    return group;
}

// Builds the row for a question prompt: add context on the left, then the stepper, the answers,
// the tick and the menu on the right. The row itself holds no list of choices; it acts on the one
// index the state gives as selected.
QWidget *InteractionActionShelf::buildQuestion()
{
    const ShelfControlsState::QuestionRow state = ShelfControlsState::questionRow(m_input.interaction);
    auto *group = new QWidget(m_body);
    QHBoxLayout *layout = row(group, 8);
    if (state.addContext) {
        QPushButton *add = bordered(QStringLiteral("+ Add Context…"), QStringLiteral("interaction-add-context"), group);
        add->setToolTip(QStringLiteral("Add an optional text response"));
        connect(add, &QPushButton::clicked, this, [this] {
            m_commands.respondToSelectedInteraction(InteractionResponseIntent::beginTextEntry(), m_drawn);
        });
        layout->addWidget(add);
    }
    // Added whether or not there is a context button, so the remaining controls stay at the right
    // edge.
    layout->addStretch(1);
    if (state.stepper) {
        auto *stepper = new QFrame(group);
        stepper->setObjectName(QStringLiteral("question-stepper"));
        // The selector names the object because QLabel is itself a QFrame: a plain QFrame rule
        // would also draw the rounded border around the progress label inside. The radius of 11 is
        // half the 22-pixel height of the buttons, which gives round ends.
        stepper->setStyleSheet(QStringLiteral("QFrame#question-stepper { background: %1; border: 1px solid %2;"
                                              " border-radius: 11px; }")
                                   .arg(VadozPalette::elevated().name(), VadozPalette::hairline().name()));
        QHBoxLayout *stepLayout = row(stepper, 0);
        auto *previous = new QPushButton(QString::fromUtf8("\u2039"), stepper);
        previous->setObjectName(QStringLiteral("question-previous"));
        previous->setToolTip(QStringLiteral("Previous question"));
        previous->setFixedSize(24, 22);
        stylePlainButton(previous, VadozPalette::secondaryText(), expandedFont(13, QFont::DemiBold));
        // Stepping sends an intent like any other answer. Nothing is changed here, and the label
        // moves on once a new reading of the prompt arrives.
        connect(previous, &QPushButton::clicked, this, [this] {
            m_commands.respondToSelectedInteraction(InteractionResponseIntent::navigatePrevious(), m_drawn);
        });
        QLabel *progress = styledLabel(qs(ShelfControlsState::compactProgress(m_input.interaction)),
                                       expandedFont(9, QFont::DemiBold, FontDesign::rounded),
                                       VadozPalette::secondaryText(), false, stepper);
        progress->setObjectName(QStringLiteral("question-progress"));
        progress->setAccessibleName(qs(ShelfControlsState::navigatorAccessibleName(m_input.interaction)));
        progress->setAlignment(Qt::AlignCenter);
        progress->setMinimumSize(38, 22);
        // The two side borders are the dividers between the progress and the arrow buttons.
        progress->setStyleSheet(QStringLiteral("border-left: 1px solid %1; border-right: 1px solid %1;")
                                    .arg(VadozPalette::hairline().name()));
        auto *next = new QPushButton(QString::fromUtf8("\u203A"), stepper);
        next->setObjectName(QStringLiteral("question-next"));
        next->setToolTip(QStringLiteral("Next question"));
        next->setFixedSize(24, 22);
        stylePlainButton(next, VadozPalette::secondaryText(), expandedFont(13, QFont::DemiBold));
        connect(next, &QPushButton::clicked, this, [this] {
            m_commands.respondToSelectedInteraction(InteractionResponseIntent::navigateNext(), m_drawn);
        });
        stepLayout->addWidget(previous);
        stepLayout->addWidget(progress);
        stepLayout->addWidget(next);
        layout->addWidget(stepper);
    }
    if (state.chooseSelectedIndex) {
        QPushButton *choose = prominent(QString::fromUtf8("\u2713 Choose selected"),
                                        QStringLiteral("interaction-choose-selected"), group);
        choose->setToolTip(PlainTextLabel::toolTip(qs(state.chooseSelectedHelp)));
        // Keeps the index that was selected when the row was built, the same one the tooltip was
        // made for.
        connect(choose, &QPushButton::clicked, this, [this, index = *state.chooseSelectedIndex] {
            m_commands.respondToSelectedInteraction(InteractionResponseIntent::selectChoice(index), m_drawn);
        });
        layout->addWidget(choose);
    }
    if (state.submit) {
        QPushButton *submit =
            prominent(QString::fromUtf8("\u2713 Submit"), QStringLiteral("interaction-submit"), group);
        submit->setToolTip(qs(state.submitHelp));
        connect(submit, &QPushButton::clicked, this,
                [this] { m_commands.respondToSelectedInteraction(InteractionResponseIntent::submit(), m_drawn); });
        layout->addWidget(submit);
    }
    layout->addWidget(safetyIndicator(group));
    // `false` leaves out the way back to the choices, since no text entry is open in this row.
    if (state.menu)
        layout->addWidget(moreMenu(false, group));
    return group;
}

// Builds the text field for a prompt that is waiting for added context. It leaves the field empty
// and the enabled states unset; the refresh() at the end of rebuild() fills them in.
QWidget *InteractionActionShelf::buildComposer()
{
    auto *group = new QWidget(m_body);
    QHBoxLayout *layout = row(group, 7);
    m_contextField = ShelfWidgets::field(QStringLiteral("Add context…"), QStringLiteral("context-field"), group);
    // textEdited fires for a person's typing but not for text set from code, so a reply that
    // refresh() puts in the field is not sent back to the model.
    connect(m_contextField, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_commands.setReplyText(text.toStdString()); });
    // Return and the Send button share one method, so both apply the same test to the text.
    connect(m_contextField, &QLineEdit::returnPressed, this, &InteractionActionShelf::submitContext);
    layout->addWidget(m_contextField, 1);
    m_contextSend = prominent(QString::fromUtf8("\u2191 Send"), QStringLiteral("context-send"), group);
    connect(m_contextSend, &QPushButton::clicked, this, &InteractionActionShelf::submitContext);
    layout->addWidget(m_contextSend);
    layout->addWidget(safetyIndicator(group));
    layout->addWidget(moreMenu(true, group));
    return group;
}

// Builds up to two lines: a text answer if one of the choices takes text, and a line with the
// previous question and submit. Either can be missing, and with neither the group is empty.
QWidget *InteractionActionShelf::buildPi()
{
    auto *group = new QWidget(m_body);
    auto *stack = new QVBoxLayout(group);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    const ShelfControlsState::PiCounts counts = ShelfControlsState::piCounts(m_input.interaction);
    // Without such a choice m_piTextRow stays null, which tells refresh() to skip the field and
    // both buttons.
    if (counts.textEntryIndex) {
        m_piTextRow = new QWidget(group);
        QHBoxLayout *layout = row(m_piTextRow, 7);
        m_piField =
            ShelfWidgets::field(QStringLiteral("Type an answer…"), QStringLiteral("pi-text-field"), m_piTextRow);
        // Copied out because the handlers outlive `counts`. The answer must name the choice it
        // belongs to as well as its text.
        const std::int64_t index = *counts.textEntryIndex;
        connect(m_piField, &QLineEdit::textEdited, this,
                [this](const QString &text) { m_commands.setReplyText(text.toStdString()); });
        connect(m_piField, &QLineEdit::returnPressed, this, [this, index] { submitPiText(index); });
        layout->addWidget(m_piField, 1);
        m_piBack =
            bordered(QString::fromUtf8("\u21B6 Back to choices"), QStringLiteral("pi-back-to-choices"), m_piTextRow);
        // Clears the reply in the model and sends nothing to the agent. The row's visibility is
        // then decided again by refresh() when the model reports the change.
        connect(m_piBack, &QPushButton::clicked, this, [this] { m_commands.setReplyText({}); });
        layout->addWidget(m_piBack);
        m_piSend = bordered(QString::fromUtf8("\u2191 Send"), QStringLiteral("pi-send"), m_piTextRow);
        connect(m_piSend, &QPushButton::clicked, this, [this, index] { submitPiText(index); });
        layout->addWidget(m_piSend);
        stack->addWidget(m_piTextRow);
    }
    // The last two values are constants, so this line doesn't depend on the model's armed flag or
    // on the reply. Its visibility and enabled states are set once here and hold until the next
    // rebuild.
    const ShelfControlsState::PiSubmitRow submitRow = ShelfControlsState::piSubmitRow(
        {m_input.interaction, m_input.answerPhase(), m_input.floor.has_value(), true, {}});
    if (submitRow.shown) {
        auto *line = new QWidget(group);
        QHBoxLayout *layout = row(line, 6);
        QPushButton *previous =
            bordered(QString::fromUtf8("\u2039 Previous question"), QStringLiteral("pi-previous"), line);
        previous->setEnabled(submitRow.previousEnabled);
        connect(previous, &QPushButton::clicked, this, [this] {
            m_commands.respondToSelectedInteraction(InteractionResponseIntent::navigatePrevious(), m_drawn);
        });
        layout->addWidget(previous);
        layout->addStretch(1);
        QPushButton *submit =
            prominent(QString::fromUtf8("\u2713 ") + qs(submitRow.title), QStringLiteral("pi-submit"), line);
        submit->setEnabled(submitRow.submitEnabled);
        DefaultActionIf::apply(submit, submitRow.submitIsDefault, ReturnDefaultRank::piSubmit);
        connect(submit, &QPushButton::clicked, this, [this] {
            // Read again at the click: the prompt may have been re-read since the row was built.
            if (const std::optional<std::int64_t> index = ShelfControlsState::piCounts(m_input.interaction).submitIndex)
                m_commands.respondToSelectedInteraction(InteractionResponseIntent::selectChoice(*index), m_drawn);
        });
        layout->addWidget(submit);
        stack->addWidget(line);
    }
    return group;
}

// Sends the reply held by the model, which the field's edits have kept up to date. When
// submittableText returns nothing, no answer goes out, and that covers a Return pressed while Send
// is disabled.
void InteractionActionShelf::submitContext()
{
    if (std::optional<std::string> text = ShelfControlsState::submittableText(m_model.state()->card.replyText))
        m_commands.respondToSelectedInteraction(InteractionResponseIntent::submitText(std::move(*text)), m_drawn);
}

// Works as submitContext() does, but the answer also carries the index of the choice that takes
// the text.
void InteractionActionShelf::submitPiText(std::int64_t choiceIndex)
{
    if (std::optional<std::string> text = ShelfControlsState::submittableText(m_model.state()->card.replyText))
        m_commands.respondToSelectedInteraction(
            InteractionResponseIntent::submitChoiceText(choiceIndex, std::move(*text)), m_drawn);
}

// A plain QWidget subclass has no background of its own to count on, so the shelf fills its whole
// area before the children are drawn over it.
void InteractionActionShelf::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), VadozPalette::surface());
}

} // namespace velquin
