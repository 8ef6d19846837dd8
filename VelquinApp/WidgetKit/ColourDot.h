#pragma once

#include <QColor>
#include <QWidget>

namespace velquin {

// A filled circle of one colour, `size` pixels across: a status dot beside a title or a row.
class ColourDot : public QWidget {
public:
    ColourDot(int size, const QColor &colour, QWidget *parent = nullptr);

    void setColour(const QColor &colour);
    const QColor &colour() const { return m_colour; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_colour;
};

// Sets the text colour of `widget` (window, text and button text) in every colour group, so a
// disabled or inactive window draws it the same.
void setForegroundColour(QWidget *widget, const QColor &colour);

} // namespace velquin
