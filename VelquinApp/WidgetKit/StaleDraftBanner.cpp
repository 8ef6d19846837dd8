/*
 * Builds a framed notice with a title, a monospaced excerpt of a draft and two buttons that go
 * straight to the commands object. The excerpt is limited twice: by source lines when the text is
 * set, and by the label's maximum height, which also catches lines that wrap. The click handlers
 * change nothing in the banner themselves.
 */
#include "VelquinApp/WidgetKit/StaleDraftBanner.h"

#include "VelquinApp/ViewModel/VadozCommands.h"
#include "VelquinApp/WidgetKit/ExpandedStyle.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace velquin {

// The click handlers hold `commands` by reference, so it must outlive the banner. The draft label
// stays empty until setDraftText is called.
StaleDraftBanner::StaleDraftBanner(CardCommands &commands, QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("stale-draft-banner"));
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(8, 8, 8, 8);
    stack->setSpacing(6);
    stack->addWidget(styledLabel(QStringLiteral("Saved draft belongs to an earlier prompt"),
                                 expandedFont(10, QFont::DemiBold), VadozPalette::blocked(), true, this));
    m_draft =
        styledLabel({}, expandedFont(9, QFont::Normal, FontDesign::monospaced), VadozPalette::blocked(), true, this);
    m_draft->setObjectName(QStringLiteral("stale-draft-text"));
    // Top alignment keeps the start of the draft in view when the height limit cuts wrapped lines.
    m_draft->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Wrapped lines count too: the label never grows past three of them.
    m_draft->setMaximumHeight(QFontMetrics(m_draft->font()).lineSpacing() * draftLines + 2);
    stack->addWidget(m_draft);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto *reuse = new QPushButton(QStringLiteral("Reuse draft"), this);
    reuse->setObjectName(QStringLiteral("stale-draft-reuse"));
    stylePlainButton(reuse, VadozPalette::action(), expandedFont(10, QFont::Medium));
    // With `this` as the context object, the connection ends when the banner is destroyed.
    connect(reuse, &QPushButton::clicked, this, [&commands] { commands.confirmSelectedDraftReuse(); });
    auto *discard = new QPushButton(QStringLiteral("Discard"), this);
    discard->setObjectName(QStringLiteral("stale-draft-discard"));
    stylePlainButton(discard, VadozPalette::action(), expandedFont(10, QFont::Medium));
    connect(discard, &QPushButton::clicked, this, [&commands] { commands.discardSelectedDraft(); });
    buttons->addWidget(reuse);
    buttons->addWidget(discard);
    buttons->addStretch(1);
    stack->addLayout(buttons);
}

void StaleDraftBanner::setDraftText(const std::string &text)
{
    // Cut at three source lines; wrapping within them is bounded by the label's height.
    QStringList lines = qs(text).split(QLatin1Char('\n'));
    // A draft of five source lines keeps its first three. An empty draft splits into one empty
    // line, which simply clears the label.
    if (lines.size() > draftLines)
        lines = lines.mid(0, draftLines);
    m_draft->setText(lines.join(QLatin1Char('\n')));
}

void StaleDraftBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(path, VadozPalette::elevated());
    // A copy, so lowering the opacity leaves the shared palette colour as it was.
    QColor outline = VadozPalette::blocked();
    outline.setAlphaF(0.42f);
    painter.setPen(QPen(outline, 1));
    painter.drawPath(path);
}

} // namespace velquin
