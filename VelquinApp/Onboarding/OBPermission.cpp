/*
 * Lays out and paints a permission block: a header with name, badge and location, three equal
 * columns of explanation, and a footer with the actions. The constructor creates all the child
 * widgets once from the given content. paintEvent draws the rounded background, the footer's tint
 * and the border behind them, and takes the footer's place from the layout.
 */
#include "VelquinApp/Onboarding/OBPermission.h"

#include "VelquinApp/Onboarding/OnboardingKitRows.h"
#include "VelquinApp/Onboarding/OnboardingKitText.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace velquin {

namespace {
// Shared by the fill, the clip and the border in paintEvent, which must agree or the corners would
// show gaps.
constexpr qreal cornerRadius = 12;
}

OBPermission::OBPermission(const Content &content, const std::vector<QWidget *> &actions, QWidget *parent)
    : QWidget(parent)
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 12, 16, 12);
    header->setSpacing(10);
    m_name = OB::label(content.name, OB::font(14, QFont::Bold), OB::text(), false, this);
    // The name keeps its natural size, so in a narrow window the location gives way instead.
    m_name->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    header->addWidget(m_name, 0, Qt::AlignVCenter);
    m_badge = new OBBadge(content.badgeText, content.badgeKind, this);
    header->addWidget(m_badge, 0, Qt::AlignVCenter);
    m_location = OB::label(content.location, OB::font(11.5), OB::text3(), true, this);
    m_location->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_location->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_location->setCursor(Qt::IBeamCursor);
    m_location->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Lets the layout shrink the label below the width its text asks for, so a long path cannot
    // force the whole block wider.
    m_location->setMinimumWidth(1);
    header->addWidget(m_location, 1, Qt::AlignVCenter);
    stack->addLayout(header);

    stack->addWidget(new OBRule(Qt::Horizontal, VadozPalette::hairline(), this));

    auto *columnsRow = new QHBoxLayout;
    columnsRow->setContentsMargins(0, 0, 0, 0);
    columnsRow->setSpacing(0);
    const std::pair<QString, QString> cells[] = {
        {QStringLiteral("Lets Velquin"), content.lets},
        {QStringLiteral("It cannot"), content.cannot},
        {QStringLiteral("Turn it off"), content.turnOff},
    };
    for (const auto &[label, text] : cells) {
        // The rule goes before each column but the first, which gives two rules for three columns.
        // The test relies on m_columns growing inside this same loop.
        if (!m_columns.empty())
            columnsRow->addWidget(new OBRule(Qt::Vertical, VadozPalette::hairline(), this));
        m_columns.push_back(column(label, text));
        columnsRow->addWidget(m_columns.back(), 1);
    }
    stack->addLayout(columnsRow);

    stack->addWidget(new OBRule(Qt::Horizontal, VadozPalette::hairline(), this));

    m_footer = new QWidget(this);
    auto *footer = new QHBoxLayout(m_footer);
    footer->setContentsMargins(16, 10, 16, 10);
    footer->setSpacing(10);
    m_without = OB::label(content.without, OB::font(12), OB::text2(), true, m_footer);
    m_without->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    footer->addWidget(m_without, 1);
    // The footer becomes the parent of each action and so deletes it. They appear from left to
    // right in the order given, after the text that takes the spare width.
    for (QWidget *action : actions) {
        action->setParent(m_footer);
        footer->addWidget(action, 0, Qt::AlignVCenter);
    }
    stack->addWidget(m_footer);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QWidget *OBPermission::column(const QString &label, const QString &content)
{
    auto *cell = new QWidget(this);
    auto *stack = new QVBoxLayout(cell);
    stack->setContentsMargins(16, 11, 16, 13);
    stack->setSpacing(4);
    stack->addWidget(
        OB::label(label.toUpper(), OB::font(10.5, QFont::Bold, OB::Design::standard, 0.6), OB::text3(), false, cell));
    QLabel *text = OB::label(content, OB::font(12), OB::text(), true, cell);
    text->setMinimumWidth(1);
    stack->addWidget(text);
    // Takes the spare height, so short texts stay at the top beside a taller column.
    stack->addStretch(1);
    // The three columns share the row's width equally, whatever their texts.
    cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return cell;
}

// Paints from back to front: the fill, the footer's tint, then the outline, which would be partly
// covered if it came earlier.
void OBPermission::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(shape, VadozPalette::elevated());
    painter.save();
    // The footer is a plain rectangle, so the clip cuts its lower corners to the block's curve.
    // The save and restore around it keep the clip from trimming the border drawn afterwards.
    painter.setClipPath(shape);
    // The footer is a direct child, so its geometry is already in this widget's coordinates and
    // needs no mapping.
    painter.fillRect(m_footer->geometry(), OB::footer());
    painter.restore();
    OB::paintRounded(painter, QRectF(rect()), cornerRadius, Qt::transparent, VadozPalette::hairline());
}

} // namespace velquin
