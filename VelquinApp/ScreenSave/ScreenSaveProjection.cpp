/*
 * Turns the view model's attention items and connection into the snapshot the screen saver shows.
 * The source reads both from the model, then the free functions map each item and enum value into
 * the screen saver's own types. Nothing is cached, so each call reflects the model at that moment.
 */
#include "VelquinApp/ScreenSave/ScreenSaveProjection.h"

#include "VelquinApp/ViewModel/VadozViewModel.h"

#include <QPointer>

namespace velquin {

ScreenSaveStatus screenSaveStatus(RollupStatus status)
{
    switch (status) {
    case RollupStatus::blocked: return ScreenSaveStatus::blocked;
    case RollupStatus::working: return ScreenSaveStatus::working;
    case RollupStatus::done: return ScreenSaveStatus::done;
    case RollupStatus::idle: return ScreenSaveStatus::idle;
    case RollupStatus::unknown: return ScreenSaveStatus::unknown;
    }
    // Reached only by a value outside the listed enumerators, which then reads as unknown.
    return ScreenSaveStatus::unknown;
}

ScreenSaveConnection screenSaveConnection(SessionRuntime::Connection connection)
{
    switch (connection) {
    case SessionRuntime::Connection::connecting: return ScreenSaveConnection::connecting;
    case SessionRuntime::Connection::connected: return ScreenSaveConnection::connected;
    case SessionRuntime::Connection::unavailable: return ScreenSaveConnection::unavailable;
    }
    // A value outside the enumerators reads as unavailable, so it never passes for a live
    // connection.
    return ScreenSaveConnection::unavailable;
}

ScreenSaveAgentSnapshot screenSaveAgentSnapshot(const InteractionAttentionDisplayModel &item)
{
    return ScreenSaveAgentSnapshot{
        .id = item.id(),
        .sessionLabel = item.sessionLabel,
        .isRemote = item.isRemote,
        .taskTitle = item.taskTitle,
        .agentName = item.agentName,
        .modelName = item.modelName,
        .workspaceLabel = item.workspaceLabel,
        .tabTitle = item.tabTitle,
        .status = screenSaveStatus(item.status),
        .stateText = item.stateText,
        .activeSince = item.activeSince,
    };
}

ScreenSaveSnapshot screenSaveSnapshot(const std::vector<InteractionAttentionDisplayModel> &items,
                                      SessionRuntime::Connection connection, TimePoint at)
{
    std::vector<ScreenSaveAgentSnapshot> agents;
    agents.reserve(items.size());
    // Keeps the order of the items; an empty list still gives a snapshot, one with no agents.
    for (const InteractionAttentionDisplayModel &item : items)
        agents.push_back(screenSaveAgentSnapshot(item));
    return ScreenSaveSnapshot(at, screenSaveConnection(connection), std::move(agents));
}

// The QPointer turns null when the view model is destroyed, so the source may outlive it.
struct VadozScreenSaveSnapshotSource::Model {
    QPointer<VadozViewModel> model;
};

VadozScreenSaveSnapshotSource::VadozScreenSaveSnapshotSource(VadozViewModel *model)
    : m_model(std::make_unique<Model>(Model{model}))
{
}

// Defined here because the unique_ptr needs the complete Model type to delete it.
VadozScreenSaveSnapshotSource::~VadozScreenSaveSnapshotSource() = default;

std::optional<ScreenSaveSnapshot> VadozScreenSaveSnapshotSource::screenSaveSnapshot(TimePoint at) const
{
    if (!m_model->model)
        return std::nullopt;
    // The namespace qualifier is needed, as the member of the same name hides the free function.
    return velquin::screenSaveSnapshot(m_model->model->attentionItems(at), m_model->model->connection(), at);
}

} // namespace velquin
