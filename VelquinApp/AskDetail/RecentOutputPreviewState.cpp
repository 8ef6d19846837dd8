/*
 * Maps an optional activity state to the preview's header, body and error; no state gives the
 * bare, empty preview.
 */
#include "VelquinApp/AskDetail/RecentOutputPreviewState.h"

namespace velquin {

RecentOutputPreviewState recentOutputPreviewState(const std::optional<PaneActivityState> &state)
{
    RecentOutputPreviewState preview;
    if (!state)
        return preview;
    const bool reading = state->outputPhase == PaneOutputPhase::reading;
    if (reading) {
        preview.accessorySpinner = true;
        preview.accessoryText = state->recentOutput ? "Refreshing\u2026" : "Reading\u2026";
    } else if (state->outputReadAt) {
        preview.accessoryText = "recent";
    }
    // Existing output wins over the reading body, so a refresh keeps the old text on view. An
    // empty string counts as no output here, yet still reads "Refreshing" above.
    if (state->recentOutput && !state->recentOutput->empty()) {
        preview.body = RecentOutputPreviewState::Body::output;
        preview.output = *state->recentOutput;
    } else if (reading) {
        preview.body = RecentOutputPreviewState::Body::reading;
    }
    preview.error = state->outputError;
    return preview;
}

} // namespace velquin
