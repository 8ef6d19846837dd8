#pragma once

#include "ScreenSaveKit/ScreenSaveSnapshot.h"
#include "ScreenSaveKit/ScreenSaveTheme.h"

#include <QRectF>

class QPainter;

namespace velquin {

// What the content area shows without agents: waiting for them, or that no data streams.
struct ScreenSaveEmptyState {
    ScreenSaveConnection connection = ScreenSaveConnection::connecting;
    ScreenSaveTheme theme;

    // Centred in `area`.
    void paint(QPainter &painter, const QRectF &area) const;
};

} // namespace velquin
