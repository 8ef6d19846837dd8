#include "VelquinApp/AskDetail/CommandCardView.h"

#include "Platform/Desktop/ClipboardWriting.h"
#include "VelquinApp/WidgetKit/PlainTextLabel.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace velquin {

using AskDetailStyle::qt;

CommandCardView::CommandCardView(const CommandCardState &state, ClipboardWriting &clipboard, QWidget *parent)
    : RoundedPanel(8, parent)
{
    setObjectName(QStringLiteral("interaction-command-card"));
    setFill(VadozPalette::elevated());
    setOutline(VadozPalette::withOpacity(VadozPalette::blocked(), 0.32));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(7);

    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(AskDetailStyle::label(qt(AskDetailSymbol::terminal) + QStringLiteral("  Command"),
                                            AskDetailStyle::font(9, QFont::DemiBold), VadozPalette::secondaryText(),
                                            false, this));
    header->addStretch(1);
    if (state.environmentTag) {
        QLabel *environment = AskDetailStyle::label(qt(*state.environmentTag), AskDetailStyle::font(8, QFont::Bold),
                                                    VadozPalette::blocked(), false, this);
        environment->setObjectName(QStringLiteral("interaction-command-environment"));
        header->addWidget(environment);
    }
    auto *copy = new QToolButton(this);
    copy->setObjectName(QStringLiteral("interaction-command-copy"));
    copy->setText(qt(AskDetailSymbol::copy));
    copy->setFont(AskDetailStyle::font(11));
    copy->setAutoRaise(true);
    copy->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; }"));
    AskDetailStyle::setColour(copy, VadozPalette::secondaryText());
    copy->setToolTip(QStringLiteral("Copy command"));
    copy->setAccessibleName(QStringLiteral("Copy command"));
    copy->setCursor(Qt::PointingHandCursor);
    const std::string copied = state.copiedCommand;
    connect(copy, &QToolButton::clicked, this, [&clipboard, copied] { clipboard.setText(copied); });
    header->addWidget(copy);
    column->addLayout(header);

    QLabel *command = AskDetailStyle::label(qt(state.shownCommand), AskDetailStyle::font(10, QFont::Normal, true),
                                            VadozPalette::primaryText(), true, this);
    command->setObjectName(QStringLiteral("interaction-command-text"));
    AskDetailStyle::setSelectable(command);
    column->addWidget(command);
    if (state.shortenedNote) {
        QLabel *note = AskDetailStyle::label(qt(*state.shortenedNote), AskDetailStyle::font(9, QFont::Medium),
                                             VadozPalette::secondaryText(), true, this);
        note->setObjectName(QStringLiteral("interaction-command-shortened"));
        column->addWidget(note);
    }
    if (state.reason) {
        QLabel *reason = AskDetailStyle::label(qt(*state.reason), AskDetailStyle::font(9),
                                               VadozPalette::secondaryText(), true, this);
        reason->setObjectName(QStringLiteral("interaction-command-reason"));
        column->addWidget(reason);
    }
}

} // namespace velquin
