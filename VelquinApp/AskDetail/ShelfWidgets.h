#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QLineEdit;
class QPushButton;
class QToolButton;

namespace velquin {

// Drawing pieces the answer shelves share.
namespace ShelfWidgets {

// A bordered-prominent button: filled with `tint`, dark title.
void styleProminent(QPushButton *button, const QColor &tint);
void styleBordered(QPushButton *button);
QLineEdit *field(const QString &placeholder, const QString &name, QWidget *parent);
// A borderless menu button; the menu is built by the caller.
QToolButton *menuButton(const QString &text, const QString &name, QWidget *parent);
// Writes `text` into `field` only when it differs, so typing keeps its cursor.
void syncField(QLineEdit *field, const std::string &text);

} // namespace ShelfWidgets

} // namespace velquin
