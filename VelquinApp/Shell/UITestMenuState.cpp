#include "VelquinApp/Shell/UITestMenuState.h"

#include <QAction>
#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QMenu>

namespace velquin::UITestMenuState {

QJsonValue openMenu()
{
    const auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!menu || !menu->isVisible())
        return QJsonValue(QJsonValue::Null);
    QJsonArray rows;
    for (QAction *action : menu->actions()) {
        if (action->isSeparator() || !action->isVisible())
            continue;
        const QRect area(menu->mapToGlobal(menu->actionGeometry(action).topLeft()),
                         menu->actionGeometry(action).size());
        // The title as drawn: a doubled "&" shows as one.
        QString title = action->text();
        title.replace(QStringLiteral("&&"), QStringLiteral("&"));
        rows.append(QJsonObject{
            {QStringLiteral("title"), title},
            {QStringLiteral("enabled"), action->isEnabled()},
            {QStringLiteral("x"), area.x()},
            {QStringLiteral("y"), area.y()},
            {QStringLiteral("width"), area.width()},
            {QStringLiteral("height"), area.height()},
        });
    }
    return rows;
}

} // namespace velquin::UITestMenuState
