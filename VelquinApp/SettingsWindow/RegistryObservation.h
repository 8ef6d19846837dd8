#pragma once

#include "HerdrClient/Support/Async/ChangeCoalescer.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <vector>

namespace velquin {

class SessionRegistry;

// Watches a registry, its runtimes and their stores, and says once per event-loop turn that
// something a settings section shows may have changed. Follows runtimes as they come and go; a
// registry that goes away counts as a change too.
class RegistryObservation final : public QObject {
    Q_OBJECT

public:
    explicit RegistryObservation(SessionRegistry *registry, QObject *parent = nullptr);

    // Null when none was given or it is gone.
    SessionRegistry *registry() const;

signals:
    void changed();

private:
    void followRuntimes();

    QPointer<SessionRegistry> m_registry;
    std::vector<QMetaObject::Connection> m_runtimeConnections;
    ChangeCoalescer m_notice{this, [this] { emit changed(); }};
};

} // namespace velquin
