#include "VelquinApp/WidgetKit/PiChoiceRow.h"

#include "VelquinApp/WidgetKit/ExpandedStyle.h"
#include "VelquinApp/WidgetKit/PlainTextLabel.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"
#include "VelquinApp/WidgetKit/WrappingLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace velquin {

namespace {

// A label that paints a filled capsule behind its text.
class CapsuleLabel : public QLabel {
public:
    CapsuleLabel(QColor fill, QWidget *parent) : QLabel(parent), m_fill(std::move(fill)) {}

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_fill);
        const QRectF box = QRectF(rect());
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        painter.end();
        QLabel::paintEvent(event);
    }

private:
    QColor m_fill;
};

} // namespace

PiChoiceRow::PiChoiceRow(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(12, 9, 12, 9);
    outer->setSpacing(8);
    m_number = styledLabel({}, expandedFont(12, QFont::DemiBold, FontDesign::rounded), VadozPalette::secondaryText());
    m_number->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    outer->addWidget(m_number, 0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setSpacing(3);
    auto *labelLine = new QHBoxLayout;
    labelLine->setSpacing(8);
    // A label with room keeps to one line; the badge follows it.
    m_label = new WrappingLabel({}, this);
    m_label->setFont(expandedFont(12, QFont::DemiBold));
    setLabelColour(m_label, VadozPalette::primaryText());
    m_label->setObjectName(QStringLiteral("choice-label"));
    labelLine->addWidget(m_label, 0);
    m_badge = new CapsuleLabel(VadozPalette::done(), this);
    PlainTextLabel::setText(m_badge, QStringLiteral("RECOMMENDED · ↵"));
    m_badge->setFont(expandedFont(8, QFont::Black, FontDesign::rounded, 0.6));
    setLabelColour(m_badge, QColor(0, 0, 0, static_cast<int>(255 * 0.85)));
    m_badge->setContentsMargins(6, 2, 6, 2);
    m_badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    labelLine->addWidget(m_badge, 0, Qt::AlignVCenter);
    // The badge sits right after the label, on its line.
    labelLine->addStretch(1);
    column->addLayout(labelLine);
    m_description = styledLabel({}, expandedFont(10), VadozPalette::secondaryText(), true);
    column->addWidget(m_description);
    outer->addLayout(column, 1);
    outer->addSpacing(4);
    m_hint = new CapsuleLabel(VadozPalette::hover(), this);
    m_hint->setFont(expandedFont(9, QFont::DemiBold, FontDesign::rounded));
    setLabelColour(m_hint, VadozPalette::tertiaryText());
    m_hint->setContentsMargins(5, 2, 5, 2);
    outer->addWidget(m_hint, 0, Qt::AlignTop);

    for (QLabel *label : {m_number, m_label, static_cast<QLabel *>(m_badge), m_description, m_hint})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    setFields(m_fields);
}

void PiChoiceRow::setFields(const Fields &fields)
{
    m_fields = fields;
    PlainTextLabel::setText(m_number, QStringLiteral("%1.").arg(fields.number));
    PlainTextLabel::setText(m_label, qs(fields.label));
    setLabelColour(m_label, fields.isEnabled ? VadozPalette::primaryText() : VadozPalette::disabledText());
    m_badge->setVisible(fields.isRecommended);
    // Automation finds the badge and the hint by name only while they show.
    m_badge->setObjectName(fields.isRecommended ? QStringLiteral("pi-choice-recommended") : QString());
    const bool hasDescription = fields.description && !fields.description->empty();
    PlainTextLabel::setText(m_description, hasDescription ? qs(*fields.description) : QString());
    m_description->setVisible(hasDescription);
    PlainTextLabel::setText(m_hint, fields.shortcut ? qs(*fields.shortcut) : QString());
    m_hint->setVisible(fields.shortcut.has_value());
    m_hint->setObjectName(fields.shortcut ? QStringLiteral("pi-choice-shortcut") : QString());
    setAccessibleName(qs(fields.label));
    updateGeometry();
    update();
}

QSize PiChoiceRow::sizeHint() const
{
    const int width = 360;
    return {width, heightForWidth(width)};
}

QSize PiChoiceRow::minimumSizeHint() const { return {80, layout()->minimumSize().height()}; }

int PiChoiceRow::heightForWidth(int width) const { return layoutHeight(layout(), width); }

void PiChoiceRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 9, 9);
    painter.fillPath(path, VadozPalette::elevated());
    if (m_fields.isRecommended) {
        painter.setPen(QPen(VadozPalette::withOpacity(VadozPalette::done(), 0.85), 1));
        painter.drawPath(path);
    }
}

} // namespace velquin
