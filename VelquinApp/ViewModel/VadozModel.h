#pragma once

#include "HerdrClient/Interaction/PaneInteractionState.h"
#include "HerdrClient/Protocol/AgentRef.h"
#include "HerdrClient/State/RollupStatus.h"
#include "HerdrClient/Support/Async/Clock.h"
#include "VelquinApp/Runtime/SessionRuntime.h"
#include "VelquinApp/Shell/UpdateManifest.h"
#include "VelquinApp/Vadoz/CompactSignalSnapshot.h"
#include "VelquinApp/Vadoz/VadozPresentation.h"
#include "VelquinApp/ViewModel/FocusedPaneSurfaceKind.h"
#include "VelquinApp/ViewModel/JumpNotice.h"
#include "VelquinApp/ViewModel/SentReceipt.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

class QObject;

namespace velquin {

class SessionRegistry;

// What the vadoz window, its controller and the collapsed pill read of the view model and the
// operations they call. VadozViewModel implements it; view tests use a fake.
class VadozModel {
public:
    virtual ~VadozModel() = default;

    // Emits `changed()` once per event-loop turn after any change of what is read here.
    virtual QObject *hostObject() = 0;

    virtual const VadozPresentation &presentation() const = 0;
    virtual void setPresentation(VadozPresentation presentation) = 0;
    virtual void setSentReceipts(std::unordered_map<AgentRef, SentReceipt> receipts) = 0;
    virtual SessionRegistry &registry() const = 0;
    // Collapses when expanded; when compact, opens the single waiting agent or the overview.
    virtual void toggle() = 0;

    virtual std::optional<std::string> selectedFocusedSizingIdentity() const = 0;
    virtual std::optional<PaneInteractionState> selectedInteractionState() const = 0;
    virtual FocusedPaneSurfaceKind selectedFocusedSurfaceKind() const = 0;

    virtual std::int64_t agentCount() const = 0;
    virtual SessionRuntime::Connection connection() const = 0;
    virtual bool hotkeyConflict() const = 0;
    virtual const std::optional<JumpNotice> &jumpNotice() const = 0;
    virtual std::optional<UpdateManifest> pendingUpdate() const = 0;
    virtual RollupStatus overallStatus() const = 0;
    virtual CompactSignalSnapshot compactSignalSnapshot() const = 0;
    // The model's clock: the date the pill judges its fading at.
    virtual TimePoint now() const = 0;
};

} // namespace velquin
