/*
 * Shows the attention board by binding row widgets to the entries near the visible area and
 * rebinding them as that area moves. A new board passes through boardChanged, which rebuilds the
 * section titles and footer, bumps m_generation and ends in placeRows; scrolling, moving and
 * resizing go straight to placeRows. That step reads cached placements, releases the widgets of
 * rows no longer wanted and then hands widgets to the wanted ones, so a widget's identity says
 * nothing about which row it shows. Rows report hover back to the board, which keeps the single
 * hovered id they paint from, and send clicks to OverviewCommands.
 */
#include "VelquinApp/Expanded/AttentionBoardView.h"

#include "VelquinApp/Expanded/AttentionBoardLayout.h"
#include "VelquinApp/ViewModel/VadozCommands.h"
#include "VelquinApp/ViewModel/VadozModel.h"
#include "VelquinApp/WidgetKit/ColourDot.h"
#include "VelquinApp/WidgetKit/ExpandedStyle.h"
#include "VelquinApp/WidgetKit/PlainTextLabel.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <unordered_set>

namespace velquin {

namespace {

// A pill-shaped label whose fixed size follows its text. The strong flag picks both the text
// colour and the fill, so the two change together through set.
class Chip : public QLabel {
public:
    explicit Chip(QWidget *parent) : QLabel(parent)
    {
        setFont(expandedFont(7, QFont::Bold, FontDesign::rounded));
        setContentsMargins(5, 2, 5, 2);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    void set(const QString &text, bool strong)
    {
        PlainTextLabel::setText(this, text);
        m_strong = strong;
        setLabelColour(this, strong ? VadozPalette::withOpacity(VadozPalette::primaryText(), 0.9)
                                    : VadozPalette::secondaryText());
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        {
            // The inner block destroys this painter before QLabel::paintEvent opens its own,
            // because a widget can have only one active painter at a time. The fill must also come
            // first, or it would cover the text.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_strong ? VadozPalette::selected() : VadozPalette::hover());
            const QRectF box(rect());
            // Half the height as radius makes the ends full semicircles: a chip 16 high gets a
            // radius of 8.
            painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        }
        QLabel::paintEvent(event);
    }

private:
    bool m_strong = false;
};

// The clickable body of a row; every child lets the pointer through to it.
class RowBody : public QAbstractButton {
public:
    explicit RowBody(QWidget *parent) : QAbstractButton(parent) { setCursor(Qt::PointingHandCursor); }
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }

protected:
    // QAbstractButton leaves paintEvent pure virtual, so it has to be defined. Nothing is drawn
    // here because the child labels draw themselves and BoardRowView paints the background.
    void paintEvent(QPaintEvent *) override {}
};

} // namespace

// One agent row: a clickable body with dot, texts and state, plus a separate Jump button. The
// widget is recycled, so everything that depends on the row must be refreshed in set, and the
// handlers read m_row when they fire instead of capturing a row.
class BoardRowView : public QWidget {
public:
    BoardRowView(AttentionBoardView *board, OverviewCommands &commands, QWidget *parent)
        : QWidget(parent), m_board(board)
    {
        setAttribute(Qt::WA_Hover);
        auto *row = new QHBoxLayout(this);
        row->setSpacing(4);
        m_body = new RowBody(this);
        auto *content = new QHBoxLayout(m_body);
        content->setContentsMargins(0, 0, 0, 0);
        content->setSpacing(10);
        m_dot = new ColourDot(8, QColor(), m_body);
        content->addWidget(m_dot, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *titleLine = new QHBoxLayout;
        titleLine->setSpacing(6);
        m_title = styledLabel({}, expandedFont(12, QFont::DemiBold), VadozPalette::primaryText());
        m_title->setObjectName(QStringLiteral("board-row-title"));
        // Replaces the label's own minimum, which is the width of its text, so a long title can
        // shrink instead of forcing the row wider.
        m_title->setMinimumWidth(20);
        titleLine->addWidget(m_title, 0);
        m_agent = new Chip(m_body);
        m_session = new Chip(m_body);
        titleLine->addWidget(m_agent);
        titleLine->addWidget(m_session);
        titleLine->addStretch(1);
        texts->addLayout(titleLine);
        m_summary = styledLabel({}, expandedFont(10), VadozPalette::secondaryText());
        m_summary->setObjectName(QStringLiteral("board-row-summary"));
        m_meta = styledLabel({}, expandedFont(9), VadozPalette::tertiaryText());
        for (QLabel *label : {m_summary, m_meta}) {
            label->setMinimumWidth(20);
            // Ignored drops the text width from the horizontal size hint. Without it a long
            // summary would ask for more width, and eliding would in turn change the size that the
            // layout works from.
            label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            // A recycled row keeps its size while its labels are laid out anew: elide on theirs.
            label->installEventFilter(this);
        }
        texts->addWidget(m_summary);
        texts->addWidget(m_meta);
        content->addLayout(texts, 1);
        content->addSpacing(6);
        m_state = styledLabel({}, expandedFont(9, QFont::Bold), VadozPalette::tertiaryText());
        m_state->setObjectName(QStringLiteral("board-row-state"));
        content->addWidget(m_state, 0, Qt::AlignVCenter);
        // Has to run after the last child is in the layout, since findChildren sees only widgets
        // already parented to m_body. A label added later would swallow clicks meant for the body.
        for (QWidget *child : m_body->findChildren<QWidget *>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(m_body, 1);

        // The parent is the row and not m_body, so the button misses the mouse-transparent flag
        // set above and its clicks do not also trigger the body.
        m_jump = new QPushButton(QStringLiteral("Jump"), this);
        m_jump->setFlat(true);
        m_jump->setFont(expandedFont(10, QFont::DemiBold));
        m_jump->setCursor(Qt::PointingHandCursor);
        m_jump->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 0 6px; }")
                                  .arg(VadozPalette::action().name()));
        row->addWidget(m_jump, 0, Qt::AlignVCenter);

        // Both handlers hold commands by reference, so it must outlive the row. A child row
        // ignores clicks on its body, yet its Jump button still works.
        QObject::connect(m_body, &QAbstractButton::clicked, this, [this, &commands] {
            if (m_row.isChild)
                return;
            if (AttentionBoardLayout::click(m_row) == AttentionBoardLayout::Click::toggleExpansion)
                commands.toggleRootExpansion(m_row.item.ref);
            else
                commands.selectPane(m_row.item.ref);
        });
        QObject::connect(m_jump, &QPushButton::clicked, this, [this, &commands] { commands.jump(m_row.item.ref); });
    }

    void set(const AttentionBoardRow &row)
    {
        // placeRows calls set for each row in range on every scroll step, so an unchanged row
        // returns here without touching its labels. m_hasRow is needed because m_row starts as a
        // placeholder that a real first row could equal, which would leave the labels empty.
        if (m_hasRow && row == m_row)
            return;
        m_hasRow = true;
        m_row = row;
        setObjectName(QStringLiteral("board-row-") + qs(row.item.paneID()));
        m_jump->setObjectName(QStringLiteral("board-jump-") + qs(row.item.paneID()));
        // Child rows are indented by 18, giving a left margin of 26 instead of 8. Only the
        // horizontal margin changes, so the row height stays the same.
        layout()->setContentsMargins(8 + (row.isChild ? 18 : 0), 6, 8, 6);
        m_dot->setColour(AttentionBoardLayout::dotColour(row));
        PlainTextLabel::setText(m_title, qs(row.item.workspaceLabel));
        setLabelColour(m_title, AttentionBoardLayout::titleColour(row.tone));
        m_agent->set(qs(row.item.agentName).toUpper(), true);
        // The chip is hidden when there is no session label, so a recycled row cannot go on
        // showing the text of its former row.
        m_session->setVisible(row.item.sessionLabel.has_value());
        if (row.item.sessionLabel)
            m_session->set(qs(*row.item.sessionLabel), false);
        PlainTextLabel::setText(m_summary, qs(row.summary));
        m_meta->setVisible(row.meta.has_value());
        PlainTextLabel::setText(m_meta, row.meta ? qs(*row.meta) : QString());
        PlainTextLabel::setText(m_state, qs(row.stateText));
        setLabelColour(m_state, AttentionBoardLayout::stateColour(row.tone));
        m_body->setAccessibleName(qs(row.item.accessibilityLabel()));
        m_body->setCursor(row.isChild ? Qt::ArrowCursor : Qt::PointingHandCursor);
        // Before the first layout the label has no width and eliding would cut the text to nothing
        // useful. In that case the full text stays until the label's resize event reaches
        // eventFilter.
        if (m_summary->width() > 0)
            elide();
        update();
    }

    const AttentionBoardRow &row() const { return m_row; }
    QWidget *body() const { return m_body; }
    QWidget *jump() const { return m_jump; }

protected:
    void enterEvent(QEnterEvent *event) override
    {
        m_board->rowHovered(m_row.id(), true);
        QWidget::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        m_board->rowHovered(m_row.id(), false);
        QWidget::leaveEvent(event);
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        elide();
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize && (watched == m_summary || watched == m_meta))
            elide();
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 9, 9);
        // The highlight is worked out at paint time from the board's hovered id, not stored in the
        // row. A recycled widget therefore takes the right background for whichever row it now
        // holds.
        painter.fillPath(path, AttentionBoardLayout::rowBackground(m_row, m_board->hoveredID() == m_row.id()));
    }

private:
    // One line each: text that does not fit ends in an ellipsis.
    void elide()
    {
        // Starts from the full strings in m_row and not from the label's current text, which may
        // already be shortened. That way a row that grows wider gets its missing text back.
        for (QLabel *label : {m_summary, m_meta}) {
            const QString full = label == m_summary ? qs(m_row.summary) : (m_row.meta ? qs(*m_row.meta) : QString());
            PlainTextLabel::setText(label, label->fontMetrics().elidedText(full, Qt::ElideRight, label->width()));
        }
    }

    AttentionBoardView *m_board;
    AttentionBoardRow m_row{.item = InteractionAttentionDisplayModel(InteractionAttentionDisplayModel::Input{}),
                            .summary = {},
                            .meta = {},
                            .stateText = {},
                            .tone = AttentionBoardRow::Tone::quiet,
                            .isChild = false,
                            .isAnswerable = false,
                            .workerCount = 0};
    bool m_hasRow = false;
    RowBody *m_body;
    ColourDot *m_dot;
    QLabel *m_title;
    Chip *m_agent;
    Chip *m_session;
    QLabel *m_summary;
    QLabel *m_meta;
    QLabel *m_state;
    QPushButton *m_jump;
};

// One stale escalation, shown without any click handling. The same class serves as the off-screen
// probe in placementsAt, so a change to its margins or fonts reaches the measured height as well.
class StaleRowView : public QWidget {
public:
    explicit StaleRowView(QWidget *parent) : QWidget(parent)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(8, 8, 8, 8);
        column->setSpacing(2);
        m_title = styledLabel({}, expandedFont(11, QFont::DemiBold), VadozPalette::secondaryText(), true);
        m_summary = styledLabel({}, expandedFont(9), VadozPalette::tertiaryText());
        m_summary->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        column->addWidget(m_title);
        column->addWidget(m_summary);
    }
    void set(const StaleEscalationRow &row)
    {
        setObjectName(QStringLiteral("stale-row-") + qs(row.id));
        PlainTextLabel::setText(m_title, qs(row.title));
        PlainTextLabel::setText(m_summary, qs(row.summary));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 9, 9);
        painter.fillPath(path, VadozPalette::withOpacity(VadozPalette::elevated(), 0.6));
    }

private:
    QLabel *m_title;
    QLabel *m_summary;
};

namespace {

// Rows this far above and below the viewport have widgets too, so keyboard focus can move onto
// them before they scroll in.
constexpr int overscan = 2 * (AttentionBoardLayout::minimumRowHeight + AttentionBoardLayout::spacing);
// Widgets kept for rows that scroll back into sight; the rest are deleted.
constexpr std::size_t spareLimit = 8;

// True when the widget was deleted rather than kept.
template <typename View>
bool release(View *view, std::vector<View *> &spares)
{
    // With eight spares held, the next released view is deleted. After either outcome the caller
    // must erase its own map entry: the pointer is then dangling or belongs to the spare list.
    if (spares.size() >= spareLimit) {
        delete view;
        return true;
    }
    view->hide();
    spares.push_back(view);
    return false;
}

} // namespace

AttentionBoardView::AttentionBoardView(VadozModel &model, OverviewCommands &commands, QWidget *parent)
    : QWidget(parent), m_model(model), m_commands(commands)
{
    setObjectName(QStringLiteral("attention-board"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Lets a parent layout ask heightForWidth, since the height of the board can depend on its
    // width. With the Fixed vertical policy the board gets exactly that height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The title labels are made once and reused by position for whatever sections a board has.
    // They stay hidden until placeRows finds a placement for them.
    for (QLabel *&title : m_titles) {
        title = styledLabel({}, expandedFont(9, QFont::Bold, FontDesign::rounded, 0.8), VadozPalette::secondaryText());
        title->setParent(this);
        title->hide();
    }
    m_footer = new QWidget(this);
    m_footer->setObjectName(QStringLiteral("board-footer"));
    auto *footerRow = new QHBoxLayout(m_footer);
    footerRow->setContentsMargins(2, 2, 2, 0);
    m_footerText = styledLabel({}, expandedFont(9), VadozPalette::tertiaryText(), true);
    m_footerText->setObjectName(QStringLiteral("board-footer-text"));
    footerRow->addWidget(m_footerText, 1);
    m_staleButton = new QPushButton(m_footer);
    m_staleButton->setObjectName(QStringLiteral("board-stale-toggle"));
    m_staleButton->setFlat(true);
    m_staleButton->setFont(expandedFont(9));
    // HexArgb keeps the alpha of the colour, which plain name() would drop.
    m_staleButton->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 0; }")
                                     .arg(VadozPalette::tertiaryText().name(QColor::HexArgb)));
    footerRow->addWidget(m_staleButton);
    // The click only sends the opposite of the model's current value. The board's own copy,
    // m_showsStale, changes when boardChanged next reads the model.
    connect(m_staleButton, &QPushButton::clicked, this,
            [this] { m_commands.setShowsStaleEscalations(!m_model.state()->overview.showsStaleEscalations); });
    m_footer->hide();
}

// Defined here because destroying the unique_ptr m_staleProbe needs the complete StaleRowView
// type, which the header only declares. Bound and spare rows are children of the board, so QWidget
// deletes them; the probe has no parent and depends on the unique_ptr.
AttentionBoardView::~AttentionBoardView() = default;

void AttentionBoardView::setBoard(const AttentionBoard &board)
{
    m_board = board;
    boardChanged();
}

void AttentionBoardView::setBoard(AttentionBoard &&board)
{
    m_board = std::move(board);
    boardChanged();
}

void AttentionBoardView::followScrollArea(QScrollArea *area)
{
    // The area must already hold its content widget: it is read once here, and one set later would
    // not be watched. With no content, only changes to the viewport trigger placeRows.
    m_viewport = area->viewport();
    m_scrolledContent = area->widget();
    m_viewport->installEventFilter(this);
    if (m_scrolledContent)
        m_scrolledContent->installEventFilter(this);
    placeRows();
}

void AttentionBoardView::rowHovered(const std::string &rowID, bool entered)
{
    const std::optional<std::string> next = AttentionBoardLayout::hoveredAfter(m_hoveredID, rowID, entered);
    if (next == m_hoveredID)
        return;
    m_hoveredID = next;
    // Both the row that lost the hover and the one that gained it need new backgrounds, so all
    // bound rows are repainted. Their number is limited by the visible range, not by the size of
    // the board.
    for (auto &[id, row] : m_rows)
        row->update();
}

int AttentionBoardView::heightForWidth(int width) const
{
    return AttentionBoardLayout::totalHeight(placementsAt(width));
}

QSize AttentionBoardView::sizeHint() const
{
    // Before the first layout the width is 0, and measuring at that width would give a meaningless
    // height, so 392 stands in.
    const int width = this->width() > 0 ? this->width() : 392;
    return {width, heightForWidth(width)};
}

// A minimum width of 0 lets the parent make the board as narrow as it likes, while the height is
// still measured at a width of at least 1.
QSize AttentionBoardView::minimumSizeHint() const { return {0, heightForWidth(std::max(width(), 1))}; }

void AttentionBoardView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeRows();
}

void AttentionBoardView::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // A move changes which part of the board its ancestors leave visible, even when no scroll area
    // is followed.
    placeRows();
}

bool AttentionBoardView::eventFilter(QObject *watched, QEvent *event)
{
    // The scroll area scrolls by moving its content; a taller viewport shows more rows.
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
        (watched == m_scrolledContent || watched == m_viewport))
        placeRows();
    return QWidget::eventFilter(watched, event);
}

// Rebuilds what depends on the board's content. Title and footer texts must be set before
// placeRows runs, because placementsAt measures the footer through its live layout.
void AttentionBoardView::boardChanged()
{
    m_showsStale = m_model.state()->overview.showsStaleEscalations;
    m_sections = AttentionBoardLayout::sections(m_board, m_showsStale);
    for (QLabel *title : m_titles)
        title->hide();
    // Section n uses title label n, and placeRows picks the label by the placement's index, so
    // both must count sections in the same order. The sections must also not outnumber the four
    // labels in m_titles.
    for (std::size_t index = 0; index < m_sections.size(); ++index) {
        const AttentionBoardLayout::Section &section = m_sections[index];
        QLabel *title = m_titles[index];
        PlainTextLabel::setText(title, qs(section.title).toUpper());
        setLabelColour(title, section.hot ? VadozPalette::blocked() : VadozPalette::secondaryText());
        title->setContentsMargins(2, section.extraTopPadding, 2, 0);
        title->setObjectName(QStringLiteral("board-section-%1").arg(static_cast<int>(section.kind)));
    }
    const std::optional<AttentionBoardLayout::Footer> footer = AttentionBoardLayout::footer(m_board, m_showsStale);
    if (footer) {
        m_footerText->setVisible(footer->text.has_value());
        PlainTextLabel::setText(m_footerText, footer->text ? qs(*footer->text) : QString());
        m_staleButton->setVisible(footer->buttonTitle.has_value());
        m_staleButton->setText(footer->buttonTitle ? qs(*footer->buttonTitle) : QString());
    } else {
        m_footer->hide();
    }
    // Must come before updateGeometry and placeRows. With the old generation the cache would
    // return placements whose indexes refer to the previous board, and these could point past the
    // end of the new one.
    ++m_generation;
    updateGeometry();
    placeRows();
}

// Returns the placements for a width, recomputing them when the width or the generation differs
// from the cached pair. Only one width is kept, so a call with another width overwrites the result
// and a reference from an earlier call then sees the new contents. The initial width of -1 and
// generation of 0 force the first computation.
const std::vector<AttentionBoardLayout::Placement> &AttentionBoardView::placementsAt(int width) const
{
    if (m_placementCache.width == width && m_placementCache.generation == m_generation)
        return m_placementCache.placements;
    const AttentionBoardLayout::Measures measures{
        .title =
            [this](const AttentionBoardLayout::Section &section) {
                // All titles share one font, so the first label can stand for any of them, even
                // while hidden.
                return m_titles[0]->fontMetrics().height() + section.extraTopPadding;
            },
        .row = [this](const AttentionBoardRow &row) { return rowHeight(row.meta.has_value()); },
        .stale =
            [this, width](const StaleEscalationRow &row) {
                // Created on first use and kept, so measuring many stale rows costs one widget. It
                // has no parent and is never shown.
                if (!m_staleProbe)
                    m_staleProbe = std::make_unique<StaleRowView>(nullptr);
                m_staleProbe->set(row);
                return m_staleProbe->heightForWidth(width);
            },
        .footer = [this, width] { return m_footer->layout()->totalHeightForWidth(width); },
    };
    m_placementCache = {width, m_generation, AttentionBoardLayout::placements(m_board, m_showsStale, measures)};
    return m_placementCache.placements;
}

// Rows never wrap, so a row's height depends only on whether it has a meta line: measured once on
// a row that is never shown.
int AttentionBoardView::rowHeight(bool hasMeta) const
{
    // Slot 0 holds the height without a meta line, slot 1 the height with one, and -1 means not
    // measured yet.
    int &height = m_rowHeights[hasMeta ? 1 : 0];
    if (height < 0) {
        BoardRowView probe(const_cast<AttentionBoardView *>(this), m_commands, nullptr);
        AttentionBoardRow row{.item = InteractionAttentionDisplayModel(InteractionAttentionDisplayModel::Input{}),
                              .summary = "Xg",
                              .meta = hasMeta ? std::optional<std::string>("Xg") : std::nullopt,
                              .stateText = "Xg",
                              .tone = AttentionBoardRow::Tone::quiet,
                              .isChild = false,
                              .isAnswerable = false,
                              .workerCount = 0};
        // The session label is filled because set hides the chip when it is absent, and a hidden
        // chip would not count towards the measured height.
        row.item.workspaceLabel = "Xg";
        row.item.sessionLabel = "Xg";
        probe.set(row);
        height = probe.sizeHint().height();
    }
    return height;
}

QRect AttentionBoardView::shownArea() const
{
    // The board's rectangle cut by each ancestor up to the window, in the board's coordinates.
    QRect area = rect();
    QPoint origin(0, 0);
    const QWidget *widget = this;
    while (!widget->isWindow() && widget->parentWidget()) {
        // Subtracting each position expresses the ancestor's top-left corner in board coordinates.
        // For a board 2000 high placed at y = -300 in a parent 500 high, origin becomes y = 300
        // and the area shrinks to y 300 to 799. The result is empty once the board lies wholly
        // outside an ancestor.
        origin -= widget->pos();
        widget = widget->parentWidget();
        area &= QRect(origin, widget->size());
    }
    return area;
}

// Returns the widget bound to this id, or else binds the last spare or a new one. A spare still
// carries its former row and is hidden, so the caller must set, position and show it.
BoardRowView *AttentionBoardView::rowView(const std::string &id)
{
    if (const auto found = m_rows.find(id); found != m_rows.end())
        return found->second;
    BoardRowView *view = nullptr;
    if (!m_spareRows.empty()) {
        view = m_spareRows.back();
        m_spareRows.pop_back();
    } else {
        view = new BoardRowView(this, m_commands, this);
    }
    m_rows.emplace(id, view);
    return view;
}

// Works like rowView, with separate maps and spares for stale rows.
StaleRowView *AttentionBoardView::staleView(const std::string &id)
{
    if (const auto found = m_staleRows.find(id); found != m_staleRows.end())
        return found->second;
    StaleRowView *view = nullptr;
    if (!m_spareStale.empty()) {
        view = m_spareStale.back();
        m_spareStale.pop_back();
    } else {
        view = new StaleRowView(this);
    }
    m_staleRows.emplace(id, view);
    return view;
}

// Works in a fixed order: choose the wanted placements, release the other widgets, place titles
// and footer, then bind and position the wanted rows. Releasing first lets a row scrolling in take
// the widget of one scrolling out instead of creating another.
void AttentionBoardView::placeRows()
{
    using AttentionBoardLayout::Placement;
    const int width = this->width();
    const std::vector<Placement> &placements = placementsAt(width);
    const QRect area = shownArea();
    // QRect::bottom is the last line inside the rectangle, so 1 is added to get the end of the
    // range: an area from 300 to 799 ends at 800. An empty area yields no placements at all, not
    // even the overscan.
    auto [first, last] = area.isEmpty() ? std::pair<std::size_t, std::size_t>{0, 0}
                                        : AttentionBoardLayout::placementsWithin(placements, area.top() - overscan,
                                                                                 area.bottom() + 1 + overscan);
    std::vector<std::size_t> wanted;
    wanted.reserve(last - first + 1);
    for (std::size_t index = first; index < last; ++index)
        wanted.push_back(index);

    // The row holding keyboard focus keeps its widget wherever it is, so focus is never lost to
    // a scroll.
    std::optional<std::string> focused;
    // isAncestorOf returns false for a null pointer, so focused stays empty when no widget has the
    // focus.
    for (const auto &[id, view] : m_rows) {
        if (view->isAncestorOf(QApplication::focusWidget()))
            focused = id;
    }

    // Widgets are matched by id, not by index, because a new board can put the same row at another
    // index.
    std::unordered_set<std::string> rowIDs;
    std::unordered_set<std::string> staleIDs;
    for (const std::size_t index : wanted) {
        const Placement &placement = placements[index];
        if (placement.kind == Placement::Kind::row)
            rowIDs.insert(AttentionBoardLayout::rowOf(m_board, placement).id());
        else if (placement.kind == Placement::Kind::stale)
            staleIDs.insert(m_board.stale[placement.index].id);
    }
    // Only a focused row outside the range needs this search. If the new board no longer contains
    // it, nothing is found and its widget is released like the others.
    if (focused && !rowIDs.contains(*focused)) {
        const auto found = std::find_if(placements.begin(), placements.end(), [&](const Placement &placement) {
            return placement.kind == Placement::Kind::row &&
                   AttentionBoardLayout::rowOf(m_board, placement).id() == *focused;
        });
        if (found != placements.end()) {
            wanted.push_back(static_cast<std::size_t>(found - placements.begin()));
            // The appended index can belong above the others, and the tab order is later built
            // from this sequence, so it has to be in board order again.
            std::sort(wanted.begin(), wanted.end());
            rowIDs.insert(*focused);
        }
    }

    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (rowIDs.contains(it->first)) {
            ++it;
            continue;
        }
        // m_tabOrder holds raw pointers. A new row could be allocated at the address of the
        // deleted one, making the lists compare equal so that keepTabOrder would skip a chain it
        // has to build.
        if (release(it->second, m_spareRows))
            m_tabOrder.clear();
        it = m_rows.erase(it);
    }
    for (auto it = m_staleRows.begin(); it != m_staleRows.end();) {
        if (staleIDs.contains(it->first)) {
            ++it;
            continue;
        }
        // Stale rows are not part of m_tabOrder, so it does not matter here whether the view was
        // deleted.
        release(it->second, m_spareStale);
        it = m_staleRows.erase(it);
    }

    // Titles and the footer are few: always in place.
    std::vector<bool> titleShown(std::size(m_titles), false);
    bool footerShown = false;
    for (const Placement &placement : placements) {
        if (placement.kind == Placement::Kind::title) {
            m_titles[placement.index]->setGeometry(0, placement.top, width, placement.height);
            titleShown[placement.index] = true;
        } else if (placement.kind == Placement::Kind::footer) {
            m_footer->setGeometry(0, placement.top, width, placement.height);
            footerShown = true;
        }
    }
    // Labels without a placement are hidden here, which covers boards with fewer than four
    // sections.
    for (std::size_t index = 0; index < titleShown.size(); ++index)
        m_titles[index]->setVisible(titleShown[index]);
    m_footer->setVisible(footerShown);

    std::vector<BoardRowView *> shown;
    shown.reserve(wanted.size());
    for (const std::size_t index : wanted) {
        const Placement &placement = placements[index];
        const QRect box(0, placement.top, width, placement.height);
        if (placement.kind == Placement::Kind::row) {
            const AttentionBoardRow &row = AttentionBoardLayout::rowOf(m_board, placement);
            BoardRowView *view = rowView(row.id());
            view->setGeometry(box);
            view->set(row);
            view->show();
            shown.push_back(view);
        } else if (placement.kind == Placement::Kind::stale) {
            const StaleEscalationRow &row = m_board.stale[placement.index];
            StaleRowView *view = staleView(row.id);
            view->setGeometry(box);
            view->set(row);
            view->show();
        }
    }
    keepTabOrder(shown);
}

// Tab moves through the rows top to bottom, whichever widgets they were given.
void AttentionBoardView::keepTabOrder(const std::vector<BoardRowView *> &shown)
{
    // Equal pointers in equal order mean the focus chain still stands, even if the widgets now
    // show other rows.
    if (shown == m_tabOrder)
        return;
    m_tabOrder = shown;
    for (std::size_t index = 0; index < shown.size(); ++index) {
        // Links are made in pairs. For two rows the chain is body 1, jump 1, body 2, jump 2, and
        // then the stale toggle.
        QWidget::setTabOrder(shown[index]->body(), shown[index]->jump());
        if (index + 1 < shown.size())
            QWidget::setTabOrder(shown[index]->jump(), shown[index + 1]->body());
    }
    // The footer's switch comes after the rows, as it is drawn.
    if (!shown.empty())
        QWidget::setTabOrder(shown.back()->jump(), m_staleButton);
}

} // namespace velquin
