/*
 * Draws the progress header from a finished state: optional counter text at the left, step dots at
 * the right. Each dot becomes a small button whose click passes that dot's intent, together with
 * the prompt it was drawn from, to the card's commands. The view keeps no state for later updates,
 * so new progress needs a new view.
 */
#include "VelquinApp/AskDetail/ProgressHeaderView.h"

#include "VelquinApp/AskDetail/AskDetailStyle.h"
#include "VelquinApp/ViewModel/VadozCommands.h"
#include "VelquinApp/WidgetKit/PlainTextLabel.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"

#include <QHBoxLayout>
#include <QPainter>

namespace velquin {

using AskDetailStyle::qt;

StepDotButton::StepDotButton(const StepDot &dot, QWidget *parent)
    : QAbstractButton(parent), m_colour(AskDetailStyle::colour(dot.tone))
{
    setObjectName(QStringLiteral("interaction-step-%1").arg(dot.index));
    setFixedSize(14, 14);
    // Without a focus policy, clicking a dot doesn't take the keyboard from the widget that has
    // it.
    setFocusPolicy(Qt::NoFocus);
    setEnabled(dot.isEnabled);
    setToolTip(PlainTextLabel::toolTip(qt(dot.toolTip)));
    setAccessibleName(qt(dot.accessibleLabel));
}

void StepDotButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_colour);
    // 4 + 6 + 4 fills the fixed 14 of the button, so a change to either size must keep the circle
    // centred.
    painter.drawEllipse(QRectF(4, 4, 6, 6));
}

ProgressHeaderView::ProgressHeaderView(CardCommands &commands, DrawnPrompt drawn, const ProgressHeaderState &state,
                                       QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("interaction-progress-header"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    if (state.progressText) {
        QLabel *text = AskDetailStyle::label(qt(*state.progressText), AskDetailStyle::font(10, QFont::DemiBold),
                                             VadozPalette::primaryText(), false, this);
        text->setObjectName(QStringLiteral("interaction-progress-text"));
        row->addWidget(text);
    }
    // The stretch pushes the dots right even when there is no text.
    row->addStretch(1);
    row->addSpacing(4);
    auto *dots = new QHBoxLayout;
    // Each 6 pt circle sits in its 14 pt hit square; squares side by side keep the circles close.
    dots->setSpacing(0);
    for (const StepDot &dot : state.dots) {
        auto *button = new StepDotButton(dot, this);
        // Copied into the closure because the state need not outlive this constructor; `commands`
        // is held by reference and must outlive the view.
        const InteractionResponseIntent intent = dot.intent;
        connect(button, &QAbstractButton::clicked, this,
                [&commands, intent, drawn] { commands.respondToSelectedInteraction(intent, drawn); });
        dots->addWidget(button);
    }
    row->addLayout(dots);
}

} // namespace velquin
