#include "VelquinApp/Shell/UITestWindowState.h"

#include "VelquinApp/Vadoz/VadozPanel.h"
#include "VelquinApp/WidgetKit/PlainTextLabel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

namespace velquin::UITestWindowState {

namespace {

QJsonObject area(const QRect &rect)
{
    return QJsonObject{
        {QStringLiteral("x"), rect.x()},
        {QStringLiteral("y"), rect.y()},
        {QStringLiteral("width"), rect.width()},
        {QStringLiteral("height"), rect.height()},
    };
}

QString shownText(const QWidget &widget)
{
    if (const auto *field = qobject_cast<const QLineEdit *>(&widget))
        return field->text();
    if (const auto *picker = qobject_cast<const QComboBox *>(&widget))
        return picker->currentText();
    if (const auto *button = qobject_cast<const QAbstractButton *>(&widget))
        return button->text();
    if (const auto *label = qobject_cast<const QLabel *>(&widget))
        return PlainTextLabel::text(label);
    return {};
}

QJsonObject windowObject(QWidget *found)
{
    QJsonObject controls;
    for (QWidget *control : found->findChildren<QWidget *>()) {
        const QString name = control->objectName();
        // Qt's own inner widgets carry "qt_" names; they are no control a person names.
        if (name.isEmpty() || name.startsWith(QStringLiteral("qt_")) || !control->isVisible())
            continue;
        // Only what is on the screen: a scroll area clips its content.
        const QRect visible = control->visibleRegion().boundingRect();
        if (visible.isEmpty())
            continue;
        QJsonObject entry = area(QRect(control->mapToGlobal(visible.topLeft()), visible.size()));
        entry.insert(QStringLiteral("enabled"), control->isEnabled());
        entry.insert(QStringLiteral("text"), shownText(*control));
        controls.insert(name, entry);
    }
    QJsonObject object = area(found->frameGeometry());
    object.insert(QStringLiteral("title"), found->windowTitle());
    object.insert(QStringLiteral("active"), found->isActiveWindow());
    object.insert(QStringLiteral("controls"), controls);
    return object;
}

} // namespace

QJsonValue window(const QString &title)
{
    QWidget *found = nullptr;
    for (QWidget *candidate : QApplication::topLevelWidgets())
        if (candidate->isVisible() && candidate->windowTitle() == title && !(candidate->windowType() == Qt::Popup))
            found = candidate;
    if (!found)
        return QJsonValue(QJsonValue::Null);
    return windowObject(found);
}

QJsonValue vadozPanel()
{
    for (QWidget *candidate : QApplication::topLevelWidgets())
        if (auto *panel = qobject_cast<VadozPanel *>(candidate); panel && panel->isVisible())
            return windowObject(panel);
    return QJsonValue(QJsonValue::Null);
}

} // namespace velquin::UITestWindowState
