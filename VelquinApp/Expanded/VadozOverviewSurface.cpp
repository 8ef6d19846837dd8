/*
 * Stacks the blocks of the open overview in one scrolled column and switches them on and off from
 * the model's published state. The constructor builds each block once, in the order it appears
 * from top to bottom; refresh() then sets texts and visibility and emits contentHeightChanged().
 * It runs at construction, on each setSnapshot() and on each show. While the board is visible,
 * refresh() also arms a one-second, one-shot call to tick(), which asks the commands for a new
 * clock; the chain goes on only when a later refresh() arms the next call.
 */
#include "VelquinApp/Expanded/VadozOverviewSurface.h"

#include "VelquinApp/WidgetKit/UpdateNoticeBanner.h"

#include "VelquinApp/Expanded/AttentionBoardView.h"
#include "VelquinApp/Expanded/OverviewLayout.h"
#include "VelquinApp/ViewModel/VadozCommands.h"
#include "VelquinApp/ViewModel/VadozModel.h"
#include "VelquinApp/WidgetKit/ExpandedStyle.h"
#include "VelquinApp/WidgetKit/PlainTextLabel.h"
#include "VelquinApp/WidgetKit/StatusBanner.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

namespace velquin {

using namespace std::chrono_literals;

namespace {

// A blank rounded bar that stands in for a board row while the first data is awaited. It reads no
// state, so it needs no refresh.
class SkeletonRow : public QWidget {
public:
    explicit SkeletonRow(QWidget *parent) : QWidget(parent) { setFixedHeight(44); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 9, 9);
        painter.fillPath(path, VadozPalette::elevated());
    }
};

} // namespace

// The model, commands and timers are kept as references and must outlive the surface. The update
// commands are not kept here, just passed on to the advice banner.
VadozOverviewSurface::VadozOverviewSurface(VadozModel &model, OverviewCommands &commands, UpdateCommands &updates,
                                           ViewTimers &timers, QWidget *parent)
    : QWidget(parent), m_model(model), m_commands(commands), m_timers(timers)
{
    setObjectName(QStringLiteral("overview-surface"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    // Made without a parent because the scroll area that will hold it is created last, once the
    // column is filled.
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("overview-content"));
    auto *stack = new QVBoxLayout(m_content);
    stack->setContentsMargins(14, 14, 14, 14);
    stack->setSpacing(7);

    m_problem = new StatusBanner(QString::fromUtf8(OverviewLayout::unreachableText), VadozSymbol::warningTriangle,
                                 VadozPalette::critical(), m_content);
    m_problem->setObjectName(QStringLiteral("overview-unreachable"));
    stack->addWidget(m_problem);
    m_staleLine = new QWidget(m_content);
    auto *staleRow = new QHBoxLayout(m_staleLine);
    staleRow->setContentsMargins(0, 0, 0, 0);
    m_staleText = styledLabel({}, expandedFont(9), VadozPalette::tertiaryText());
    m_staleText->setObjectName(QStringLiteral("overview-stale-line"));
    // An ignored width hint lets a long endpoint shrink with the row instead of forcing the whole
    // column wider; the stretch of 1 below gives the text whatever the note beside it leaves over.
    m_staleText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    staleRow->addWidget(m_staleText, 1);
    staleRow->addWidget(
        styledLabel(QString::fromUtf8(OverviewLayout::staleDataNote), expandedFont(9), VadozPalette::tertiaryText()));
    stack->addWidget(m_staleLine);

    m_discoveryProblem = new StatusBanner({}, VadozSymbol::warningTriangle, VadozPalette::critical(), m_content);
    m_discoveryProblem->setObjectName(QStringLiteral("overview-discovery-problem"));
    stack->addWidget(m_discoveryProblem);

    // The callback holds a reference to the commands object itself, not to the constructor's
    // parameter, so it stays valid after construction as long as that object lives.
    m_jump = new JumpNoticeBanner([&commands] { commands.copyJumpAttachCommand(); }, m_content);
    stack->addWidget(m_jump);

    // Above the board, so a long list never pushes it out of sight.
    m_shortcutWarning = new StatusBanner(QString::fromUtf8(OverviewLayout::shortcutWarningText), VadozSymbol::keyboard,
                                         VadozPalette::critical(), m_content);
    m_shortcutWarning->setObjectName(QStringLiteral("overview-shortcut-warning"));
    stack->addWidget(m_shortcutWarning);

    m_placeholder = new QWidget(m_content);
    m_placeholder->setObjectName(QStringLiteral("overview-loading"));
    auto *placeholder = new QVBoxLayout(m_placeholder);
    placeholder->setContentsMargins(0, 0, 0, 0);
    placeholder->setSpacing(7);
    placeholder->addWidget(styledLabel(QStringLiteral("CHECKING HERDR…"),
                                       expandedFont(9, QFont::Bold, FontDesign::rounded),
                                       VadozPalette::secondaryText()));
    // Three bars of 44 with two gaps of 7 between them take 3 * 44 + 2 * 7 = 146 pixels below the
    // heading.
    for (int i = 0; i < 3; ++i)
        placeholder->addWidget(new SkeletonRow(m_placeholder));
    stack->addWidget(m_placeholder);

    m_board = new AttentionBoardView(model, commands, m_content);
    stack->addWidget(m_board);

    m_empty = new QWidget(m_content);
    m_empty->setObjectName(QStringLiteral("overview-empty"));
    // The minimum height leaves room around the icon and the two texts, so the centred alignment
    // of the inner layout has a visible effect even in a short column.
    m_empty->setMinimumHeight(140);
    auto *empty = new QVBoxLayout(m_empty);
    empty->setAlignment(Qt::AlignCenter);
    empty->setSpacing(6);
    auto *emptyIcon = new QLabel(m_empty);
    emptyIcon->setPixmap(symbolIcon(VadozSymbol::terminal, VadozPalette::secondaryText(), 28).pixmap(28, 28));
    emptyIcon->setAlignment(Qt::AlignCenter);
    empty->addWidget(emptyIcon);
    QLabel *emptyTitle =
        styledLabel(QStringLiteral("No agents"), expandedFont(13, QFont::DemiBold), VadozPalette::secondaryText());
    emptyTitle->setAlignment(Qt::AlignCenter);
    empty->addWidget(emptyTitle);
    QLabel *emptyText = styledLabel(QStringLiteral("Start an agent under herdr and it will appear here."),
                                    expandedFont(10), VadozPalette::secondaryText(), true);
    emptyText->setAlignment(Qt::AlignCenter);
    empty->addWidget(emptyText);
    stack->addWidget(m_empty);

    // Two widgets share the update slot: this one-line notice and the advice banner after it.
    // refresh() shows at most one of them.
    m_update = new StatusBanner({}, VadozSymbol::arrowUp, VadozPalette::updateAccent(), m_content);
    m_update->setObjectName(QStringLiteral("overview-update"));
    stack->addWidget(m_update);
    m_updateAdvice = new UpdateNoticeBanner(updates, m_content);
    stack->addWidget(m_updateAdvice);
    // The stretch takes up spare height, so the visible blocks stay together at the top when the
    // column is shorter than the viewport.
    stack->addStretch(1);
    m_scroll = makeVadozScrollArea(m_content, this);
    // Has to come after the scroll area exists, and before the first refresh() so that the board
    // knows its scroll area by the time it gets rows.
    m_board->followScrollArea(m_scroll);
    outer->insertWidget(0, m_scroll, 1);
    // The surface is not visible yet, so this pass sets texts and visibility but neither fills the
    // board nor starts the timer. The item count is still 0 here.
    refresh();
}

VadozOverviewSurface::~VadozOverviewSurface()
{
    // The pending call captures this, so it must not fire after the surface is gone.
    if (m_tick)
        m_timers.cancel(*m_tick);
}

void VadozOverviewSurface::setSnapshot(const VadozDisplaySnapshot &snapshot)
{
    // Only the number of items is taken from the snapshot. What the blocks show is read from the
    // model's state, so that state should already be published when this is called.
    m_itemCount = snapshot.items.size();
    refresh();
}

// Measures the layout inside the scroll area rather than the surface, whose own height says
// nothing about how much content there is to scroll.
double VadozOverviewSurface::contentHeight(int width) const { return layoutHeight(m_content->layout(), width); }

void VadozOverviewSurface::refresh()
{
    // Holding the shared pointer keeps this state alive to the end of the function; the references
    // taken from it below would dangle if a newer state replaced it and nothing else held the old
    // one.
    const std::shared_ptr<const VadozDisplayState> state = m_model.state();
    const std::optional<UpdateManifest> &update = state->panel.pendingUpdate;
    const std::optional<std::string> &discoveryProblem = state->overview.discoveryProblem;
    // Which blocks appear is decided in one place from plain facts. The texts are filled in below,
    // and the dereferences there rely on a flag being raised only when its optional was reported
    // as set.
    const OverviewLayout::Elements shown =
        OverviewLayout::elements(state->panel.connection, m_itemCount, state->panel.jumpNotice.has_value(),
                                 state->panel.hotkeyConflict, update.has_value(), discoveryProblem.has_value());
    m_problem->setVisible(shown.connectionProblem);
    m_staleLine->setVisible(shown.connectionProblem);
    if (shown.connectionProblem) {
        m_problem->set(qs(OverviewLayout::connectionProblemText(state->overview.unreachableReason)),
                       VadozSymbol::warningTriangle, VadozPalette::critical());
        PlainTextLabel::setText(m_staleText, qs(OverviewLayout::staleDataLine(state->overview.unreachableEndpoint)));
    }
    m_discoveryProblem->setVisible(shown.discoveryProblem);
    if (shown.discoveryProblem)
        m_discoveryProblem->set(qs(*discoveryProblem), VadozSymbol::warningTriangle, VadozPalette::critical());
    m_jump->setVisible(shown.jumpNotice);
    if (shown.jumpNotice)
        m_jump->set(*state->panel.jumpNotice);
    // The board slot is a single value, so the placeholder and the board can't both be visible.
    // When it is neither of the two, both are hidden.
    m_placeholder->setVisible(shown.boardSlot == OverviewLayout::BoardSlot::loadingPlaceholder);
    const bool boardShown = shown.boardSlot == OverviewLayout::BoardSlot::board;
    m_board->setVisible(boardShown);
    // Rows are built only where someone sees them: hidden, the surface keeps its old ones, and
    // showing it refreshes it.
    if (boardShown && isVisible()) {
        m_board->setBoard(state->overview.board);
        // An armed call is left alone. Refreshes that come faster than once a second would
        // otherwise stack up calls or keep pushing the next one back.
        if (!m_tick)
            m_tick = m_timers.after(1s, [this] { tick(); });
    } else if (!boardShown && m_tick) {
        // Without a board there are no ages to advance. The ID is cleared as well, so that the
        // next time the board appears a new call can be armed.
        m_timers.cancel(*m_tick);
        m_tick.reset();
    }
    m_empty->setVisible(shown.emptyState);
    m_shortcutWarning->setVisible(shown.shortcutWarning);
    if (shown.shortcutWarning)
        m_shortcutWarning->set(qs(state->panel.hotkeyWarning.value_or(OverviewLayout::shortcutWarningText)),
                               VadozSymbol::keyboard, VadozPalette::critical());
    // The full advice when the checker offers it; the one-line notice otherwise.
    const std::optional<UpdateAdvice::Guidance> &advice = state->overview.updateAdvice;
    // Advice alone is not enough: both update widgets also need the layout's updateNotice flag.
    // With the flag and advice the banner shows, with the flag and no advice the one-line notice,
    // and without the flag neither.
    m_updateAdvice->setVisible(shown.updateNotice && advice.has_value());
    if (advice)
        m_updateAdvice->set(*advice, state->overview.updateCommandCopied);
    m_update->setVisible(shown.updateNotice && !advice);
    if (update)
        m_update->set(QStringLiteral("Velquin ") + qs(update->version) + QStringLiteral(" is available."),
                      VadozSymbol::arrowUp, VadozPalette::updateAccent());
    // Sent after all visibility changes, so a listener that calls contentHeight() measures the new
    // column. It is sent on every refresh, even when the height stayed the same.
    emit contentHeightChanged();
}

// The board's ages advance once a second while it is shown: the model publishes a state built at
// the new time. Hidden (the vadoz collapsed to its pill, or focused on one agent) nobody reads them,
// and rebuilding every row each second was most of what an idle app did.
void VadozOverviewSurface::tick()
{
    // The call has fired, so its ID is spent. It must be cleared before refreshClock(): if that
    // leads back into refresh(), a stale ID would keep the next call from being armed and the ages
    // would stop.
    m_tick.reset();
    if (isVisible())
        m_commands.refreshClock();
}

void VadozOverviewSurface::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Brings in what changed while the surface was hidden. Qt marks a widget visible before it
    // delivers the show event, so this refresh fills the board and restarts the clock.
    refresh();
}

} // namespace velquin
