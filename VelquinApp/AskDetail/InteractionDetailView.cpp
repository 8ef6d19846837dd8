#include "VelquinApp/AskDetail/InteractionDetailView.h"

#include "HerdrClient/Interaction/InteractionDisplayModel.h"
#include "VelquinApp/AskDetail/AskDetailStyle.h"
#include "VelquinApp/AskDetail/ChoiceRowView.h"
#include "VelquinApp/AskDetail/CommandCardView.h"
#include "VelquinApp/AskDetail/DiffCardView.h"
#include "VelquinApp/AskDetail/InteractionChoiceButton.h"
#include "VelquinApp/AskDetail/ProgressHeaderView.h"
#include "VelquinApp/ViewModel/PressLog.h"
#include "VelquinApp/ViewModel/VadozCommands.h"
#include "VelquinApp/ViewModel/VadozModel.h"
#include "VelquinApp/WidgetKit/PiChoiceRow.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace velquin {

using AskDetailStyle::qt;

namespace {

// Caps a wrapping label at that many lines; what does not fit is cut at the bottom edge.
constexpr int screenPreviewLines = 12;

void limitLines(QLabel *label, int lines) { label->setMaximumHeight(label->fontMetrics().lineSpacing() * lines + 2); }

} // namespace

InteractionDetailView::InteractionDetailView(VadozModel &model, CardCommands &commands, ClipboardWriting &clipboard,
                                             InteractionDetailInput input, QWidget *parent)
    : QWidget(parent), m_model(model), m_commands(commands), m_clipboard(clipboard), m_input(std::move(input))
{
    setObjectName(QStringLiteral("interaction-detail"));
    setFocusPolicy(Qt::ClickFocus);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_shortcuts = shortcutLabels();
    rebuild();
    connect(&m_model, &VadozModel::changed, this, &InteractionDetailView::refresh);
}

void InteractionDetailView::setInput(InteractionDetailInput input)
{
    if (input == m_input)
        return;
    const DetailRedraw redraw = detailRedraw(m_input, input);
    if (input.interaction.fingerprint() != m_input.interaction.fingerprint())
        m_hovered.reset();
    m_input = std::move(input);
    // A re-read of the same prompt keeps the controls a person may be pressing; a prompt that has
    // settled is restyled where it stands.
    if (redraw == DetailRedraw::rebuild)
        rebuild();
    else if (redraw == DetailRedraw::settling)
        restyleSettling();
}

void InteractionDetailView::setFloorConfirm(QWidget *panel)
{
    if (m_floorConfirm == panel)
        return;
    if (m_floorConfirm)
        m_floorConfirm->hide();
    m_floorConfirm = panel;
    if (panel) {
        panel->setParent(this);
        panel->hide();
    }
    rebuild();
}

void InteractionDetailView::refresh()
{
    std::vector<std::optional<std::string>> shortcuts = shortcutLabels();
    if (shortcuts != m_shortcuts) {
        m_shortcuts = std::move(shortcuts);
        rebuild();
        return;
    }
    for (ChoiceRowView *row : m_rows)
        row->refresh();
}

std::vector<std::optional<std::string>> InteractionDetailView::shortcutLabels() const
{
    std::vector<std::optional<std::string>> labels;
    for (std::int64_t index = 0; index < 9; ++index)
        labels.push_back(m_model.state()->choiceShortcutLabel(index));
    return labels;
}

bool InteractionDetailView::framed() const
{
    return !m_input.recommended && m_input.interaction.kind == InteractionKind::approval;
}

void InteractionDetailView::rebuild()
{
    // Every control built below answers the prompt drawn here.
    m_drawn = m_model.state()->card.drawn;
    m_drawn.fingerprint = m_input.interaction.fingerprint();
    qCDebug(lcPress).noquote() << "card rows built for" << pressLogName(m_drawn) << "settling" << m_input.settling;
    if (m_floorConfirm) {
        m_floorConfirm->hide();
        m_floorConfirm->setParent(this);
    }
    // A row held down now would take its click with it: the row built in its place ends it.
    QString pressedRow;
    std::function<void()> press;
    if (m_content) {
        for (const InteractionChoiceButton *button : m_content->findChildren<InteractionChoiceButton *>()) {
            if (std::function<void()> taken = button->takePress()) {
                pressedRow = button->objectName();
                press = std::move(taken);
            }
        }
    }
    m_rows.clear();
    m_flowRows.clear();
    m_defaultChoice.reset();
    delete m_content;
    m_content = new QWidget(this);
    auto *layout = new QVBoxLayout(m_content);
    if (m_input.recommended) {
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(9);
        buildQuestionFlow(layout);
    } else {
        const int inset = framed() ? 10 : 0;
        layout->setContentsMargins(inset, inset, inset, inset);
        layout->setSpacing(8);
        buildPlain(layout);
    }
    static_cast<QVBoxLayout *>(this->layout())->addWidget(m_content);
    m_content->show();
    if (press) {
        auto *row = m_content->findChild<InteractionChoiceButton *>(pressedRow);
        qCDebug(lcPress).noquote() << "the press held on" << pressedRow
                                   << (row ? "goes on in its new row" : "lost its row");
        if (row)
            row->carryPress(std::move(press));
        // The release may come before the layout's turn: the new row is where the old one was.
        this->layout()->activate();
    }
    updateGeometry();
    update();
}

void InteractionDetailView::placeFloorConfirm(QVBoxLayout *layout)
{
    if (!m_floorConfirm)
        return;
    layout->addWidget(m_floorConfirm);
    m_floorConfirm->show();
}

void InteractionDetailView::addTitleRow(QVBoxLayout *layout, const std::optional<std::string> &tag,
                                        const std::optional<std::string> &title, int titleSize)
{
    // Wider than this, a heading would crowd the title into a narrow column.
    constexpr int widestTagBeside = 160;
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    if (tag) {
        auto *capsule = new CapsuleLabel(qt(*tag), AskDetailStyle::font(9, QFont::Bold), VadozPalette::primaryText(),
                                         VadozPalette::selected(), 6, 2, m_content);
        capsule->setObjectName(QStringLiteral("question-header-tag"));
        if (capsule->sizeHint().width() <= widestTagBeside) {
            row->addWidget(capsule, 0, Qt::AlignTop);
        } else {
            capsule->setWrapping();
            layout->addWidget(capsule);
        }
    }
    if (title) {
        QLabel *label = AskDetailStyle::label(qt(*title), AskDetailStyle::font(titleSize, QFont::DemiBold),
                                              VadozPalette::primaryText(), true, m_content);
        label->setObjectName(QStringLiteral("interaction-title"));
        row->addWidget(label, 1);
    } else {
        row->addStretch(1);
    }
    layout->addLayout(row);
}

QLabel *InteractionDetailView::promptTextLabel(const std::string &text)
{
    QLabel *body = AskDetailStyle::label(qt(text), AskDetailStyle::font(10, QFont::Normal, true),
                                         VadozPalette::secondaryText(), true, m_content);
    body->setObjectName(QStringLiteral("interaction-body"));
    return body;
}

QWidget *InteractionDetailView::cutNotice(const std::string &sentence)
{
    const std::string text = std::string(AskDetailSymbol::exclamationTriangle) + " " + sentence;
    QLabel *notice = AskDetailStyle::label(qt(text), AskDetailStyle::font(10, QFont::Medium), VadozPalette::blocked(),
                                           true, m_content);
    notice->setObjectName(QStringLiteral("interaction-cut-notice"));
    return notice;
}

void InteractionDetailView::buildPlain(QVBoxLayout *layout)
{
    using Element = PlainDetailLayout::Element;
    const PendingInteraction &interaction = m_input.interaction;
    const InteractionDisplayModel display(interaction);
    const PlainDetailLayout plain = plainDetailLayout(m_input);
    for (const Element element : plain.elements) {
        switch (element) {
        case Element::progressHeader:
            if (const std::optional<ProgressHeaderState> header = progressHeaderState(interaction, m_input.phase))
                layout->addWidget(new ProgressHeaderView(m_commands, m_drawn, *header, m_content));
            break;
        case Element::title: addTitleRow(layout, plain.headerTag, plain.title, 13); break;
        case Element::userContext: {
            QLabel *context =
                AskDetailStyle::label(qt(display.userContextLine.value_or("")), AskDetailStyle::font(10, QFont::Medium),
                                      VadozPalette::secondaryText(), true, m_content);
            context->setObjectName(QStringLiteral("interaction-user-context"));
            context->setAccessibleName(context->text());
            limitLines(context, 2);
            layout->addWidget(context);
            break;
        }
        case Element::cutNotice: layout->addWidget(cutNotice(plain.cutNotice.value_or(""))); break;
        case Element::floorConfirm: placeFloorConfirm(layout); break;
        case Element::evidenceCard:
            if (const auto *command = std::get_if<InteractionCommandEvidence>(&*interaction.contentEvidence))
                layout->addWidget(new CommandCardView(commandCardState(*command), m_clipboard, m_content));
            else if (const auto *diff = std::get_if<InteractionDiffEvidence>(&*interaction.contentEvidence))
                layout->addWidget(new DiffCardView(diffCardState(*diff), m_content));
            break;
        case Element::promptText: {
            const int lines = plain.promptTextIsScreen ? screenPreviewLines : 8;
            const std::string text = plain.promptTextIsScreen
                                         ? screenTail(display.body.value_or(""), static_cast<std::size_t>(lines))
                                         : plain.promptText.value_or("");
            QLabel *body = promptTextLabel(text);
            // A wrapped screen line can still overflow the box: its bottom, where the prompt is, stays.
            // Selectable text would be laid out from the top, so the screen is left unselectable.
            if (plain.promptTextIsScreen)
                body->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
            else
                AskDetailStyle::setSelectable(body);
            limitLines(body, lines);
            layout->addWidget(body);
            break;
        }
        case Element::choiceRows: {
            ChoiceRowContext context = ChoiceRowContext::of(display, m_input.phase, m_input.floor.has_value(),
                                                            m_input.floorArmed, m_input.recommendedChoice);
            context.settling = m_input.settling;
            for (const InteractionDisplayChoice &choice : display.choices) {
                std::optional<std::string> shortcut;
                if (choice.index >= 0 && choice.index < 9)
                    shortcut = m_shortcuts[static_cast<std::size_t>(choice.index)];
                auto *row = new ChoiceRowView(
                    m_model, m_commands, m_drawn, choiceRowState(choice, context, shortcut), m_input.phase,
                    [this](std::int64_t index, bool entered) { hoverChanged(index, entered); }, m_content);
                row->setHoveredChoiceIndex(m_hovered);
                m_rows.push_back(row);
                layout->addWidget(row);
            }
            break;
        }
        }
    }
}

ChoiceShortcutLookup InteractionDetailView::shortcutLookup() const
{
    return [this](std::int64_t index) -> std::optional<std::string> {
        if (index < 0 || index >= static_cast<std::int64_t>(m_shortcuts.size()))
            return std::nullopt;
        return m_shortcuts[static_cast<std::size_t>(index)];
    };
}

void InteractionDetailView::restyleSettling()
{
    if (m_input.recommended) {
        const QuestionFlowLayout flow = questionFlowLayout(m_input, shortcutLookup());
        m_defaultChoice.reset();
        for (std::size_t i = 0; i < flow.buttons.size() && i < m_flowRows.size(); ++i) {
            PiChoiceRow::Fields fields = m_flowRows[i]->fields();
            fields.isEnabled = flow.buttons[i].isEnabled;
            m_flowRows[i]->setFields(fields);
            if (flow.buttons[i].isDefault)
                m_defaultChoice = flow.buttons[i].index;
        }
        return;
    }
    const InteractionDisplayModel display(m_input.interaction);
    ChoiceRowContext context =
        ChoiceRowContext::of(display, m_input.phase, m_input.floor.has_value(), m_input.floorArmed);
    context.settling = m_input.settling;
    for (ChoiceRowView *row : m_rows) {
        for (const InteractionDisplayChoice &choice : display.choices)
            if (choice.index == row->state().index)
                row->setDimmed(choiceRowState(choice, context, std::nullopt).isDimmed);
    }
}

void InteractionDetailView::buildQuestionFlow(QVBoxLayout *layout)
{
    const QuestionFlowLayout flow = questionFlowLayout(m_input, shortcutLookup());
    if (flow.showsStepStrip) {
        auto *strip = new QHBoxLayout;
        strip->setSpacing(6);
        for (const StepChip &chip : flow.chips) {
            auto *label = new CapsuleLabel(qt(chip.text), AskDetailStyle::font(9, QFont::DemiBold),
                                           AskDetailStyle::colour(chip.textTone), AskDetailStyle::colour(chip.fill), 7,
                                           3, m_content);
            label->setObjectName(QStringLiteral("question-step-%1").arg(chip.index));
            strip->addWidget(label);
        }
        strip->addStretch(1);
        if (flow.counter) {
            QLabel *counter = AskDetailStyle::label(qt(*flow.counter), AskDetailStyle::font(9, QFont::Medium),
                                                    VadozPalette::secondaryText(), false, m_content);
            counter->setObjectName(QStringLiteral("question-counter"));
            strip->addWidget(counter);
        }
        layout->addLayout(strip);
    }

    addTitleRow(layout, flow.headerTag, flow.title, 14);
    if (flow.titleRest) {
        QLabel *rest = promptTextLabel(*flow.titleRest);
        AskDetailStyle::setSelectable(rest);
        limitLines(rest, 8);
        layout->addWidget(rest);
    }
    if (flow.cutNotice)
        layout->addWidget(cutNotice(*flow.cutNotice));

    if (flow.showsFloorConfirm)
        placeFloorConfirm(layout);

    if (flow.review) {
        for (const std::string &line : flow.review->answerLines) {
            auto *row = new RoundedPanel(8, m_content);
            row->setFill(VadozPalette::elevated());
            auto *rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(10, 6, 10, 6);
            QLabel *answer = AskDetailStyle::label(qt(line), AskDetailStyle::font(11, QFont::Medium),
                                                   VadozPalette::primaryText(), true, row);
            rowLayout->addWidget(answer);
            layout->addWidget(row);
        }
        QString notice = qt(flow.review->notice);
        if (flow.review->noticeWarns)
            notice = qt(AskDetailSymbol::exclamationTriangle) + QLatin1Char(' ') + notice;
        QLabel *label = AskDetailStyle::label(
            notice, AskDetailStyle::font(10, flow.review->noticeWarns ? QFont::Medium : QFont::Normal),
            flow.review->noticeWarns ? VadozPalette::blocked() : VadozPalette::secondaryText(), true, m_content);
        label->setObjectName(QStringLiteral("question-review-notice"));
        layout->addWidget(label);
        return;
    }

    for (const QuestionChoiceButton &choice : flow.buttons) {
        const std::int64_t index = choice.index;
        // The shared choice row draws; the surrounding button takes the clicks and the hover.
        auto *row = new PiChoiceRow;
        row->setFields({static_cast<int>(choice.number), choice.label, choice.description, choice.isRecommended,
                        choice.shortcut, choice.isEnabled});
        row->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->setFocusPolicy(Qt::NoFocus);
        auto *button =
            new InteractionChoiceButton(qt(choice.identifier), row, [&commands = m_commands, index, drawn = m_drawn] {
                commands.respondToSelectedInteraction(InteractionResponseIntent::selectChoice(index), drawn);
            });
        button->setEnabled(choice.takesPress);
        button->setAccessibleName(qt(choice.label));
        if (choice.isDefault)
            m_defaultChoice = index;
        m_flowRows.push_back(row);
        layout->addWidget(button);
    }
}

void InteractionDetailView::hoverChanged(std::int64_t index, bool entered)
{
    const std::optional<std::int64_t> before = m_hovered;
    if (entered)
        m_hovered = index;
    else if (m_hovered == index)
        m_hovered.reset(); // another row may already have claimed it
    if (m_hovered == before)
        return;
    for (ChoiceRowView *row : m_rows)
        row->setHoveredChoiceIndex(m_hovered);
}

void InteractionDetailView::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier &&
        m_defaultChoice) {
        m_commands.respondToSelectedInteraction(InteractionResponseIntent::selectChoice(*m_defaultChoice), m_drawn);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void InteractionDetailView::paintEvent(QPaintEvent *)
{
    if (!framed())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(VadozPalette::withOpacity(VadozPalette::blocked(), 0.42), 1));
    painter.setBrush(VadozPalette::elevated());
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 11, 11);
}

} // namespace velquin
