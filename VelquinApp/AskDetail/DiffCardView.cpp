#include "VelquinApp/AskDetail/DiffCardView.h"

#include "VelquinApp/AskDetail/AskDetailStyle.h"
#include "VelquinApp/WidgetKit/PlainTextLabel.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace velquin {

using AskDetailStyle::qt;

namespace {

// A one-line label that shortens its text in the middle to the width it gets.
class MiddleElidedLabel : public QLabel {
public:
    MiddleElidedLabel(QString text, QWidget *parent) : QLabel(parent), m_full(std::move(text))
    {
        PlainTextLabel::setText(this, m_full);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumWidth(40);
    }
    QString fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        PlainTextLabel::setText(this, fontMetrics().elidedText(m_full, Qt::ElideMiddle, contentsRect().width()));
    }
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(m_full), QLabel::sizeHint().height()}; }

private:
    QString m_full;
};

} // namespace

DiffCardView::DiffCardView(const DiffCardState &state, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("interaction-diff-card"));
    setAccessibleName(qt(state.accessibleLabel));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(8, 8, 8, 8);
    header->setSpacing(7);
    QLabel *icon = AskDetailStyle::label(qt(AskDetailSymbol::document), AskDetailStyle::font(9, QFont::DemiBold),
                                         VadozPalette::secondaryText(), false, this);
    header->addWidget(icon);
    auto *path = new MiddleElidedLabel(qt(state.filePath), this);
    path->setObjectName(QStringLiteral("interaction-diff-path"));
    path->setFont(AskDetailStyle::font(9, QFont::DemiBold));
    AskDetailStyle::setColour(path, VadozPalette::secondaryText());
    header->addWidget(path, 1);
    QLabel *additions = AskDetailStyle::label(qt(state.additions), AskDetailStyle::font(8, QFont::Bold, true),
                                              VadozPalette::done(), false, this);
    additions->setObjectName(QStringLiteral("interaction-diff-additions"));
    QLabel *removals = AskDetailStyle::label(qt(state.removals), AskDetailStyle::font(8, QFont::Bold, true),
                                             VadozPalette::blocked(), false, this);
    removals->setObjectName(QStringLiteral("interaction-diff-removals"));
    if (state.countsScope) {
        QLabel *scope = AskDetailStyle::label(qt(*state.countsScope), AskDetailStyle::font(8, QFont::Bold, true),
                                              VadozPalette::secondaryText(), false, this);
        scope->setObjectName(QStringLiteral("interaction-diff-counts-scope"));
        header->addWidget(scope);
    }
    header->addWidget(additions);
    header->addWidget(removals);
    column->addLayout(header);

    const QFont mono = AskDetailStyle::font(9, QFont::Normal, true);
    for (const DiffRowState &line : state.rows) {
        auto *row = new QWidget(this);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(7, 2, 7, 2);
        layout->setSpacing(6);
        QLabel *number = AskDetailStyle::label(qt(line.lineNumber), mono, VadozPalette::tertiaryText(), false, row);
        number->setFixedWidth(20);
        number->setAlignment(Qt::AlignRight | Qt::AlignTop);
        QLabel *marker =
            AskDetailStyle::label(qt(line.marker), mono, AskDetailStyle::colour(line.markerTone), false, row);
        marker->setFixedWidth(7);
        marker->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        QLabel *text = AskDetailStyle::label(qt(line.text), mono,
                                             VadozPalette::withOpacity(VadozPalette::primaryText(), 0.86), true, row);
        text->setObjectName(QStringLiteral("interaction-diff-line"));
        // The row's height is the text's for the row's width: a layout aligned to the top would take
        // the height for its widest width instead and cut a long line's last rows.
        text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        layout->addWidget(number, 0, Qt::AlignTop);
        layout->addWidget(marker, 0, Qt::AlignTop);
        layout->addWidget(text, 1);
        column->addWidget(row);
        m_rows.push_back({row, AskDetailStyle::colour(line.background)});
    }
}

void DiffCardView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(shape, VadozPalette::elevated());
    painter.save();
    painter.setClipPath(shape);
    for (const TintedRow &row : m_rows) {
        if (row.tint.alpha() > 0)
            painter.fillRect(row.row->geometry(), row.tint);
    }
    painter.restore();
    painter.setPen(QPen(VadozPalette::hairline(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

} // namespace velquin
