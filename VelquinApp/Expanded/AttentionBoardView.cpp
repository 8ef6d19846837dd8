#include "VelquinApp/Expanded/AttentionBoardView.h"

#include "VelquinApp/Expanded/AttentionBoardLayout.h"
#include "VelquinApp/Expanded/ExpandedStyle.h"
#include "VelquinApp/Vadoz/PlainTextLabel.h"
#include "VelquinApp/Vadoz/VadozPalette.h"
#include "VelquinApp/ViewModel/VadozCommands.h"
#include "VelquinApp/ViewModel/VadozModel.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace velquin {

namespace {

class Dot : public QWidget {
public:
    Dot(int size, QWidget *parent) : QWidget(parent) { setFixedSize(size, size); }
    void setColour(const QColor &colour)
    {
        m_colour = colour;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_colour);
        painter.drawEllipse(QRectF(rect()));
    }

private:
    QColor m_colour;
};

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
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_strong ? VadozPalette::selected() : VadozPalette::hover());
            const QRectF box(rect());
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
    void paintEvent(QPaintEvent *) override {}
};

} // namespace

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
        m_dot = new Dot(8, m_body);
        content->addWidget(m_dot, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *titleLine = new QHBoxLayout;
        titleLine->setSpacing(6);
        m_title = styledLabel({}, expandedFont(12, QFont::DemiBold), VadozPalette::primaryText());
        m_title->setObjectName(QStringLiteral("board-row-title"));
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
            label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        }
        texts->addWidget(m_summary);
        texts->addWidget(m_meta);
        content->addLayout(texts, 1);
        content->addSpacing(6);
        m_state = styledLabel({}, expandedFont(9, QFont::Bold), VadozPalette::tertiaryText());
        m_state->setObjectName(QStringLiteral("board-row-state"));
        content->addWidget(m_state, 0, Qt::AlignVCenter);
        for (QWidget *child : m_body->findChildren<QWidget *>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(m_body, 1);

        m_jump = new QPushButton(QStringLiteral("Jump"), this);
        m_jump->setFlat(true);
        m_jump->setFont(expandedFont(10, QFont::DemiBold));
        m_jump->setCursor(Qt::PointingHandCursor);
        m_jump->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 0 6px; }")
                                  .arg(VadozPalette::action().name()));
        row->addWidget(m_jump, 0, Qt::AlignVCenter);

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
        m_row = row;
        setObjectName(QStringLiteral("board-row-") + qs(row.item.paneID()));
        m_jump->setObjectName(QStringLiteral("board-jump-") + qs(row.item.paneID()));
        layout()->setContentsMargins(8 + (row.isChild ? 18 : 0), 6, 8, 6);
        m_dot->setColour(AttentionBoardLayout::dotColour(row));
        PlainTextLabel::setText(m_title, qs(row.item.workspaceLabel));
        setLabelColour(m_title, AttentionBoardLayout::titleColour(row.tone));
        m_agent->set(qs(row.item.agentName).toUpper(), true);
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
        if (m_summary->width() > 0)
            elide();
        update();
    }

    const AttentionBoardRow &row() const { return m_row; }
    QLabel *summaryLabel() const { return m_summary; }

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
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 9, 9);
        painter.fillPath(path, AttentionBoardLayout::rowBackground(m_row, m_board->hoveredID() == m_row.id()));
    }

private:
    // One line each: text that does not fit ends in an ellipsis.
    void elide()
    {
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
    RowBody *m_body;
    Dot *m_dot;
    QLabel *m_title;
    Chip *m_agent;
    Chip *m_session;
    QLabel *m_summary;
    QLabel *m_meta;
    QLabel *m_state;
    QPushButton *m_jump;
};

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

AttentionBoardView::AttentionBoardView(VadozModel &model, OverviewCommands &commands, QWidget *parent)
    : QWidget(parent), m_model(model), m_commands(commands)
{
    setObjectName(QStringLiteral("attention-board"));
    m_stack = new QVBoxLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->setSpacing(6);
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
    m_staleButton->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 0; }")
                                     .arg(VadozPalette::tertiaryText().name(QColor::HexArgb)));
    footerRow->addWidget(m_staleButton);
    connect(m_staleButton, &QPushButton::clicked, this,
            [this] { m_commands.setShowsStaleEscalations(!m_model.state()->overview.showsStaleEscalations); });
    m_footer->hide();
}

void AttentionBoardView::setBoard(const AttentionBoard &board)
{
    m_board = board;
    rebuild();
}

void AttentionBoardView::rowHovered(const std::string &rowID, bool entered)
{
    const std::optional<std::string> next = AttentionBoardLayout::hoveredAfter(m_hoveredID, rowID, entered);
    if (next == m_hoveredID)
        return;
    m_hoveredID = next;
    for (auto &[id, row] : m_rows)
        row->update();
}

void AttentionBoardView::rebuild()
{
    while (m_stack->count() > 0)
        delete m_stack->takeAt(0);
    const bool showsStale = m_model.state()->overview.showsStaleEscalations;
    std::map<std::string, BoardRowView *> keptRows;
    std::map<std::string, StaleRowView *> keptStale;
    auto placeRow = [&](const AttentionBoardRow &row) {
        const std::string id = row.id();
        BoardRowView *view = nullptr;
        if (auto found = m_rows.find(id); found != m_rows.end()) {
            view = found->second;
            m_rows.erase(found);
        } else {
            view = new BoardRowView(this, m_commands, this);
        }
        view->set(row);
        view->show();
        keptRows[id] = view;
        m_stack->addWidget(view);
    };
    for (QLabel *title : m_titles)
        title->hide();
    int titleIndex = 0;
    for (const AttentionBoardLayout::Section &section : AttentionBoardLayout::sections(m_board, showsStale)) {
        QLabel *title = m_titles[titleIndex++];
        PlainTextLabel::setText(title, qs(section.title).toUpper());
        setLabelColour(title, section.hot ? VadozPalette::blocked() : VadozPalette::secondaryText());
        title->setContentsMargins(2, section.extraTopPadding, 2, 0);
        title->setObjectName(QStringLiteral("board-section-%1").arg(static_cast<int>(section.kind)));
        title->show();
        m_stack->addWidget(title);
        switch (section.kind) {
        case AttentionBoardLayout::SectionKind::needsYou:
            for (const AttentionBoardRow &row : m_board.needsYou)
                placeRow(row);
            break;
        case AttentionBoardLayout::SectionKind::grace:
            for (const AttentionBoardRow &row : m_board.grace)
                placeRow(row);
            break;
        case AttentionBoardLayout::SectionKind::rest:
            for (const AttentionBoardRow &row : m_board.rest)
                placeRow(row);
            break;
        case AttentionBoardLayout::SectionKind::stale:
            for (const StaleEscalationRow &row : m_board.stale) {
                StaleRowView *view = nullptr;
                if (auto found = m_staleRows.find(row.id); found != m_staleRows.end()) {
                    view = found->second;
                    m_staleRows.erase(found);
                } else {
                    view = new StaleRowView(this);
                }
                view->set(row);
                view->show();
                keptStale[row.id] = view;
                m_stack->addWidget(view);
            }
            break;
        }
    }
    for (auto &[id, view] : m_rows)
        delete view;
    for (auto &[id, view] : m_staleRows)
        delete view;
    m_rows = std::move(keptRows);
    m_staleRows = std::move(keptStale);

    const std::optional<AttentionBoardLayout::Footer> footer = AttentionBoardLayout::footer(m_board, showsStale);
    m_footer->setVisible(footer.has_value());
    if (footer) {
        m_footerText->setVisible(footer->text.has_value());
        PlainTextLabel::setText(m_footerText, footer->text ? qs(*footer->text) : QString());
        m_staleButton->setVisible(footer->buttonTitle.has_value());
        m_staleButton->setText(footer->buttonTitle ? qs(*footer->buttonTitle) : QString());
        m_stack->addWidget(m_footer);
    }
    updateGeometry();
}

} // namespace velquin
