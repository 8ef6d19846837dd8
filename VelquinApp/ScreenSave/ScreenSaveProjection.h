#pragma once

#include "HerdrClient/Interaction/InteractionAttentionDisplayModel.h"
#include "HerdrClient/State/RollupStatus.h"
#include "ScreenSaveKit/ScreenSaveSnapshot.h"
#include "VelquinApp/Runtime/SessionRuntime.h"

#include <optional>
#include <vector>

namespace velquin {

class VadozViewModel;

ScreenSaveStatus screenSaveStatus(RollupStatus status);
ScreenSaveConnection screenSaveConnection(SessionRuntime::Connection connection);
// One attention row as the status file carries it: names, status, state and start, nothing of the
// summary, the ages or the selection.
ScreenSaveAgentSnapshot screenSaveAgentSnapshot(const InteractionAttentionDisplayModel &item);
// The rows in their order, stamped `at`.
ScreenSaveSnapshot screenSaveSnapshot(const std::vector<InteractionAttentionDisplayModel> &items,
                                      SessionRuntime::Connection connection, TimePoint at);

// Where the publisher takes its snapshots from. Main thread only.
class ScreenSaveSnapshotSource {
public:
    virtual ~ScreenSaveSnapshotSource() = default;
    // The agents at `at`; nothing once the source is gone, which ends the publishing.
    virtual std::optional<ScreenSaveSnapshot> screenSaveSnapshot(TimePoint at) const = 0;
};

// The vadoz view model's attention rows and connection; it only reads the model.
class VadozScreenSaveSnapshotSource final : public ScreenSaveSnapshotSource {
public:
    explicit VadozScreenSaveSnapshotSource(VadozViewModel *model);
    ~VadozScreenSaveSnapshotSource() override;
    std::optional<ScreenSaveSnapshot> screenSaveSnapshot(TimePoint at) const override;

private:
    struct Model;
    std::unique_ptr<Model> m_model;
};

} // namespace velquin
