/*
 * Draws a worker's question that was passed up to the user and sends the user's answer. The card
 * body offers the options, while the shelf takes free text or, under a hard floor, a typed
 * confirmation or Deny. Both build their fixed widgets once in the constructor and are filled by
 * set(), which has to run before a click carries a real question. Armed, sending, settling, draft
 * and error state is read from the model's snapshot, and input leaves through the command objects.
 * The prompt stored by set() goes out with each answer, so an answer stays tied to the question
 * that was drawn.
 */
#include "VelquinApp/Expanded/EscalationCardView.h"

#include "HerdrClient/Support/Text/DisplayText.h"

#include "VelquinApp/Expanded/EscalationCardLayout.h"
#include "VelquinApp/ViewModel/VadozCommands.h"
#include "VelquinApp/ViewModel/VadozModel.h"
#include "VelquinApp/WidgetKit/ExpandedStyle.h"
#include "VelquinApp/WidgetKit/HardFloorActions.h"
#include "VelquinApp/WidgetKit/HardFloorConfirmView.h"
#include "VelquinApp/WidgetKit/HardFloorTexts.h"
#include "VelquinApp/WidgetKit/PiChoiceRow.h"
#include "VelquinApp/WidgetKit/PlainTextLabel.h"
#include "VelquinApp/WidgetKit/ReturnDefault.h"
#include "VelquinApp/WidgetKit/StyledRunsLabel.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"
#include "VelquinApp/WidgetKit/VadozSymbol.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace velquin {

namespace {

// The worker line's own box.
class ElevatedBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // Antialiasing smooths the curve; outside the 8-pixel corners nothing is painted, so the
        // parent shows through there.
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(path, VadozPalette::elevated());
    }
};

// The question a card was drawn for, which its answers go to and no other.
DrawnPrompt drawnEscalation(const VadozModel &model, const EscalationCardModel &card)
{
    // Copies the prompt out of the shared snapshot and replaces only the question ID. The copy is
    // fixed when set() runs, so a later change of the model does not redirect an answer to another
    // prompt.
    DrawnPrompt drawn = model.state()->card.drawn;
    drawn.escalationQuestionID = card.questionID;
    return drawn;
}

} // namespace

// Builds the widgets in reading order, top to bottom. The option layout starts empty, and set()
// decides which of the optional parts are visible; hidden ones take no room in the column.
EscalationCardView::EscalationCardView(VadozModel &model, EscalationCommands &commands, ClipboardWriting *clipboard,
                                       QWidget *parent)
    : QWidget(parent), m_model(model), m_commands(commands)
{
    setObjectName(QStringLiteral("escalation-card"));
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(9);
    auto *workerBox = new ElevatedBox(this);
    auto *workerLayout = new QVBoxLayout(workerBox);
    workerLayout->setContentsMargins(8, 8, 8, 8);
    m_workerLine = new StyledRunsLabel(workerBox);
    m_workerLine->setObjectName(QStringLiteral("escalation-worker-line"));
    workerLayout->addWidget(m_workerLine);
    stack->addWidget(workerBox);
    // styledLabel() is given no parent here; adding the label to the layout installed on this card
    // makes the card its parent and so its owner.
    m_header = styledLabel({}, expandedFont(8, QFont::Bold, FontDesign::rounded), VadozPalette::secondaryText(), true);
    stack->addWidget(m_header);
    m_question = styledLabel({}, expandedFont(13, QFont::DemiBold), VadozPalette::primaryText(), true);
    m_question->setObjectName(QStringLiteral("escalation-question"));
    stack->addWidget(m_question);
    m_status = styledLabel({}, expandedFont(10, QFont::DemiBold), VadozPalette::secondaryText(), true);
    stack->addWidget(m_status);
    m_outcome = styledLabel({}, expandedFont(10, QFont::DemiBold), VadozPalette::secondaryText(), true);
    m_outcome->setObjectName(QStringLiteral("escalation-outcome"));
    stack->addWidget(m_outcome);
    m_floor = new HardFloorConfirmView(clipboard, this);
    stack->addWidget(m_floor);
    m_options = new QVBoxLayout;
    m_options->setSpacing(9);
    stack->addLayout(m_options);
    m_errorRow = new QWidget(this);
    auto *errorLayout = new QHBoxLayout(m_errorRow);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    errorLayout->setSpacing(5);
    auto *errorIcon = new QLabel(m_errorRow);
    errorIcon->setPixmap(symbolIcon(VadozSymbol::exclamationCircle, VadozPalette::blocked(), 11).pixmap(11, 11));
    errorLayout->addWidget(errorIcon, 0, Qt::AlignTop);
    m_error = styledLabel({}, expandedFont(10, QFont::Medium), VadozPalette::blocked(), true);
    m_error->setObjectName(QStringLiteral("escalation-error"));
    errorLayout->addWidget(m_error, 1);
    stack->addWidget(m_errorRow);
}

// m_rows is sorted by option index, not by place on the card, so the order is rebuilt from
// m_shownOrder. If option 2 is recommended, the result is 2, 0, 1. at() throws for an unknown
// index, so both members have to be changed together, as set() does.
std::vector<PiChoiceRow *> EscalationCardView::optionRows() const
{
    std::vector<PiChoiceRow *> rows;
    for (const std::int64_t index : m_shownOrder)
        rows.push_back(m_rows.at(index));
    return rows;
}

void EscalationCardView::set(const EscalationCardModel &card)
{
    m_card = card;
    // Row click handlers read m_drawn when they fire, so replacing it here also redirects rows
    // kept from an earlier card to the question now shown.
    m_drawn = drawnEscalation(m_model, card);
    const EscalationCardLayout::WorkerLine worker = EscalationCardLayout::workerLine(card);
    const QFont regular = expandedFont(10);
    const QFont bold = expandedFont(10, QFont::Bold);
    const QColor colour = VadozPalette::secondaryText();
    m_workerLine->setRuns({{qs(worker.lead), regular, colour},
                           {qs(worker.tab), bold, colour},
                           {qs(worker.middle), regular, colour},
                           {qs(worker.orchestrator), bold, colour}});
    m_header->setVisible(card.header.has_value());
    PlainTextLabel::setText(m_header, card.header ? qs(text::displayField(*card.header)).toUpper() : QString());
    PlainTextLabel::setText(m_question, qs(text::displayText(card.question)));
    PlainTextLabel::setText(m_status, qs(card.status));

    const EscalationCardLayout::State state = EscalationCardLayout::state(card);
    const std::optional<HardFloorVerdict> floor = card.floor();
    m_outcome->setVisible(state != EscalationCardLayout::State::answerable);
    // Reading sentAnswer relies on state() returning sent only for a card that has one. For an
    // answerable card the label keeps its old text, which is hidden.
    if (state == EscalationCardLayout::State::sent)
        PlainTextLabel::setText(m_outcome, qs(EscalationCardLayout::sentLine(text::displayField(*card.sentAnswer))));
    else if (state == EscalationCardLayout::State::undeliverable)
        PlainTextLabel::setText(m_outcome, QString::fromUtf8(EscalationCardLayout::undeliverableText));
    setFont(expandedFont(10));
    m_outcome->setFont(state == EscalationCardLayout::State::sent ? expandedFont(10, QFont::DemiBold)
                                                                  : expandedFont(10));
    // A card that was sent or cannot be delivered may still carry a floor; the block is then
    // filled but stays hidden, since nothing is left to confirm.
    m_floor->setVisible(state == EscalationCardLayout::State::answerable && floor.has_value());
    if (floor)
        m_floor->set(*floor, "pi", std::nullopt, false);

    // Stays empty unless the card is answerable, in which case the steps below remove the rows of
    // the previous card.
    std::vector<EscalationCardLayout::OptionRow> rows;
    if (state == EscalationCardLayout::State::answerable) {
        const std::shared_ptr<const VadozDisplayState> shown = m_model.state();
        rows = EscalationCardLayout::optionRows(
            card, shown->card.floorArmed, shown->escalations.sending.contains(card.questionID), shown->card.settling);
    }
    // Empties the layout so the rows can be added again in their new order. takeAt() hands over
    // the layout item, and deleting that leaves the row widget alive, still owned by the card and
    // listed in m_rows.
    while (m_options->count() > 0)
        delete m_options->takeAt(0);
    // Rows still needed move from m_rows to kept, and what remains is deleted. With old rows 0, 1,
    // 2 and new rows 2, 0, the views 2 and 0 are reused and 1 goes. This relies on an index
    // appearing once in the new rows.
    std::map<std::int64_t, PiChoiceRow *> kept;
    m_shownOrder.clear();
    for (const EscalationCardLayout::OptionRow &row : rows) {
        PiChoiceRow *view = nullptr;
        if (auto found = m_rows.find(row.index); found != m_rows.end()) {
            view = found->second;
            m_rows.erase(found);
        } else {
            view = new PiChoiceRow(this);
            // Connected only when the row is created, because connecting again on reuse would send
            // an answer twice per click. The handler holds the index, not the text, so it sends
            // what m_rowAnswers has at the click.
            connect(view, &QAbstractButton::clicked, this,
                    [this, index = row.index] { m_commands.answerEscalation(m_rowAnswers[index], m_drawn); });
        }
        m_rowAnswers[row.index] = row.answer;
        view->setObjectName(QStringLiteral("escalation-option-%1").arg(row.number));
        // The dimmed look and the enabled state are set apart: a row of a settling question looks
        // inactive but can still deliver its click.
        view->setFields({row.number, row.label, row.description, row.isRecommended, std::nullopt, !row.isDimmed});
        view->setEnabled(row.isPressable);
        // Applied for false as well, since a reused row may have been the Return default on the
        // previous card.
        DefaultActionIf::apply(view, row.isReturnDefault, ReturnDefaultRank::recommendedChoice);
        // A child created under an already visible parent starts hidden, so a new row is shown
        // explicitly.
        view->show();
        m_options->addWidget(view);
        kept[row.index] = view;
        m_shownOrder.push_back(row.index);
    }
    for (auto &[index, view] : m_rows)
        delete view;
    m_rows = std::move(kept);

    const std::shared_ptr<const VadozDisplayState> shown = m_model.state();
    // Errors are filed by question ID, so a failure of another question does not appear on this
    // card.
    const auto error = shown->escalations.errors.find(card.questionID);
    const bool hasError = error != shown->escalations.errors.end();
    m_errorRow->setVisible(hasError);
    PlainTextLabel::setText(m_error, hasError ? qs(error->second) : QString());
}

EscalationShelf::EscalationShelf(VadozModel &model, EscalationCommands &commands, CardCommands &card, QWidget *parent)
    : QWidget(parent), m_model(model), m_commands(commands), m_card(card)
{
    setObjectName(QStringLiteral("escalation-shelf"));
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(14, 10, 14, 10);
    stack->setSpacing(7);
    m_floorRow = new QWidget(this);
    auto *floorLayout = new QHBoxLayout(m_floorRow);
    floorLayout->setContentsMargins(0, 0, 0, 0);
    floorLayout->setSpacing(6);
    m_floorField = HardFloorActions::makeConfirmationField(m_floorRow);
    floorLayout->addWidget(m_floorField, 1);
    m_deny = HardFloorActions::makeDenyButton(m_floorRow);
    floorLayout->addWidget(m_deny);
    stack->addWidget(m_floorRow);

    auto *answerRow = new QHBoxLayout;
    answerRow->setSpacing(7);
    m_answer = new QLineEdit(this);
    m_answer->setObjectName(QStringLiteral("escalation-answer-field"));
    m_answer->setPlaceholderText(QStringLiteral("Type an answer…"));
    styleField(m_answer, expandedFont(11));
    answerRow->addWidget(m_answer, 1);
    m_send = new QPushButton(QStringLiteral("Send"), this);
    m_send->setObjectName(QStringLiteral("escalation-send"));
    m_send->setIcon(symbolIcon(VadozSymbol::arrowUp, VadozPalette::primaryText()));
    styleBorderedButton(m_send, VadozPalette::primaryText(), VadozPalette::disabledText());
    answerRow->addWidget(m_send);
    stack->addLayout(answerRow);
    m_origin = new StyledRunsLabel(this);
    m_origin->setObjectName(QStringLiteral("escalation-origin-line"));
    stack->addWidget(m_origin);

    // textEdited fires for the user's edits but not for setText(), so refresh() writing to the
    // field cannot call back into this handler. The model is updated first because refresh()
    // copies the model's text into the field; in the other order the keystroke would be
    // overwritten.
    connect(m_floorField, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_card.setSelectedFloorConfirmation(text.toStdString());
        refresh();
    });
    // Deny goes out as an ordinary answer text and needs neither the typed confirmation nor
    // anything in the answer field.
    connect(m_deny, &QPushButton::clicked, this, [this] { m_commands.answerEscalation("Deny", m_drawn); });
    // The draft is stored under the shown question's ID, so switching between questions keeps a
    // separate text for each.
    connect(m_answer, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_commands.setEscalationDraft(m_shown.questionID, text.toStdString());
        refresh();
    });
    connect(m_answer, &QLineEdit::returnPressed, this, [this] {
        if (EscalationCardLayout::returnSends(m_hasFloor))
            m_commands.answerEscalation(m_answer->text().toStdString(), m_drawn);
    });
    connect(m_send, &QPushButton::clicked, this,
            [this] { m_commands.answerEscalation(m_answer->text().toStdString(), m_drawn); });
}

void EscalationShelf::set(const EscalationCardModel &card)
{
    // The question ID and the floor flag have to be stored before refresh() runs, as it looks up
    // the draft by the one and judges Send by the other.
    m_shown = card;
    m_drawn = drawnEscalation(m_model, card);
    const std::optional<HardFloorVerdict> floor = card.floor();
    m_hasFloor = floor.has_value();
    m_floorRow->setVisible(m_hasFloor);
    if (floor)
        m_floorField->setPlaceholderText(qs(HardFloorTexts::placeholder(*floor)));
    const EscalationCardLayout::OriginLine origin = EscalationCardLayout::originLine(card);
    const QFont regular = expandedFont(9);
    m_origin->setRuns({{qs(origin.lead), regular, VadozPalette::tertiaryText()},
                       {qs(origin.origin), expandedFont(9, QFont::Bold), VadozPalette::primaryText()},
                       {qs(origin.tail), regular, VadozPalette::tertiaryText()}});
    refresh();
}

void EscalationShelf::refresh()
{
    const std::shared_ptr<const VadozDisplayState> state = m_model.state();
    const auto draft = state->escalations.drafts.find(m_shown.questionID);
    // A question without a draft gives an empty string, which clears the text left from the
    // question shown before.
    const QString draftText = draft == state->escalations.drafts.end() ? QString() : qs(draft->second);
    // setText() moves the cursor to the end and drops the selection and undo history. Writing only
    // on a difference lets the user edit in the middle of the text while refresh() runs after each
    // keystroke.
    if (m_answer->text() != draftText)
        m_answer->setText(draftText);
    const QString typed = qs(state->card.floorConfirmation);
    if (m_floorField->text() != typed)
        m_floorField->setText(typed);
    const bool sending = state->escalations.sending.contains(m_shown.questionID);
    // A question still settling on the screen takes no answer; the field keeps taking a draft.
    const bool settling = state->card.settling;
    // Deny ignores the armed state and the draft; only a running send or a settling question
    // blocks it. Send has the same two blocks and also needs usable text and, by sendEnabled(),
    // the right floor state.
    m_deny->setEnabled(!sending && !settling);
    m_send->setEnabled(!settling && EscalationCardLayout::sendEnabled(draftText.toStdString(), m_hasFloor,
                                                                      state->card.floorArmed, sending));
}

void EscalationShelf::paintEvent(QPaintEvent *)
{
    // The shelf has no background of its own, so without this fill the parent would show in the
    // margins and between the fields.
    QPainter painter(this);
    painter.fillRect(rect(), VadozPalette::surface());
}

} // namespace velquin
