#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace velquin {

// One line of outside text that gives way to its neighbours: drawn whole when it fits, else cut in
// the middle with an ellipsis (host names and titles keep both ends), the whole text in its
// tooltip. Plain text always.
class ElidedTextLabel final : public QWidget {
    Q_OBJECT

public:
    ElidedTextLabel(const QString &text, const QFont &font, const QColor &colour, QWidget *parent = nullptr);

    const QString &text() const { return m_text; }
    // What is drawn at the current width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QColor m_colour;
};

} // namespace velquin
