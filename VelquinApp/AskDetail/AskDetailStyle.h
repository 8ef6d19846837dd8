#pragma once

#include "VelquinApp/AskDetail/AskDetailTone.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QWidget>

#include <string>

class QPushButton;
class QTimer;

namespace velquin {

// The drawing kit the prompt detail views share: palette tones, fonts at fixed pixel sizes, plain
// text labels in a colour, rounded panels, capsule tags and a small spinner.
namespace AskDetailStyle {

QColor colour(AskDetailTone tone);
QString qt(const std::string &text);
QFont font(int pixelSize, QFont::Weight weight = QFont::Normal, bool monospaced = false);
// A plain text label in that font and colour; `wraps` lets it take the height it needs.
QLabel *label(const QString &text, const QFont &font, const QColor &colour, bool wraps, QWidget *parent = nullptr);
void setColour(QWidget *widget, const QColor &colour);
void setSelectable(QLabel *label);
// Text fields and prominent buttons in the vadoz's dark look.
void styleField(QWidget *field);
void styleProminentButton(QPushButton *button, const QColor &tint);

} // namespace AskDetailStyle

// A rounded rectangle behind the children, with an optional outline.
class RoundedPanel : public QWidget {
    Q_OBJECT

public:
    explicit RoundedPanel(qreal radius, QWidget *parent = nullptr);
    void setFill(const QColor &fill);
    void setOutline(const QColor &outline, qreal width = 1.0);
    QColor fill() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_radius;
    QColor m_fill = Qt::transparent;
    QColor m_outline = Qt::transparent;
    qreal m_outlineWidth = 0;
};

// A short text on a capsule; never shortens, and wraps only when asked to.
class CapsuleLabel : public QLabel {
    Q_OBJECT

public:
    CapsuleLabel(const QString &text, const QFont &font, const QColor &textColour, const QColor &fill, int horizontal,
                 int vertical, QWidget *parent = nullptr);

    // For a text that may be longer than its line: wrapped, on a rounded panel of the capsule's ends.
    void setWrapping();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill;
};

// A small indeterminate progress indicator: an arc that turns while it is shown.
class BusyIndicator : public QWidget {
    Q_OBJECT

public:
    explicit BusyIndicator(int diameter, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {m_diameter, m_diameter}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_diameter;
    int m_angle = 0;
    QTimer *m_timer;
};

} // namespace velquin
