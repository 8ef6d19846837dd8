#pragma once

#include "HerdrClient/State/RollupStatus.h"

#include <QColor>

namespace velquin {

// The fixed dark colours every vadoz view draws with, whatever the desktop's theme.
struct VadozPalette {
    VadozPalette() = delete;

    static const QColor &vadozVoid();
    static const QColor &surface();
    static const QColor &elevated();
    static const QColor &hover();
    static const QColor &selected();
    static const QColor &hairline();
    static const QColor &primaryText();
    static const QColor &secondaryText();
    static const QColor &tertiaryText();
    static const QColor &disabledText();
    static const QColor &working();
    static const QColor &blocked();
    static const QColor &done();
    static const QColor &idle();
    static const QColor &action();
    static const QColor &critical();
    static const QColor &updateAccent();

    // A status in the colour of the same name; unknown is idle at 0.62.
    static QColor status(RollupStatus status);
    // `colour` with its opacity multiplied by `opacity`.
    static QColor withOpacity(const QColor &colour, double opacity);
};

} // namespace velquin
