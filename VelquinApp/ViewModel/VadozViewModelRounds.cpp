#include "VelquinApp/ViewModel/VadozViewModel.h"

namespace velquin {

Task<> VadozViewModel::sessionRuntimeDidObserve(SessionRuntime *runtime, SessionRuntimeTransitions transitions)
{
    (void)runtime;
    (void)transitions;
    co_return;
}

void VadozViewModel::synchronizePresentationAfterInteractionReconcile(SessionRuntime *, std::optional<std::string>) {}
void VadozViewModel::handleSelectedPaneResolutionIfNeeded() {}
void VadozViewModel::rememberFocusedIdentity() {}
void VadozViewModel::playChime() {}

} // namespace velquin
