#pragma once

#include "support/TemporaryFolder.h"

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace velquin::test {

// A D-Bus daemon of our own, started as a child with a configuration that activates no service,
// so a test decides which peers exist. The process's own session bus is left alone. Stopped, and
// every connection made through it closed, when the object goes.
class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus &) = delete;
    PrivateSessionBus &operator=(const PrivateSessionBus &) = delete;

    const QString &address() const { return m_address; }
    // A new connection, a peer of its own on the bus; `name` must be unique per bus.
    QDBusConnection connect(const QString &name);
    // Closes one connection made by connect() before the bus goes.
    void disconnect(const QString &name);

private:
    TemporaryFolder m_folder{"velquin-bus"};
    std::unique_ptr<QProcess> m_daemon;
    QString m_address;
    QStringList m_connections;
};

} // namespace velquin::test
