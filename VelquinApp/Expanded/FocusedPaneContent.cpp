/*
 * Fills the card body with the branch that fits the selected item's status, or leaves it blank
 * while no item is set. Both setItem() and the model's changed signal lead to refresh(), which
 * re-reads the model's card state and shows or hides widgets to match. For a blocked agent it
 * hands over to showBlocked(), which takes its list of parts from FocusedPaneContentLayout and
 * calls showDetail() when there is a prompt. The widgets share one vertical layout, so their place
 * in it is their order on screen. The output preview, prompt detail and floor confirmation are
 * built on first need and then reused.
 */
#include "VelquinApp/Expanded/FocusedPaneContent.h"

#include "Platform/Desktop/ClipboardWriting.h"
#include "VelquinApp/AskDetail/AskDetailStyle.h"
#include "VelquinApp/AskDetail/InteractionDetailView.h"
#include "VelquinApp/AskDetail/ShelfWidgets.h"
#include "VelquinApp/AskDetail/WorkingOutputPreview.h"
#include "VelquinApp/ViewModel/VadozCommands.h"
#include "VelquinApp/ViewModel/VadozModel.h"
#include "VelquinApp/WidgetKit/AttentionNote.h"
#include "VelquinApp/WidgetKit/ExpandedStyle.h"
#include "VelquinApp/WidgetKit/HardFloorConfirmView.h"
#include "VelquinApp/WidgetKit/StaleDraftBanner.h"
#include "VelquinApp/WidgetKit/StatusBanner.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace velquin {

namespace {

using FocusedPaneContentLayout::Branch;
using FocusedPaneContentLayout::Element;

// Takes the place of a null clipboard, so that the code below needs no null checks; text handed to
// it is dropped.
class NoClipboard final : public ClipboardWriting {
public:
    void setText(const std::string &) override {}
};

} // namespace

FocusedPaneContent::FocusedPaneContent(VadozModel &model, CardCommands &commands, ClipboardWriting *clipboard,
                                       QWidget *parent)
    : QWidget(parent), m_model(model), m_commands(commands), m_clipboard(clipboard)
{
    // showDetail() dereferences m_clipboard, so it must be non-null from here on. m_ownClipboard
    // owns the substitute, while a clipboard passed in by the caller is borrowed and has to
    // outlive its use here.
    if (!m_clipboard) {
        m_ownClipboard = std::make_unique<NoClipboard>();
        m_clipboard = m_ownClipboard.get();
    }
    setObjectName(QStringLiteral("focused-pane-body"));
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(9);

    // First, above the prompt: the notice of an answer that found the prompt changed, with its
    // re-read, so the person sees why the press sent nothing however tall the new prompt is.
    m_changedNote = new AttentionNote(AttentionNote::Tone::warn, FocusedPaneContentLayout::changedHeadline,
                                      std::string(FocusedPaneContentLayout::changedDetailText), std::nullopt, this);
    m_changedNote->setObjectName(QStringLiteral("changed-prompt-note"));
    stack->addWidget(m_changedNote);
    m_reReadRow = new QWidget(this);
    auto *reReadLayout = new QHBoxLayout(m_reReadRow);
    reReadLayout->setContentsMargins(0, 0, 0, 0);
    auto *reRead = new QPushButton(QString::fromUtf8(FocusedPaneContentLayout::reReadTitle), m_reReadRow);
    reRead->setObjectName(QStringLiteral("re-read-live-ask"));
    ShelfWidgets::styleProminent(reRead, VadozPalette::action());
    connect(reRead, &QPushButton::clicked, this, [this] { m_commands.reReadSelected(); });
    reReadLayout->addWidget(reRead);
    reReadLayout->addStretch(1);
    stack->addWidget(m_reReadRow);
    m_staleDraft = new StaleDraftBanner(commands, this);
    stack->addWidget(m_staleDraft);

    // This label also marks a position: showDetail() inserts the detail view just before it, which
    // puts the prompt below the notices and above the error banner. Moving the label moves the
    // prompt with it.
    m_reading = styledLabel(QString::fromUtf8("\u25CC ") + QString::fromUtf8(FocusedPaneContentLayout::readingText),
                            expandedFont(11), VadozPalette::secondaryText(), false, this);
    m_reading->setObjectName(QStringLiteral("reading-live-prompt"));
    stack->addWidget(m_reading);
    m_noStructured = styledLabel(QString::fromUtf8(FocusedPaneContentLayout::noStructuredPromptText), expandedFont(10),
                                 VadozPalette::critical(), true, this);
    m_noStructured->setObjectName(QStringLiteral("no-structured-prompt"));
    stack->addWidget(m_noStructured);
    m_error = new StatusBanner({}, VadozSymbol::exclamationCircle, VadozPalette::critical(), this);
    m_error->setObjectName(QStringLiteral("pane-error-banner"));
    stack->addWidget(m_error);

    m_summary = styledLabel({}, expandedFont(10), VadozPalette::secondaryText(), true, this);
    m_summary->setObjectName(QStringLiteral("done-summary"));
    stack->addWidget(m_summary);
    m_idle = new QWidget(this);
    m_idle->setObjectName(QStringLiteral("idle-invitation"));
    auto *idleRow = new QHBoxLayout(m_idle);
    idleRow->setContentsMargins(0, 0, 0, 0);
    idleRow->setSpacing(8);
    idleRow->addWidget(
        styledLabel(QString::fromUtf8("\u270E"), expandedFont(13), VadozPalette::action(), false, m_idle), 0,
        Qt::AlignTop);
    auto *idleTexts = new QVBoxLayout;
    idleTexts->setSpacing(3);
    idleTexts->addWidget(styledLabel(QString::fromUtf8(FocusedPaneContentLayout::idleHeading),
                                     expandedFont(11, QFont::DemiBold), VadozPalette::primaryText(), false, m_idle));
    idleTexts->addWidget(styledLabel(QString::fromUtf8(FocusedPaneContentLayout::idleDetail), expandedFont(10),
                                     VadozPalette::secondaryText(), true, m_idle));
    idleRow->addLayout(idleTexts, 1);
    stack->addWidget(m_idle);
    m_noPending = styledLabel(QString::fromUtf8(FocusedPaneContentLayout::noPendingText), expandedFont(10),
                              VadozPalette::secondaryText(), false, this);
    m_noPending->setObjectName(QStringLiteral("no-pending-prompt"));
    stack->addWidget(m_noPending);

    // The refresh that follows runs before any item is set, so the widgets built above start out
    // hidden.
    connect(&m_model, &VadozModel::changed, this, &FocusedPaneContent::refresh);
    refresh();
}

// Defined here because m_ownClipboard's deleter needs the complete ClipboardWriting type, which
// the header only forward-declares.
FocusedPaneContent::~FocusedPaneContent() = default;

void FocusedPaneContent::setItem(std::optional<InteractionAttentionDisplayModel> item)
{
    m_item = std::move(item);
    refresh();
}

void FocusedPaneContent::refresh()
{
    // An empty optional compares unequal to every Branch value, so without an item all the branch
    // tests below are false and the body stays blank.
    const std::optional<Branch> branch =
        m_item ? std::optional<Branch>(FocusedPaneContentLayout::branch(m_item->status)) : std::nullopt;
    if (branch == Branch::blocked) {
        showBlocked(*m_item);
    } else {
        // Cleared along with hiding the widgets, so that blockedElements() does not go on
        // describing a prompt that is no longer shown.
        m_elements.clear();
        for (QWidget *widget : std::initializer_list<QWidget *>{m_changedNote, m_reReadRow, m_staleDraft, m_reading,
                                                                m_noStructured, m_error})
            widget->setVisible(false);
        // Hidden rather than deleted: the next blocked prompt reuses this view through setInput().
        if (m_detail)
            m_detail->setVisible(false);
    }
    if (branch == Branch::workingOutput) {
        // The preview is created the first time an agent is seen working and goes in just before
        // the summary. Later passes give the existing one the new activity.
        if (!m_working) {
            m_working = new WorkingOutputPreview(m_commands, m_model.state()->card.activity, this);
            m_working->setObjectName(QStringLiteral("working-output"));
            static_cast<QVBoxLayout *>(layout())->insertWidget(layout()->indexOf(m_summary), m_working);
        } else {
            m_working->setState(m_model.state()->card.activity);
        }
    }
    // Done outside the branch above, because a preview left from an earlier working status must
    // also disappear when the status changes.
    if (m_working)
        m_working->setVisible(branch == Branch::workingOutput);
    m_summary->setVisible(branch == Branch::doneSummary);
    if (branch == Branch::doneSummary)
        m_summary->setText(qs(m_item->summary));
    m_idle->setVisible(branch == Branch::idleInvitation);
    m_noPending->setVisible(branch == Branch::noPendingPrompt);
}

void FocusedPaneContent::showBlocked(const InteractionAttentionDisplayModel &item)
{
    // Local copies, which stay unchanged for the whole call; showDetail() gets a reference into
    // this one.
    const std::optional<PaneInteractionState> state = m_model.state()->card.interaction;
    const std::optional<std::string> changed = m_model.state()->card.changedUnderYou;
    m_elements = FocusedPaneContentLayout::blockedElements({state, changed});
    auto shows = [&](Element element) {
        return std::find(m_elements.begin(), m_elements.end(), element) != m_elements.end();
    };

    // Must be read before the setVisible() below, or the change from hidden to shown is lost.
    // isVisibleTo(this) ignores whether the card itself is on screen. The first refresh with the
    // notice gives true and scrolls to the top; the next one, with the notice still up, gives
    // false, so model changes do not undo the person's own scrolling.
    const bool noteAppears = shows(Element::changedNote) && !m_changedNote->isVisibleTo(this);
    m_changedNote->setVisible(shows(Element::changedNote));
    if (changed)
        m_changedNote->set(AttentionNote::Tone::warn, FocusedPaneContentLayout::changedHeadline,
                           FocusedPaneContentLayout::changedDetail(*changed),
                           FocusedPaneContentLayout::changedFootnote(*changed));
    m_reReadRow->setVisible(shows(Element::reReadRow));
    m_staleDraft->setVisible(shows(Element::staleDraftBanner));
    // The banner's text follows the draft even while the banner is hidden, so it is current when a
    // stale draft brings it up.
    if (state)
        m_staleDraft->setDraftText(state->draft.text);
    m_reading->setVisible(shows(Element::readingSpinner));
    m_noStructured->setVisible(shows(Element::noStructuredPrompt));
    m_error->setVisible(shows(Element::errorBanner));
    if (state && state->error)
        m_error->set(qs(*state->error), VadozSymbol::exclamationCircle, VadozPalette::critical());
    // blockedElements() lists detailView only when the state and its interaction are both present,
    // which is what allows the dereference here and the one at the start of showDetail().
    if (shows(Element::detailView))
        showDetail(item, *state);
    else if (m_detail)
        m_detail->setVisible(false);
    if (noteAppears)
        bringCardTopIntoView();
}

// The notice stands at the top of the card's body, under the card's header: a card scrolled down
// (to read a long command, or left there by the taller prompt before) is taken back to its top.
void FocusedPaneContent::bringCardTopIntoView()
{
    // Climbs the whole parent chain because a QScrollArea's content is a child of its viewport,
    // not of the area itself. The nearest scroll area is reset and the climb ends; with none
    // above, nothing happens.
    for (QWidget *up = parentWidget(); up; up = up->parentWidget()) {
        if (auto *scroll = qobject_cast<QScrollArea *>(up)) {
            scroll->verticalScrollBar()->setValue(0);
            return;
        }
    }
}

void FocusedPaneContent::showDetail(const InteractionAttentionDisplayModel &item, const PaneInteractionState &state)
{
    // Requires state.interaction to hold a value. The reference points into the caller's state,
    // which outlives this call.
    const PendingInteraction &interaction = *state.interaction;
    // A prompt of unknown kind gets no recommended order even if the model holds one; the other
    // card values are passed on as they are.
    InteractionDetailInput input{.interaction = interaction,
                                 .phase = state.phase,
                                 .recommended = interaction.kind == InteractionKind::unknown
                                                    ? std::nullopt
                                                    : m_model.state()->card.recommendedOrder,
                                 .floor = m_model.state()->card.hardFloor,
                                 .floorArmed = m_model.state()->card.floorArmed,
                                 .settling = m_model.state()->card.settling,
                                 .recommendedChoice = m_model.state()->card.recommendedChoice};
    // A new view receives the input through its constructor, so setInput() is needed only when the
    // view already exists.
    if (!m_detail) {
        m_detail = new InteractionDetailView(m_model, m_commands, *m_clipboard, input, this);
        m_detail->setObjectName(QStringLiteral("interaction-detail"));
        static_cast<QVBoxLayout *>(layout())->insertWidget(layout()->indexOf(m_reading), m_detail);
    } else {
        m_detail->setInput(input);
    }
    m_detail->setVisible(true);
    // The confirmation is created once, as a child of the detail view, and refilled on later
    // passes. Dereferencing input.floor below relies on showsFloorConfirm() being true only while
    // a floor is present.
    if (input.showsFloorConfirm()) {
        if (!m_floorConfirm) {
            m_floorConfirm = new HardFloorConfirmView(m_clipboard, m_detail);
            m_detail->setFloorConfirm(m_floorConfirm);
        }
        // The agent ID in the prompt's own evidence wins; the item's display name is used when the
        // evidence has none.
        const std::string agent = interaction.evidence.agentID.value_or(item.agentName);
        m_floorConfirm->set(*input.floor, agent, m_model.state()->card.cwd,
                            interaction.kind == InteractionKind::approval);
    }
}

} // namespace velquin
