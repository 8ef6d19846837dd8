/*
 * Shows the expanded panel: a header row over two surfaces, the overview and the focused card,
 * that share one rectangle and are shown by the current presentation. A change of the model or the
 * surface state runs refresh(), which passes the snapshot down and then reports the measured
 * heights. refresh() also notes which prompt is being drawn; frameFlushed() tells the model once
 * that prompt has reached the screen and starts its settle time. While the widget is hidden,
 * refresh() only stops the clock tick and forgets the prompt, and showEvent() catches up.
 */
#include "VelquinApp/Expanded/ExpandedVadozSurface.h"

#include "VelquinApp/Expanded/FocusedSurfaceSlots.h"

#include "VelquinApp/Expanded/ExpandedSurfaceLayout.h"
#include "VelquinApp/Expanded/VadozOverviewSurface.h"
#include "VelquinApp/ViewModel/PaintedPrompt.h"
#include "VelquinApp/ViewModel/PressLog.h"
#include "VelquinApp/ViewModel/VadozModel.h"
#include "VelquinApp/WidgetKit/ExpandedStyle.h"
#include "VelquinApp/WidgetKit/FrameFlushWatch.h"
#include "VelquinApp/WidgetKit/PlainTextLabel.h"
#include "VelquinApp/WidgetKit/PointerPressLog.h"
#include "VelquinApp/WidgetKit/ReturnDefault.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"
#include "VelquinApp/WidgetKit/VadozSurfaceState.h"
#include "VelquinApp/WidgetKit/VadozSymbol.h"
#include "VelquinApp/WidgetKit/ViewTimers.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace velquin {

using namespace std::chrono_literals;

namespace {

// The Hide pill: a capsule in the selected colour with a hairline edge.
class HidePill : public QPushButton {
public:
    explicit HidePill(QWidget *parent) : QPushButton(QStringLiteral("Hide"), parent)
    {
        setObjectName(QStringLiteral("vadoz-hide"));
        setIcon(symbolIcon(VadozSymbol::chevronUp, VadozPalette::primaryText(), 11));
        setFont(expandedFont(12, QFont::Bold, FontDesign::rounded));
        setMinimumSize(76, 30);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Hide vadoz"));
        setAccessibleName(QStringLiteral("Hide vadoz"));
        // Border and background are switched off so the button's own drawing adds only icon and
        // text over the capsule painted below.
        setStyleSheet(
            QStringLiteral("QPushButton { color: %1; border: none; background: transparent; padding: 0 14px; }")
                .arg(VadozPalette::primaryText().name()));
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        {
            // The inner scope ends this painter before the base class paints, because a widget can
            // have only one active painter at a time.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            // The half-pixel inset centres the 1-pixel outline on whole pixels and keeps it inside
            // the widget. A pill of 76 by 30 gets a box of 75 by 29 with a radius of 14.5, which
            // makes the ends half circles.
            const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
            QPainterPath path;
            path.addRoundedRect(box, box.height() / 2, box.height() / 2);
            painter.fillPath(path, VadozPalette::selected());
            painter.setPen(QPen(VadozPalette::hairline(), 1));
            painter.drawPath(path);
        }
        QPushButton::paintEvent(event);
    }
};

QPushButton *iconButton(VadozSymbol symbol, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(name);
    button->setIcon(symbolIcon(symbol, VadozPalette::secondaryText(), 12));
    stylePlainButton(button, VadozPalette::secondaryText(), expandedFont(11, QFont::DemiBold, FontDesign::rounded));
    return button;
}

// The hidden surface stays built, keeps its state and its timers and goes on measuring (its layout
// is computed whether shown or not), but draws nothing and takes no clicks.
void showOnly(QWidget *surface, bool shown)
{
    surface->setVisible(shown);
    // Both surfaces fill the same rectangle, so the shown one is also brought to the front.
    if (shown)
        surface->raise();
}

} // namespace

ExpandedVadozHeader::ExpandedVadozHeader(VadozModel &model, PanelCommands &commands, QWidget *parent)
    : QWidget(parent), m_model(model), m_commands(commands)
{
    setObjectName(QStringLiteral("expanded-header"));
    setFixedHeight(static_cast<int>(ExpandedSurfaceLayout::headerHeight));
    const QFont font = expandedFont(11, QFont::DemiBold, FontDesign::rounded);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(10);
    m_back = iconButton(VadozSymbol::chevronLeft, QStringLiteral("vadoz-show-all"), this);
    m_back->setToolTip(QStringLiteral("Show all agents"));
    row->addWidget(m_back);
    // Icon and count share one container so that set() can swap them for the back button with a
    // single call.
    m_countRow = new QWidget(this);
    auto *countRow = new QHBoxLayout(m_countRow);
    countRow->setContentsMargins(0, 0, 0, 0);
    countRow->setSpacing(5);
    auto *countIcon = new QLabel(m_countRow);
    countIcon->setPixmap(symbolIcon(VadozSymbol::rectangle, VadozPalette::secondaryText(), 12).pixmap(12, 12));
    countRow->addWidget(countIcon);
    m_count = styledLabel({}, font, VadozPalette::secondaryText());
    m_count->setObjectName(QStringLiteral("vadoz-count"));
    countRow->addWidget(m_count);
    row->addWidget(m_countRow);
    // The stretch takes the spare width and keeps the step buttons and the pill at the right edge.
    row->addStretch(1);
    m_previous = iconButton(VadozSymbol::chevronLeft, QStringLiteral("vadoz-previous-agent"), this);
    m_next = iconButton(VadozSymbol::chevronRight, QStringLiteral("vadoz-next-agent"), this);
    row->addWidget(m_previous);
    row->addWidget(m_next);
    m_hide = new HidePill(this);
    row->addWidget(m_hide);

    connect(m_back, &QPushButton::clicked, this, [this] { m_commands.showOverview(); });
    connect(m_previous, &QPushButton::clicked, this, [this] { m_commands.selectAdjacentPane(-1); });
    connect(m_next, &QPushButton::clicked, this, [this] { m_commands.selectAdjacentPane(+1); });
    // The presentation is read at the click, not at the last set(), so a click that arrives when
    // the panel is already compact does not toggle it.
    connect(m_hide, &QPushButton::clicked, this, [this] {
        if (!m_model.state()->panel.presentation.isCompact())
            m_commands.toggle();
    });
}

void ExpandedVadozHeader::set(bool isFocused, std::size_t sessionCount, std::size_t needsYouCount)
{
    const std::shared_ptr<const VadozDisplayState> state = m_model.state();
    const QString leading =
        qs(ExpandedSurfaceLayout::leadingText(isFocused, state->panel.connection, sessionCount, needsYouCount));
    m_back->setVisible(isFocused);
    m_countRow->setVisible(!isFocused);
    m_previous->setVisible(isFocused);
    m_next->setVisible(isFocused);
    // Only the visible one of the two gets the new text; the other keeps its old text until it is
    // shown and set again.
    if (isFocused)
        m_back->setText(leading);
    else
        PlainTextLabel::setText(m_count, leading);
    const std::pair<QPushButton *, AppShortcutID> steps[] = {{m_previous, AppShortcutID::previousAgent},
                                                             {m_next, AppShortcutID::nextAgent}};
    for (const auto &[button, id] : steps) {
        // These signs match the steps sent by the click handlers, so the tooltip names the
        // direction the button really takes.
        const int delta = button == m_previous ? -1 : 1;
        button->setToolTip(qs(ExpandedSurfaceLayout::stepHelp(delta, state->shortcutLabel(id))));
        // Read anew on each call, so a changed shortcut takes effect; without keys an empty
        // sequence clears the one set before.
        const std::optional<std::string> keys = state->localShortcutKeys(id);
        // Hidden buttons in the overview keep no active shortcut.
        button->setShortcut(isFocused && keys ? QKeySequence(qs(*keys)) : QKeySequence());
    }
}

// The hairline under the row is drawn inside it: a divider of its own would put a pixel between
// the content and the panel's edge that the measured chrome leaves out, and the card would scroll.
void ExpandedVadozHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(QRect(0, height() - 1, width(), 1), VadozPalette::hairline());
}

// Wires the parts together. Content height signals go straight to reportHeights(), not to
// refresh(), so a height change is measured without the snapshot being passed down again.
ExpandedVadozSurface::ExpandedVadozSurface(VadozModel &model, VadozCommands commands, VadozSurfaceState &surface,
                                           ViewTimers &timers, ClipboardWriting *clipboard, QWidget *parent)
    : QWidget(parent), m_model(model), m_commands(commands), m_surface(surface), m_timers(timers),
      m_state(model.state())
{
    setObjectName(QStringLiteral("expanded-surface"));
    // Lets the surface itself take keyboard focus by click or Tab, which keyPressEvent() needs for
    // Escape and Return.
    setFocusPolicy(Qt::StrongFocus);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(
        0, static_cast<int>(ExpandedSurfaceLayout::topPadding(surface.geometry().topContentInset)), 0, 0);
    column->setSpacing(0);
    m_header = new ExpandedVadozHeader(model, commands.panel, this);
    column->addWidget(m_header);
    m_stackHolder = new QWidget(this);
    auto *stack = new QStackedLayout(m_stackHolder);
    // StackAll gives both surfaces the full rectangle, where the default mode would show just the
    // current one and decide visibility by itself.
    stack->setStackingMode(QStackedLayout::StackAll);
    m_overview = new VadozOverviewSurface(model, commands.overview, commands.update, timers, m_stackHolder);
    m_focused = new VadozFocusedSurface(model, commands.card, commands.escalation, clipboard, m_stackHolder);
    m_focusedSlots = new FocusedSurfaceSlots(*m_focused, model, commands.card, clipboard);
    stack->addWidget(m_overview);
    stack->addWidget(m_focused);
    column->addWidget(m_stackHolder, 1);

    m_frames = new FrameFlushWatch(this, [this] { frameFlushed(); });
    m_presses = new PointerPressLog(this);
    connect(&m_model, &VadozModel::changed, this, &ExpandedVadozSurface::refresh);
    connect(&m_surface, &VadozSurfaceState::changed, this, &ExpandedVadozSurface::refresh);
    connect(m_overview, &VadozOverviewSurface::contentHeightChanged, this, &ExpandedVadozSurface::reportHeights);
    connect(m_focused, &VadozFocusedSurface::contentHeightChanged, this, &ExpandedVadozSurface::reportHeights);
    // A widget is not visible while it is being constructed, so this call takes the hidden path;
    // the first full pass comes from showEvent().
    refresh();
}

ExpandedVadozSurface::~ExpandedVadozSurface()
{
    // Both callbacks capture this, so a pending one has to be cancelled before the surface is
    // gone.
    if (m_snapshotTick)
        m_timers.cancel(*m_snapshotTick);
    if (m_settleCall)
        m_timers.cancel(*m_settleCall);
}

// While shown, the rows' ages are renewed at least every 15 seconds; hidden, nothing is asked for
// until it shows again.
void ExpandedVadozSurface::scheduleSnapshot()
{
    // Cancelling first keeps a single tick pending. Each refresh restarts the wait: one at 10
    // seconds moves the tick from 15 to 25.
    if (m_snapshotTick)
        m_timers.cancel(*m_snapshotTick);
    m_snapshotTick = m_timers.after(15s, [this] {
        // Cleared before the command, because that may lead back to refresh() and schedule a new
        // tick, whose handle a later reset would lose.
        m_snapshotTick.reset();
        m_commands.panel.refreshClock();
    });
}

void ExpandedVadozSurface::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_frames->follow();
    m_presses->follow();
    // Makes up for the changes that refresh() skipped while the widget was hidden.
    refresh();
}

void ExpandedVadozSurface::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // The reported prompt is kept, so the next flushed frame can still tell that what is shown has
    // changed.
    m_shownPrompt.reset();
}

// The model learns what reached the screen only from here, so a press or hot key can be held to
// the prompt the person saw; the settle time runs from the first frame of each prompt.
void ExpandedVadozSurface::frameFlushed()
{
    // Further frames of the same prompt stop here; otherwise each repaint would restart the settle
    // time and the prompt might never settle.
    if (m_shownPrompt == m_reportedPrompt)
        return;
    qCDebug(lcPress).noquote() << "on the screen:" << pressLogName(m_shownPrompt);
    m_reportedPrompt = m_shownPrompt;
    // A prompt that was replaced before its time was up must not be reported as settled. If B
    // follows A too early, A's call is dropped and B waits the full time from its own first frame.
    if (m_settleCall)
        m_timers.cancel(*m_settleCall);
    m_settleCall.reset();
    m_commands.card.cardFramePainted(m_reportedPrompt);
    // No prompt, or one that asks nothing, is still reported as painted above but has nothing to
    // settle.
    if (!m_reportedPrompt || !PaintedPrompts::asksSomething(*m_reportedPrompt))
        return;
    // The prompt is captured by value, so the call names the one it was started for.
    m_settleCall = m_timers.after(answerSettleTime, [this, drawn = *m_reportedPrompt] {
        m_settleCall.reset();
        qCDebug(lcPress).noquote() << "settled:" << pressLogName(drawn);
        m_commands.card.cardPromptSettled(drawn);
    });
}

void ExpandedVadozSurface::refresh()
{
    if (!isVisible()) {
        if (m_snapshotTick)
            m_timers.cancel(*m_snapshotTick);
        m_snapshotTick.reset();
        m_shownPrompt.reset();
        return;
    }
    const VadozPresentation &presentation = m_surface.presentation();
    layout()->setContentsMargins(
        0, static_cast<int>(ExpandedSurfaceLayout::topPadding(m_surface.geometry().topContentInset)), 0, 0);
    // Held here too: a view below may redraw the surface again before this call is done.
    const std::shared_ptr<const VadozDisplayState> state = m_model.state();
    m_state = state;
    const VadozDisplaySnapshot &snapshot = state->snapshot;
    // Empty unless a card is both focused and selected. It is set before the views redraw, so the
    // next flushed frame is matched with the prompt drawn in it.
    m_shownPrompt = presentation.isFocused() && state->card.selected ? std::optional(state->card.drawn) : std::nullopt;
    m_header->set(presentation.isFocused(), snapshot.items.size(), state->panel.needsYou.size());
    // Both surfaces get the snapshot even though one is hidden, since reportHeights() measures
    // both.
    m_overview->setSnapshot(snapshot);
    m_focusedSlots->setSnapshot(snapshot);
    m_focused->setSnapshot(snapshot);
    showOnly(m_overview, presentation.isOverview());
    showOnly(m_focused, presentation.isFocused());
    scheduleSnapshot();
    // Runs last, so the heights belong to the content just set.
    reportHeights();
}

void ExpandedVadozSurface::reportHeights()
{
    // The holder can be narrower than the expanded panel, for example before its first layout, and
    // wrapped text would then measure too tall. A holder of 0 with an expanded width of 520 is
    // measured at 520.
    const int width = std::max(m_stackHolder->width(), static_cast<int>(m_surface.geometry().expandedWidth));
    VadozHeightPreferenceKey::Value heights;
    heights[VadozMeasuredRegion::overviewContent] = m_overview->contentHeight(width);
    heights[VadozMeasuredRegion::focusedContent] = m_focused->contentHeight(width);
    // Without a shelf the entry is left out, and applyMeasuredHeights() then counts its height as
    // 0.
    if (m_focused->shelf().kind != FocusedSurfaceLayout::ShelfKind::none)
        heights[VadozMeasuredRegion::actionShelf] = m_focused->shelfHeight(width);
    const ExpandedSurfaceLayout::HeightReport report =
        ExpandedSurfaceLayout::applyMeasuredHeights(m_surface.presentation(), m_model.state()->card.sizingIdentity,
                                                    m_surface.geometry().measuredChromeAllowance(), heights);
    if (report.overview)
        m_surface.reportOverviewHeight(report.overview->height);
    if (report.focused)
        m_surface.reportFocusedHeight(report.focused->chromeAndContentHeight, report.focused->shelfHeight,
                                      report.focused->identity);
}

void ExpandedVadozSurface::keyPressEvent(QKeyEvent *event)
{
    // Escape ends here even when the panel is compact; it is not passed on to the base class.
    if (event->key() == Qt::Key_Escape) {
        if (!m_model.state()->panel.presentation.isCompact())
            m_commands.panel.toggle();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Only the surface on show is searched, so Return cannot press a default button in the
        // hidden one. When none is found, the key goes on to the base class like other keys.
        QWidget *shown = m_surface.presentation().isFocused() ? static_cast<QWidget *>(m_focused)
                                                              : static_cast<QWidget *>(m_overview);
        if (pressReturnDefault(shown))
            return;
    }
    QWidget::keyPressEvent(event);
}

void ExpandedVadozSurface::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new width changes how text wraps and so the heights, even when the content is the same.
    reportHeights();
}

// Draws nothing, so what lies behind shows wherever the child widgets leave room.
void ExpandedVadozSurface::paintEvent(QPaintEvent *) {}

} // namespace velquin
