#pragma once

#include "HerdrClient/Protocol/RequestParameters.h"
#include "HerdrClient/Support/Async/Task.h"

#include <memory>
#include <string>

namespace velquin {

class RequestSending;

// Sends pane.read with the given parameters and returns the text of its "read" member, bounded by
// text::boundedLines so no reader hands a runaway line on. A reply
// without a decodable "read" throws InteractionProviderError.unreadablePane; a failed request is
// thrown unchanged.
[[nodiscard]] Task<std::string> readPaneText(std::shared_ptr<RequestSending> client, PaneReadParams params);

} // namespace velquin
