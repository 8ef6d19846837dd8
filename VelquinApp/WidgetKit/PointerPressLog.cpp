#include "VelquinApp/WidgetKit/PointerPressLog.h"

#include "VelquinApp/ViewModel/PressLog.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace velquin {

PointerPressLog::PointerPressLog(QWidget *widget) : QObject(widget), m_widget(widget) { follow(); }

void PointerPressLog::follow()
{
    QWindow *handle = m_widget->window()->windowHandle();
    if (handle == m_handle)
        return;
    if (m_handle)
        m_handle->removeEventFilter(this);
    m_handle = handle;
    if (m_handle)
        m_handle->installEventFilter(this);
}

bool PointerPressLog::eventFilter(QObject *watched, QEvent *event)
{
    const bool press = event->type() == QEvent::MouseButtonPress;
    if ((!press && event->type() != QEvent::MouseButtonRelease) || !lcPress().isDebugEnabled())
        return QObject::eventFilter(watched, event);
    const auto *mouse = static_cast<QMouseEvent *>(event);
    QWidget *top = m_widget->window();
    const QPoint at = mouse->position().toPoint();
    // The named widgets from the one under the pointer up to the window, each with its address so
    // that a row built anew between press and release shows as another.
    QString under;
    for (QWidget *widget = top->childAt(at); widget != nullptr && widget != top; widget = widget->parentWidget()) {
        if (widget->objectName().isEmpty())
            continue;
        under += QStringLiteral("%1@%2%3 ")
                     .arg(widget->objectName())
                     .arg(reinterpret_cast<quintptr>(widget), 0, 16)
                     .arg(widget->isEnabled() ? QString() : QStringLiteral(" (disabled)"));
    }
    qCDebug(lcPress).noquote() << (press ? "press" : "release") << "at" << at.x() << at.y() << "time"
                               << mouse->timestamp() << "on" << under;
    return QObject::eventFilter(watched, event);
}

} // namespace velquin
