#pragma once

#include <QColor>
#include <QIcon>

namespace velquin {

// The symbols the expanded vadoz draws. Each comes from the freedesktop icon theme when the theme
// has it, else from a small painter-drawn picture, so a bare X server shows the same shapes.
enum class VadozSymbol {
    chevronLeft,
    chevronRight,
    chevronUp,
    warningTriangle,
    copy,
    hand,
    exclamationCircle,
    rectangle,
    terminal,
    arrowUp,
    cycle,
    keyboard,
};

// The freedesktop icon name tried first; empty when the theme has no fitting icon.
const char *themeIconName(VadozSymbol symbol);
QIcon symbolIcon(VadozSymbol symbol, const QColor &colour, int size = 12);
// Always the painter-drawn picture, in `colour`.
QIcon drawnSymbolIcon(VadozSymbol symbol, const QColor &colour, int size = 12);

} // namespace velquin
