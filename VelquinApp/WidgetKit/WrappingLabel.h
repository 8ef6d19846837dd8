#pragma once

#include <QLabel>

namespace velquin {

// A word-wrapped plain-text label that asks for the width of its text on one line. Given that room
// it keeps to one line and wraps only where its row is narrower. (A wrapped QLabel asks for a
// guessed narrower width, so a layout that hands it its size hint wraps it beside empty room.)
class WrappingLabel final : public QLabel {
public:
    explicit WrappingLabel(const QString &text = {}, QWidget *parent = nullptr);

    QSize sizeHint() const override;
};

} // namespace velquin
