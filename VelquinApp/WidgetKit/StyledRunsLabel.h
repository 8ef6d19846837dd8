#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <vector>

class QTextLayout;

namespace velquin {

// One text made of pieces in different fonts and colours (a bold pane id inside a sentence),
// wrapped to the width. Every piece is laid out as plain text: markup in outside text shows as
// written. With a line limit, the last line ends in an ellipsis when text is left over.
class StyledRunsLabel : public QWidget {
    Q_OBJECT

public:
    struct Run {
        QString text;
        QFont font;
        QColor colour;
    };

    explicit StyledRunsLabel(QWidget *parent = nullptr);

    void setRuns(std::vector<Run> runs);
    const std::vector<Run> &runs() const { return m_runs; }
    // The text as read, pieces joined.
    QString text() const;
    void setMaximumLines(int lines);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Lays the text out at `width`; returns the height used, drawing when `painter` is set.
    int layOut(int width, class QPainter *painter) const;

    std::vector<Run> m_runs;
    int m_maximumLines = 0;
};

} // namespace velquin
