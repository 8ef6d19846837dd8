#pragma once

#include "Platform/Desktop/ReduceMotionPreference.h"

#include <QObject>

#include <optional>

class QDBusVariant;

namespace velquin {

// Reduce motion from VELQUIN_REDUCE_MOTION=1 (fixed for the run), else from the desktop portal's
// org.gnome.desktop.interface enable-animations setting, followed through its change signal; motion
// stays on without a portal, and until the portal has answered (it is asked without blocking).
class DesktopReduceMotion final : public QObject, public ReduceMotionPreference {
    Q_OBJECT

public:
    explicit DesktopReduceMotion(QObject *parent = nullptr);

    bool reduceMotion() const override { return m_reduceMotion; }
    void setChangedHandler(std::function<void()> handler) override { m_handler = std::move(handler); }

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
