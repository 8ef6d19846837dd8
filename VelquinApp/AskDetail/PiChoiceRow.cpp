/*
 * Lays out one answer choice as a row: the number at the left, the label with its optional
 * description in the middle, the badges at the right. The constructor does all of it in one pass
 * and keeps no copy of the choice, so a choice that changes needs a new row. It connects no
 * signals.
 */
#include "VelquinApp/AskDetail/PiChoiceRow.h"

#include "VelquinApp/Vadoz/VadozPalette.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace velquin {

using AskDetailStyle::qt;

PiChoiceRow::PiChoiceRow(const QuestionChoiceButton &choice, QWidget *parent) : RoundedPanel(9, parent)
{
    setFill(VadozPalette::elevated());
    setOutline(choice.isRecommended ? VadozPalette::withOpacity(VadozPalette::done(), 0.85) : Qt::transparent);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(8);
    QLabel *number = AskDetailStyle::label(QString::number(choice.number), AskDetailStyle::font(11, QFont::Bold),
                                           VadozPalette::secondaryText(), false, this);
    row->addWidget(number, 0, Qt::AlignTop);
    auto *text = new QVBoxLayout;
    text->setSpacing(2);
    // A disabled choice differs only in the colour of its label; the number, description and
    // badges look the same as on an enabled one.
    QLabel *label = AskDetailStyle::label(qt(choice.label), AskDetailStyle::font(12, QFont::DemiBold),
                                          choice.isEnabled ? VadozPalette::primaryText() : VadozPalette::disabledText(),
                                          true, this);
    text->addWidget(label);
    if (choice.description) {
        text->addWidget(AskDetailStyle::label(qt(*choice.description), AskDetailStyle::font(10),
                                              VadozPalette::secondaryText(), true, this));
    }
    // Stretch 1 hands the spare width to the text column, which holds the number and badges to the
    // edges.
    row->addLayout(text, 1);
    if (choice.isRecommended) {
        auto *badge =
            new CapsuleLabel(QStringLiteral("Recommended"), AskDetailStyle::font(9, QFont::Bold), VadozPalette::done(),
                             VadozPalette::withOpacity(VadozPalette::done(), 0.16), 6, 2, this);
        badge->setObjectName(QStringLiteral("pi-choice-recommended"));
        row->addWidget(badge, 0, Qt::AlignTop);
    }
    // Added after the recommended badge, so with both present the shortcut is the rightmost.
    if (choice.shortcut) {
        auto *shortcut = new CapsuleLabel(qt(*choice.shortcut), AskDetailStyle::font(9, QFont::DemiBold),
                                          VadozPalette::tertiaryText(), VadozPalette::hover(), 5, 2, this);
        shortcut->setObjectName(QStringLiteral("pi-choice-shortcut"));
        row->addWidget(shortcut, 0, Qt::AlignTop);
    }
}

} // namespace velquin
