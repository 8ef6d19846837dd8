#pragma once

#include <QObject>
#include <QPointer>

class QWidget;
class QWindow;

namespace velquin {

// Logs each mouse press and release that reaches a widget's window, with the named widgets under
// it, at debug level of the press log: where a click went when it did nothing.
class PointerPressLog final : public QObject {
public:
    explicit PointerPressLog(QWidget *widget);

    // Watches the widget's current window; call again once it may have another (after a show).
    void follow();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_widget;
    QPointer<QWindow> m_handle;
};

} // namespace velquin
