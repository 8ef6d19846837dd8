/*
 * Sends one pane.read request as a coroutine, then unwraps the reply's text and bounds its lines
 * before returning it.
 */
#include "HerdrClient/Protocol/PaneTextReading.h"

#include "HerdrClient/Protocol/InteractionProviderError.h"
#include "HerdrClient/Protocol/PaneReadResult.h"
#include "HerdrClient/Protocol/RequestSending.h"
#include "HerdrClient/Support/Text/BoundedLines.h"

#include <optional>

namespace velquin {

Task<std::string> readPaneText(std::shared_ptr<RequestSending> client, PaneReadParams params)
{
    // Kept for the error below, so the failure can name its pane.
    const std::string paneID = params.paneID;
    JSONValue wire = asJSONValue(params);
    Task<JSONValue> pending = client->request("pane.read", std::move(wire));
    const JSONValue result = co_await pending;
    // Empty text is still a present value and passes; only an undecodable reply throws.
    std::optional<std::string> text = paneReadText(result);
    if (!text)
        throw InteractionProviderError::unreadablePane(paneID);
    co_return text::boundedLines(*text);
}

} // namespace velquin
