#pragma once

#include "VelquinApp/AskDetail/EvidenceCardState.h"

#include <QWidget>

#include <vector>

namespace velquin {

// The change an edit approval proposes: a header with the path and the counts, then one tinted
// row per diff line, all clipped to the card's rounded shape.
class DiffCardView : public QWidget {
    Q_OBJECT

public:
    explicit DiffCardView(const DiffCardState &state, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct TintedRow {
        QWidget *row;
        QColor tint;
    };
    std::vector<TintedRow> m_rows;
};

} // namespace velquin
