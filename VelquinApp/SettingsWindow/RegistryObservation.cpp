/*
 * Turns the signals of a registry, its runtimes and their state stores into one coalesced notice.
 * A change of the registry schedules the notice directly, while a change in its set of runtimes
 * first rebuilds the links to each runtime and store. Those links are kept in a list of their own,
 * so they can be dropped and made again without touching the links to the registry.
 */
#include "VelquinApp/SettingsWindow/RegistryObservation.h"

#include "HerdrClient/State/StateStore.h"
#include "VelquinApp/Runtime/SessionRegistry.h"
#include "VelquinApp/Runtime/SessionRuntime.h"

namespace velquin {

RegistryObservation::RegistryObservation(SessionRegistry *registry, QObject *parent)
    : QObject(parent), m_registry(registry)
{
    if (registry == nullptr)
        return;
    connect(registry, &SessionRegistry::changed, this, [this] { m_notice.schedule(); });
    connect(registry, &SessionRegistry::runtimesChanged, this, [this] { followRuntimes(); });
    connect(registry, &QObject::destroyed, this, [this] {
        for (const QMetaObject::Connection &connection : m_runtimeConnections)
            disconnect(connection);
        m_runtimeConnections.clear();
        m_notice.schedule();
    });
    followRuntimes();
}

SessionRegistry *RegistryObservation::registry() const { return m_registry.data(); }

void RegistryObservation::followRuntimes()
{
    // Dropping the old links first keeps a runtime that stays in the registry from being connected
    // twice.
    for (const QMetaObject::Connection &connection : m_runtimeConnections)
        disconnect(connection);
    m_runtimeConnections.clear();
    if (!m_registry)
        return;
    const auto schedule = [this] { m_notice.schedule(); };
    for (SessionRuntime *runtime : m_registry->runtimes()) {
        m_runtimeConnections.push_back(connect(runtime, &SessionRuntime::connectionChanged, this, schedule));
        StateStore *store = &runtime->store();
        m_runtimeConnections.push_back(connect(store, &StateStore::panesChanged, this, schedule));
        m_runtimeConnections.push_back(connect(store, &StateStore::finishedUnseenChanged, this, schedule));
    }
    m_notice.schedule();
}

} // namespace velquin
