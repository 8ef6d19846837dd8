/*
 * Finds the popup that is open now and turns its rows into JSON objects with a title, an enabled
 * flag and a rectangle in screen coordinates. A QMenu is read through its actions; another kind of
 * popup is searched for an item view whose model supplies the rows. Both paths build rows with the
 * same helper, so a driver reads one shape.
 */
#include "VelquinApp/Shell/UITestMenuState.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QMenu>

namespace velquin::UITestMenuState {

namespace {

QJsonObject row(const QString &title, bool enabled, const QRect &area)
{
    return QJsonObject{
        {QStringLiteral("title"), title},        {QStringLiteral("enabled"), enabled},
        {QStringLiteral("x"), area.x()},         {QStringLiteral("y"), area.y()},
        {QStringLiteral("width"), area.width()}, {QStringLiteral("height"), area.height()},
    };
}

// A picker's open list is a popup holding an item view; its items are the rows.
QJsonValue openList(const QWidget &popup)
{
    const auto *view = popup.findChild<QAbstractItemView *>();
    if (!view || !view->model())
        return QJsonValue(QJsonValue::Null);
    QJsonArray rows;
    const QAbstractItemModel &model = *view->model();
    // Rows are counted and indexed under the view's root index, because a view can show just a
    // subtree of its model. A list without rows gives an empty array, not null.
    for (int index = 0; index < model.rowCount(view->rootIndex()); ++index) {
        const QModelIndex item = model.index(index, 0, view->rootIndex());
        const QRect place = view->visualRect(item);
        if (place.isEmpty())
            continue;
        // visualRect is in viewport coordinates, so the corner is mapped through the viewport;
        // mapping through the view would be off by its frame.
        rows.append(row(item.data(Qt::DisplayRole).toString(), (item.flags() & Qt::ItemIsEnabled) != 0,
                        QRect(view->viewport()->mapToGlobal(place.topLeft()), place.size())));
    }
    return rows;
}

} // namespace

QJsonValue openMenu()
{
    const QWidget *popup = QApplication::activePopupWidget();
    if (!popup || !popup->isVisible())
        return QJsonValue(QJsonValue::Null);
    const auto *menu = qobject_cast<const QMenu *>(popup);
    if (!menu)
        return openList(*popup);
    QJsonArray rows;
    for (QAction *action : menu->actions()) {
        if (action->isSeparator() || !action->isVisible())
            continue;
        const QRect area(menu->mapToGlobal(menu->actionGeometry(action).topLeft()),
                         menu->actionGeometry(action).size());
        // The title as drawn: a doubled "&" shows as one.
        QString title = action->text();
        title.replace(QStringLiteral("&&"), QStringLiteral("&"));
        rows.append(row(title, action->isEnabled(), area));
    }
    return rows;
}

} // namespace velquin::UITestMenuState
