#include "VelquinApp/WidgetKit/HardFloorConfirmView.h"

#include "Platform/Desktop/ClipboardWriting.h"
#include "VelquinApp/WidgetKit/ExpandedStyle.h"
#include "VelquinApp/WidgetKit/HardFloorTexts.h"
#include "VelquinApp/WidgetKit/PlainTextLabel.h"
#include "VelquinApp/WidgetKit/StyledRunsLabel.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"
#include "VelquinApp/WidgetKit/VadozSymbol.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace velquin {

namespace {

class EvidenceBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.fillPath(path, VadozPalette::surface());
        painter.setPen(QPen(VadozPalette::hairline(), 1));
        painter.drawPath(path);
    }
};

class ChipLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(VadozPalette::selected());
            const QRectF box(rect());
            painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        }
        QLabel::paintEvent(event);
    }
};

} // namespace

HardFloorConfirmView::HardFloorConfirmView(ClipboardWriting *clipboard, QWidget *parent)
    : QFrame(parent), m_clipboard(clipboard)
{
    setObjectName(QStringLiteral("floor-confirm"));
    auto *inner = new QVBoxLayout(this);
    inner->setContentsMargins(10, 10, 10, 10);
    inner->setSpacing(8);

    auto *headingRow = new QHBoxLayout;
    headingRow->setSpacing(5);
    m_headingIcon = new QLabel(this);
    m_headingIcon->setPixmap(symbolIcon(VadozSymbol::warningTriangle, VadozPalette::blocked(), 11).pixmap(11, 11));
    headingRow->addWidget(m_headingIcon);
    m_heading = styledLabel({}, expandedFont(9, QFont::Bold, FontDesign::rounded, 0.6), VadozPalette::blocked());
    m_heading->setObjectName(QStringLiteral("floor-heading"));
    headingRow->addWidget(m_heading, 1);
    inner->addLayout(headingRow);

    m_evidenceBox = new EvidenceBox(this);
    auto *box = new QVBoxLayout(m_evidenceBox);
    box->setContentsMargins(8, 8, 8, 8);
    box->setSpacing(5);
    auto *boxHeader = new QHBoxLayout;
    boxHeader->setSpacing(6);
    auto *commandIcon = new QLabel(m_evidenceBox);
    commandIcon->setPixmap(symbolIcon(VadozSymbol::rectangle, VadozPalette::secondaryText(), 10).pixmap(10, 10));
    boxHeader->addWidget(commandIcon);
    boxHeader->addWidget(
        styledLabel(QStringLiteral("Command"), expandedFont(9, QFont::DemiBold), VadozPalette::secondaryText()));
    m_agentChip = new ChipLabel(m_evidenceBox);
    m_agentChip->setFont(expandedFont(7, QFont::Bold, FontDesign::rounded));
    m_agentChip->setContentsMargins(5, 2, 5, 2);
    setLabelColour(m_agentChip, VadozPalette::secondaryText());
    boxHeader->addWidget(m_agentChip);
    boxHeader->addStretch(1);
    m_copy = new QPushButton(m_evidenceBox);
    m_copy->setObjectName(QStringLiteral("floor-copy-command"));
    m_copy->setIcon(symbolIcon(VadozSymbol::copy, VadozPalette::secondaryText()));
    m_copy->setToolTip(QStringLiteral("Copy command"));
    m_copy->setAccessibleName(QStringLiteral("Copy command"));
    stylePlainButton(m_copy, VadozPalette::secondaryText(), expandedFont(9));
    connect(m_copy, &QPushButton::clicked, this, [this] {
        if (m_clipboard)
            m_clipboard->setText(m_floor.evidence);
    });
    boxHeader->addWidget(m_copy);
    box->addLayout(boxHeader);
    m_evidence =
        styledLabel({}, expandedFont(11, QFont::Normal, FontDesign::monospaced), VadozPalette::primaryText(), true);
    m_evidence->setObjectName(QStringLiteral("floor-evidence"));
    m_evidence->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->addWidget(m_evidence);
    m_context = styledLabel({}, expandedFont(9), VadozPalette::secondaryText(), true);
    m_context->setObjectName(QStringLiteral("floor-context"));
    box->addWidget(m_context);
    inner->addWidget(m_evidenceBox);

    m_instruction = new StyledRunsLabel(this);
    m_instruction->setObjectName(QStringLiteral("floor-instruction"));
    inner->addWidget(m_instruction);
}

void HardFloorConfirmView::set(const HardFloorVerdict &floor, const std::string &agent,
                               const std::optional<std::string> &cwd, bool isApproval)
{
    m_floor = floor;
    PlainTextLabel::setText(m_heading, qs(HardFloorTexts::heading(floor.category)));
    PlainTextLabel::setText(m_agentChip, qs(agent).toUpper());
    PlainTextLabel::setText(m_evidence, qs(floor.evidence));
    PlainTextLabel::setText(m_context, qs(HardFloorTexts::contextLine(floor, cwd)));
    const QFont base = expandedFont(10);
    m_instruction->setRuns(
        {{QString::fromUtf8(HardFloorTexts::instructionLead), base, VadozPalette::secondaryText()},
         {qs(floor.target), expandedFont(10, QFont::Bold, FontDesign::monospaced), VadozPalette::primaryText()},
         {qs(HardFloorTexts::instructionTail(isApproval)), base, VadozPalette::secondaryText()}});
}

void HardFloorConfirmView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.fillPath(path, VadozPalette::withOpacity(VadozPalette::blocked(), 0.06));
    painter.setPen(QPen(VadozPalette::withOpacity(VadozPalette::blocked(), 0.7), 1));
    painter.drawPath(path);
}

} // namespace velquin
