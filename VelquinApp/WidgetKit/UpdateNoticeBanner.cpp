/*
 * Shows guidance about an update in a frame and routes its buttons to the commands object. The
 * constructor builds the widgets, and set fills them with the strings and states that
 * NoticeBannerActions derives from the guidance. The last guidance is also stored, because the
 * link button consults it at click time. Whether the command was copied is not stored: it comes in
 * with each call to set.
 */
#include "VelquinApp/WidgetKit/UpdateNoticeBanner.h"

#include "VelquinApp/UpdateFeed/NoticeBannerActions.h"
#include "VelquinApp/ViewModel/VadozCommands.h"
#include "VelquinApp/WidgetKit/ExpandedStyle.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace velquin {

// The click handlers hold `commands` by reference, so it must outlive the banner. The rows are,
// from the top, the arrow with the texts and the skip button, then the two action buttons, then
// the reminder.
UpdateNoticeBanner::UpdateNoticeBanner(UpdateCommands &commands, QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("update-banner"));
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(9, 9, 9, 9);
    stack->setSpacing(6);

    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(styledLabel(QString::fromUtf8("\u2B07"), expandedFont(11, QFont::Medium),
                               VadozPalette::primaryText(), false, this),
                   0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_headline = styledLabel({}, expandedFont(10, QFont::DemiBold), VadozPalette::primaryText(), true, this);
    m_headline->setObjectName(QStringLiteral("update-headline"));
    m_detail = styledLabel({}, expandedFont(10, QFont::Medium), VadozPalette::secondaryText(), true, this);
    m_detail->setObjectName(QStringLiteral("update-detail"));
    texts->addWidget(m_headline);
    texts->addWidget(m_detail);
    // The stretch gives the texts the spare width, which keeps the skip button at the right edge.
    top->addLayout(texts, 1);
    top->addSpacing(4);
    auto *skip = new QPushButton(QString::fromUtf8("\u2715"), this);
    skip->setObjectName(QStringLiteral("update-skip"));
    // The button's text is a bare symbol, so the accessible name tells a screen reader what it
    // does.
    skip->setAccessibleName(QStringLiteral("Skip this version"));
    skip->setToolTip(QStringLiteral("Skip this version"));
    stylePlainButton(skip, VadozPalette::secondaryText(), expandedFont(10, QFont::Medium));
    connect(skip, &QPushButton::clicked, this, [&commands] {
        commands.skipPendingUpdate();
        // Resets the copied state along with the skip, so it does not carry over to a later
        // update.
        commands.setUpdateCommandCopied(false);
    });
    top->addWidget(skip, 0, Qt::AlignTop);
    stack->addLayout(top);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_command = new QPushButton(this);
    m_command->setObjectName(QStringLiteral("update-copy-command"));
    stylePlainButton(m_command, VadozPalette::updateAccent(), expandedFont(10, QFont::Medium));
    // The button does not change its own text; a copied state shows only after set is called with
    // it.
    connect(m_command, &QPushButton::clicked, this, [&commands] { commands.copyUpdateCommand(); });
    m_link = new QPushButton(this);
    m_link->setObjectName(QStringLiteral("update-open-link"));
    stylePlainButton(m_link, VadozPalette::updateAccent(), expandedFont(10, QFont::Medium));
    // Captures `this` so that each click reads the guidance stored at that moment. Before the
    // first set there is none, and a click does nothing.
    connect(m_link, &QPushButton::clicked, this, [this, &commands] {
        if (m_advice && NoticeBannerActions::updateLinkOpens(m_advice->primaryLink))
            commands.openUpdateLink();
    });
    buttons->addWidget(m_command);
    buttons->addWidget(m_link);
    buttons->addStretch(1);
    stack->addLayout(buttons);

    m_reminder = styledLabel({}, expandedFont(9), VadozPalette::tertiaryText(), true, this);
    m_reminder->setObjectName(QStringLiteral("update-reminder"));
    stack->addWidget(m_reminder);
}

// Derives the whole banner again on each call, so a change of `commandCopied` alone needs another
// call with the same guidance.
void UpdateNoticeBanner::set(const UpdateAdvice::Guidance &advice, bool commandCopied)
{
    m_advice = advice;
    const NoticeBannerActions::UpdateBanner banner = NoticeBannerActions::updateBanner(advice, commandCopied);
    m_headline->setText(qs(banner.headline));
    m_detail->setText(qs(banner.secondLine));
    // Without a command the button is hidden and its text cleared, and the link button moves to
    // the left edge.
    m_command->setVisible(banner.commandButton.has_value());
    m_command->setText(banner.commandButton ? qs(*banner.commandButton) : QString());
    m_link->setText(qs(banner.linkButton));
    // The link button is disabled rather than hidden, so its text stays on view.
    m_link->setEnabled(banner.linkEnabled);
    m_reminder->setText(qs(banner.reminder));
}

void UpdateNoticeBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
    // The fill goes first so that the outline lies on top of it.
    painter.fillPath(path, VadozPalette::elevated());
    painter.setPen(QPen(VadozPalette::hairline(), 1));
    painter.drawPath(path);
}

} // namespace velquin
