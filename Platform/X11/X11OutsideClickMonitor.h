#pragma once

#include "Platform/Desktop/OutsideClickMonitoring.h"

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>

#include <cstdint>

class QWindow;

namespace velquin {

// Button presses anywhere on the X display through XInput2 raw events selected on the root window
// of Qt's own connection: nothing is grabbed, so every press still reaches its window. Where the
// server has no XInput2 (or Qt runs without xcb), the activation moving off the watched window
// stands in for a press outside it, reported at the pointer's position; without a watched window
// that fall-back reports nothing.
class X11OutsideClickMonitor final : public QObject, public QAbstractNativeEventFilter, public OutsideClickMonitoring {
public:
    explicit X11OutsideClickMonitor(QWindow *watchedWindow = nullptr, QObject *parent = nullptr);
    ~X11OutsideClickMonitor() override;

    // The panel's window exists only once the panel is shown, after this monitor is made.
    void setWatchedWindow(QWindow *window);

    bool start(std::function<void(QPoint)> pressed) override;
    void stop() override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

    // Whether presses come from XInput2 (false: the activation fallback).
    bool usesRawEvents() const { return m_inputOpcode != 0; }

private:
    bool selectRawPresses(bool on);
    void report();

    QPointer<QWindow> m_watchedWindow;
    std::function<void(QPoint)> m_pressed;
    std::uint8_t m_inputOpcode = 0;
    QMetaObject::Connection m_focusConnection;
    bool m_running = false;
};

} // namespace velquin
