#pragma once

#include <QObject>

#include <functional>
#include <optional>

class QDBusVariant;

namespace velquin {

// The desktop's reduce-motion setting, read the same way by the application and the screen-saver
// program: VELQUIN_REDUCE_MOTION=1 fixes it for the run; else the desktop portal's
// org.gnome.desktop.interface enable-animations setting, followed through its change signal. Motion
// stays on without a portal or a session bus address, and until the portal has answered (it is asked
// without blocking).
class DesktopMotionSetting final : public QObject {
    Q_OBJECT

public:
    // `environmentValue`: VELQUIN_REDUCE_MOTION as the process has it (null when unset).
    explicit DesktopMotionSetting(const char *environmentValue, QObject *parent = nullptr);

    bool reduceMotion() const { return m_reduceMotion; }
    // Replaces the previous handler; called on the main thread when the value changes.
    void setChangedHandler(std::function<void()> handler) { m_handler = std::move(handler); }

    // The environment's answer alone; none when it leaves the choice to the desktop.
    static std::optional<bool> fromEnvironment(const char *value);

private slots:
    void settingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void apply(bool animationsEnabled);

    bool m_reduceMotion = false;
    std::function<void()> m_handler;
};

} // namespace velquin
