#pragma once

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QString>

class QLabel;

namespace velquin {

// The settings form's type and colours, over the vadoz palette.
namespace SettingsStyle {

QFont bodyFont();
QFont headingFont();
QFont buttonFont();
QFont captionFont();
const QColor &secondaryText();
// Captions that ask the person to act.
const QColor &problemText();
void setTextColour(QWidget *widget, const QColor &colour);
// A wrapping caption in the caption font and the secondary colour.
QLabel *caption(const QString &text, const char *name, QWidget *parent);

} // namespace SettingsStyle

// One group of rows: a rounded, slightly raised panel.
class SettingsGroupFrame final : public QFrame {
    Q_OBJECT
public:
    explicit SettingsGroupFrame(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace velquin
