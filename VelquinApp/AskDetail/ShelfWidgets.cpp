/*
 * Styles and creates the small controls that the answer shelves share. Palette colours are written
 * into the style sheets as text at the time of the call, so a button keeps them until it is styled
 * again. Created widgets belong to the parent passed in, and callers add the layout, the
 * connections and any menu.
 */
#include "VelquinApp/AskDetail/ShelfWidgets.h"

#include "VelquinApp/WidgetKit/ExpandedStyle.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"

#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace velquin {

namespace ShelfWidgets {

void styleProminent(QPushButton *button, const QColor &tint)
{
    button->setFont(expandedFont(10, QFont::DemiBold));
    button->setCursor(Qt::PointingHandCursor);
    // The disabled text colour is written as HexArgb because the plain name() drops the alpha
    // channel. The disabled rule also replaces the tint, so a dead button loses its prominence.
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 6px;"
                                         " padding: 3px 8px; }"
                                         "QPushButton:disabled { color: %3; background: %4; }")
                              .arg(VadozPalette::surface().name(), tint.name(),
                                   VadozPalette::disabledText().name(QColor::HexArgb), VadozPalette::hover().name()));
}

void styleBordered(QPushButton *button)
{
    // Smaller than the card's bordered button: a shelf row holds up to five of them.
    button->setFont(expandedFont(10, QFont::Medium));
    button->setCursor(Qt::PointingHandCursor);
    // The disabled rule changes only the text colour, so background and border stay as they are.
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 6px;"
                       " padding: 3px 8px; }"
                       "QPushButton:hover { background: %4; }"
                       "QPushButton:disabled { color: %5; }")
            .arg(VadozPalette::primaryText().name(), VadozPalette::elevated().name(), VadozPalette::hairline().name(),
                 VadozPalette::hover().name(), VadozPalette::disabledText().name(QColor::HexArgb)));
}

QLineEdit *field(const QString &placeholder, const QString &name, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    // The object name lets code and style sheets find the field; it isn't shown to the user.
    edit->setObjectName(name);
    edit->setPlaceholderText(placeholder);
    styleField(edit, expandedFont(11));
    return edit;
}

QToolButton *menuButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    // InstantPopup opens the menu on press, without triggering an action of the button's own.
    button->setPopupMode(QToolButton::InstantPopup);
    button->setFont(expandedFont(11, QFont::Medium));
    button->setCursor(Qt::PointingHandCursor);
    // The menu arrow is hidden and takes no width, so the text has to show that there is a menu.
    button->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; border: none; background: transparent; padding: 2px 4px; }"
                       "QToolButton::menu-indicator { image: none; width: 0; }"
                       "QToolButton:disabled { color: %2; }")
            .arg(VadozPalette::secondaryText().name(), VadozPalette::disabledText().name(QColor::HexArgb)));
    return button;
}

void syncField(QLineEdit *field, const std::string &text)
{
    const QString wanted = QString::fromStdString(text);
    // setText moves the cursor to the end even for equal text. When the user types "ls" and the
    // model hands back "ls", nothing is written and the cursor stays put.
    if (field->text() != wanted)
        field->setText(wanted);
}

} // namespace ShelfWidgets

} // namespace velquin
