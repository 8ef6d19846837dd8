#include "VelquinApp/Expanded/VadozFocusedSurface.h"

#include "VelquinApp/Expanded/EscalationCardView.h"
#include "VelquinApp/Expanded/FocusedSessionHeader.h"
#include "VelquinApp/ViewModel/VadozCommands.h"
#include "VelquinApp/ViewModel/VadozModel.h"
#include "VelquinApp/WidgetKit/AttentionNote.h"
#include "VelquinApp/WidgetKit/ExpandedStyle.h"
#include "VelquinApp/WidgetKit/StatusBanner.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velquin {

namespace {

// The shelf area draws the hairline divider along its top edge.
class ShelfArea : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(0, 0, width(), 1), VadozPalette::hairline());
    }
};

QWidget *makeHolder(QWidget *parent)
{
    auto *holder = new QWidget(parent);
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    return holder;
}

QWidget *buttonRow(const QString &title, const QString &name, QWidget *parent, QPushButton **button)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 10, 14, 10);
    *button = new QPushButton(title, row);
    (*button)->setObjectName(name);
    styleBorderedButton(*button, VadozPalette::primaryText(), VadozPalette::disabledText());
    layout->addWidget(*button);
    layout->addStretch(1);
    return row;
}

} // namespace

VadozFocusedSurface::VadozFocusedSurface(VadozModel &model, CardCommands &commands, EscalationCommands &escalations,
                                         ClipboardWriting *clipboard, QWidget *parent)
    : QWidget(parent), m_model(model), m_commands(commands)
{
    setObjectName(QStringLiteral("focused-surface"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("focused-content"));
    auto *stack = new QVBoxLayout(m_content);
    stack->setContentsMargins(14, 14, 14, 14);
    stack->setSpacing(10);

    m_loading = new QWidget(m_content);
    m_loading->setObjectName(QStringLiteral("focused-loading"));
    m_loading->setMinimumHeight(220);
    auto *loading = new QVBoxLayout(m_loading);
    loading->setAlignment(Qt::AlignCenter);
    auto *spinner = new QProgressBar(m_loading);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(80, 4);
    loading->addWidget(spinner, 0, Qt::AlignCenter);
    QLabel *loadingText = styledLabel(QString::fromUtf8(FocusedSurfaceLayout::loadingText), expandedFont(11),
                                      VadozPalette::secondaryText());
    loadingText->setAlignment(Qt::AlignCenter);
    loading->addWidget(loadingText);
    stack->addWidget(m_loading);

    m_gone = new GoneCardView(m_content);
    stack->addWidget(m_gone);
    m_jump = new JumpNoticeBanner([&commands] { commands.copyJumpAttachCommand(); }, m_content);
    stack->addWidget(m_jump);
    m_header = new FocusedSessionHeader(model, commands, m_content);
    stack->addWidget(m_header);
    m_refusal = new StatusBanner({}, VadozSymbol::hand, VadozPalette::critical(), m_content);
    m_refusal->setObjectName(QStringLiteral("focused-refusal"));
    stack->addWidget(m_refusal);
    m_receipt = new AttentionNote(AttentionNote::Tone::ok, {}, std::nullopt, std::nullopt, m_content);
    m_receipt->setObjectName(QStringLiteral("focused-receipt"));
    stack->addWidget(m_receipt);
    m_escalationCard = new EscalationCardView(model, escalations, clipboard, m_content);
    stack->addWidget(m_escalationCard);
    m_paneContentHolder = makeHolder(m_content);
    m_paneContentHolder->setObjectName(QStringLiteral("focused-pane-content"));
    stack->addWidget(m_paneContentHolder);
    stack->addStretch(1);
    m_scroll = makeVadozScrollArea(m_content, this);
    outer->insertWidget(0, m_scroll, 1);

    m_shelfArea = new ShelfArea(this);
    m_shelfArea->setObjectName(QStringLiteral("focused-shelf"));
    auto *shelf = new QVBoxLayout(m_shelfArea);
    shelf->setContentsMargins(0, 1, 0, 0);
    shelf->setSpacing(0);
    m_pressNoticeRow = new QWidget(m_shelfArea);
    auto *pressRow = new QVBoxLayout(m_pressNoticeRow);
    pressRow->setContentsMargins(14, 10, 14, 0);
    m_pressNotice = new StatusBanner({}, VadozSymbol::hand, VadozPalette::critical(), m_pressNoticeRow);
    m_pressNotice->setObjectName(QStringLiteral("focused-press-notice"));
    pressRow->addWidget(m_pressNotice);
    shelf->addWidget(m_pressNoticeRow);
    QPushButton *back = nullptr;
    m_backRow = buttonRow(QStringLiteral("‹ Back to all"), QStringLiteral("focused-back"), m_shelfArea, &back);
    connect(back, &QPushButton::clicked, this, [this] { m_commands.showOverview(); });
    shelf->addWidget(m_backRow);
    QPushButton *hide = nullptr;
    m_hideRow = buttonRow(QStringLiteral("Hide"), QStringLiteral("focused-hide"), m_shelfArea, &hide);
    connect(hide, &QPushButton::clicked, this, [this] { m_commands.dismissReceiptAndCollapse(); });
    shelf->addWidget(m_hideRow);
    m_escalationShelf = new EscalationShelf(model, escalations, commands, m_shelfArea);
    shelf->addWidget(m_escalationShelf);
    for (QWidget *&holder : m_shelfHolders) {
        holder = makeHolder(m_shelfArea);
        shelf->addWidget(holder);
    }
    outer->addWidget(m_shelfArea);
    m_content->installEventFilter(this);
    m_shelfArea->installEventFilter(this);
    refresh();
}

bool VadozFocusedSurface::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest && (watched == m_content || watched == m_shelfArea))
        m_remeasure.schedule();
    return QWidget::eventFilter(watched, event);
}

QWidget *VadozFocusedSurface::slotHolder(Slot slot) const
{
    switch (slot) {
    case Slot::focusedPaneContent: return m_paneContentHolder;
    case Slot::interactionActionShelf: return m_shelfHolders[0];
    case Slot::terminalFallbackShelf: return m_shelfHolders[1];
    case Slot::idlePromptShelf: return m_shelfHolders[2];
    case Slot::workingAgentActionShelf: return m_shelfHolders[3];
    }
    return m_paneContentHolder;
}

void VadozFocusedSurface::setSlot(Slot slot, QWidget *view)
{
    QWidget *holder = slotHolder(slot);
    delete slotView(slot);
    if (view) {
        holder->layout()->addWidget(view);
        view->show();
    }
    refresh();
}

QWidget *VadozFocusedSurface::slotView(Slot slot) const
{
    QLayout *layout = slotHolder(slot)->layout();
    return layout->count() > 0 ? layout->itemAt(0)->widget() : nullptr;
}

void VadozFocusedSurface::setSnapshot(const VadozDisplaySnapshot &snapshot)
{
    m_selectedItem = snapshot.selectedItem;
    refresh();
}

double VadozFocusedSurface::contentHeight(int width) const { return layoutHeight(m_content->layout(), width); }

double VadozFocusedSurface::shelfHeight(int width) const
{
    if (m_shelf.kind == FocusedSurfaceLayout::ShelfKind::none)
        return 0;
    return layoutHeight(m_shelfArea->layout(), width);
}

void VadozFocusedSurface::refresh()
{
    using FocusedSurfaceLayout::Element;
    using FocusedSurfaceLayout::ShelfKind;
    const std::optional<InteractionAttentionDisplayModel> &item = m_selectedItem;
    const std::shared_ptr<const VadozDisplayState> state = m_model.state();
    const VadozDisplayState::Card &card = state->card;
    const std::optional<EscalationCardModel> escalation = card.escalation;
    const std::optional<SentReceipt> receipt = card.receipt;
    const std::optional<std::string> &refusal = card.refusalNotice;
    const bool hasRefusal = item && refusal.has_value();

    FocusedSurfaceLayout::Input input;
    input.hasSelectedItem = item.has_value();
    input.itemStatus = item ? std::optional<RollupStatus>(item->status) : std::nullopt;
    input.hasGoneCard = card.goneCard.has_value();
    input.hasJumpNotice = state->panel.jumpNotice.has_value();
    input.hasRefusalNotice = hasRefusal;
    input.hasPressNotice = card.pressNotice.has_value();
    input.hasReceipt = receipt.has_value();
    input.hasSendingNote = card.sending.has_value();
    input.hasNotTakenNote = card.notTaken.has_value();
    input.hasEscalation = escalation.has_value();
    input.escalationCanAnswer = escalation && escalation->canAnswer;
    input.escalationSent = escalation && escalation->sentAnswer.has_value();
    input.selectedStatus = card.status;
    input.surfaceKind = card.surfaceKind;
    input.interactionState = card.interaction;
    input.hasRecommendedOrder = card.recommendedOrder.has_value();

    m_elements = FocusedSurfaceLayout::content(input);
    auto shows = [&](Element element) {
        return std::find(m_elements.begin(), m_elements.end(), element) != m_elements.end();
    };
    m_loading->setVisible(shows(Element::loading));
    m_gone->setVisible(shows(Element::goneCard));
    if (card.goneCard)
        m_gone->set(*card.goneCard);
    m_jump->setVisible(shows(Element::jumpNotice));
    if (state->panel.jumpNotice)
        m_jump->set(*state->panel.jumpNotice);
    m_header->setVisible(shows(Element::sessionHeader));
    if (item)
        m_header->set(*item);
    m_refusal->setVisible(shows(Element::refusalBanner));
    if (hasRefusal)
        m_refusal->set(qs(*refusal), VadozSymbol::hand, VadozPalette::critical());
    m_receipt->setVisible(shows(Element::receiptNote));
    if (receipt)
        m_receipt->set(AttentionNote::Tone::ok, receipt->headline, receipt->detail, receipt->footnote);
    else if (card.notTaken)
        m_receipt->set(AttentionNote::Tone::warn, card.notTaken->headline, card.notTaken->detail,
                       card.notTaken->footnote);
    else if (card.sending)
        m_receipt->set(AttentionNote::Tone::neutral, card.sending->headline, card.sending->detail, std::nullopt);
    m_escalationCard->setVisible(shows(Element::escalationCard));
    if (escalation && shows(Element::escalationCard))
        m_escalationCard->set(*escalation);
    m_paneContentHolder->setVisible(shows(Element::paneContent));

    const FocusedSurfaceLayout::Shelf shelf = FocusedSurfaceLayout::shelf(input, item ? item->id() : std::string());
    m_shelfArea->setVisible(shelf.kind != ShelfKind::none);
    const bool pressShown = FocusedSurfaceLayout::showsPressNotice(input, shelf);
    m_pressNoticeRow->setVisible(pressShown);
    if (pressShown)
        m_pressNotice->set(qs(*card.pressNotice), VadozSymbol::hand, VadozPalette::critical());
    m_backRow->setVisible(shelf.kind == ShelfKind::backRow);
    m_hideRow->setVisible(shelf.kind == ShelfKind::hideRow);
    m_escalationShelf->setVisible(shelf.kind == ShelfKind::escalationShelf);
    if (escalation && shelf.kind == ShelfKind::escalationShelf)
        m_escalationShelf->set(*escalation);
    m_shelfHolders[0]->setVisible(shelf.kind == ShelfKind::interactionActionShelf);
    m_shelfHolders[1]->setVisible(shelf.kind == ShelfKind::terminalFallbackShelf);
    m_shelfHolders[2]->setVisible(shelf.kind == ShelfKind::idlePromptShelf);
    m_shelfHolders[3]->setVisible(shelf.kind == ShelfKind::workingAgentActionShelf);
    const bool shelfChangedNow = shelf != m_shelf;
    m_shelf = shelf;
    if (shelfChangedNow)
        emit shelfChanged(m_shelf);
    emit contentHeightChanged();
}

} // namespace velquin
