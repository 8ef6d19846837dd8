#include "VelquinApp/WidgetKit/VadozSymbol.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace velquin {

const char *themeIconName(VadozSymbol symbol)
{
    switch (symbol) {
    case VadozSymbol::chevronLeft: return "go-previous";
    case VadozSymbol::chevronRight: return "go-next";
    case VadozSymbol::chevronUp: return "go-up";
    case VadozSymbol::warningTriangle: return "dialog-warning";
    case VadozSymbol::copy: return "edit-copy";
    case VadozSymbol::exclamationCircle: return "dialog-error";
    case VadozSymbol::terminal: return "utilities-terminal";
    case VadozSymbol::arrowUp: return "go-up";
    case VadozSymbol::cycle: return "view-refresh";
    case VadozSymbol::keyboard: return "input-keyboard";
    case VadozSymbol::hand:
    case VadozSymbol::rectangle: break;
    }
    return "";
}

QIcon symbolIcon(VadozSymbol symbol, const QColor &colour, int size)
{
    const char *name = themeIconName(symbol);
    if (*name != '\0' && QIcon::hasThemeIcon(QString::fromLatin1(name)))
        return QIcon::fromTheme(QString::fromLatin1(name));
    return drawnSymbolIcon(symbol, colour, size);
}

QIcon drawnSymbolIcon(VadozSymbol symbol, const QColor &colour, int size)
{
    const qreal ratio = 2;
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    QPen pen(colour, s / 8.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    auto polyline = [&](std::initializer_list<QPointF> points) {
        QPainterPath path;
        bool first = true;
        for (const QPointF &p : points) {
            const QPointF scaled(p.x() * s, p.y() * s);
            if (first)
                path.moveTo(scaled);
            else
                path.lineTo(scaled);
            first = false;
        }
        painter.drawPath(path);
    };
    switch (symbol) {
    case VadozSymbol::chevronLeft: polyline({{0.62, 0.2}, {0.35, 0.5}, {0.62, 0.8}}); break;
    case VadozSymbol::chevronRight: polyline({{0.38, 0.2}, {0.65, 0.5}, {0.38, 0.8}}); break;
    case VadozSymbol::chevronUp: polyline({{0.2, 0.62}, {0.5, 0.35}, {0.8, 0.62}}); break;
    case VadozSymbol::arrowUp:
        polyline({{0.5, 0.85}, {0.5, 0.18}});
        polyline({{0.22, 0.45}, {0.5, 0.18}, {0.78, 0.45}});
        break;
    case VadozSymbol::warningTriangle:
        polyline({{0.5, 0.1}, {0.92, 0.88}, {0.08, 0.88}, {0.5, 0.1}});
        polyline({{0.5, 0.38}, {0.5, 0.6}});
        polyline({{0.5, 0.74}, {0.5, 0.75}});
        break;
    case VadozSymbol::exclamationCircle:
        painter.drawEllipse(QRectF(0.08 * s, 0.08 * s, 0.84 * s, 0.84 * s));
        polyline({{0.5, 0.28}, {0.5, 0.55}});
        polyline({{0.5, 0.7}, {0.5, 0.71}});
        break;
    case VadozSymbol::copy:
        painter.drawRoundedRect(QRectF(0.3 * s, 0.3 * s, 0.58 * s, 0.6 * s), s / 10, s / 10);
        polyline({{0.12, 0.68}, {0.12, 0.1}, {0.62, 0.1}});
        break;
    case VadozSymbol::hand:
        painter.drawRoundedRect(QRectF(0.22 * s, 0.42 * s, 0.58 * s, 0.5 * s), s / 6, s / 6);
        for (double x : {0.3, 0.45, 0.6, 0.75})
            polyline({{x, 0.45}, {x, 0.12}});
        break;
    case VadozSymbol::rectangle:
        painter.drawRoundedRect(QRectF(0.1 * s, 0.22 * s, 0.8 * s, 0.56 * s), s / 10, s / 10);
        break;
    case VadozSymbol::terminal:
        painter.drawRoundedRect(QRectF(0.08 * s, 0.15 * s, 0.84 * s, 0.7 * s), s / 10, s / 10);
        polyline({{0.25, 0.38}, {0.4, 0.5}, {0.25, 0.62}});
        polyline({{0.48, 0.64}, {0.7, 0.64}});
        break;
    case VadozSymbol::cycle:
        painter.drawArc(QRectF(0.15 * s, 0.15 * s, 0.7 * s, 0.7 * s), 30 * 16, 270 * 16);
        polyline({{0.62, 0.12}, {0.82, 0.28}, {0.6, 0.4}});
        break;
    case VadozSymbol::keyboard:
        painter.drawRoundedRect(QRectF(0.06 * s, 0.25 * s, 0.88 * s, 0.5 * s), s / 10, s / 10);
        polyline({{0.25, 0.6}, {0.75, 0.6}});
        break;
    }
    painter.end();
    return QIcon(pixmap);
}

} // namespace velquin
