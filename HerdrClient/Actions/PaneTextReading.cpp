/*
 * Reads a pane's text through pane.read and turns a reply without a decodable "read" member into
 * an unreadablePane error; a failed request passes through unchanged.
 */
#include "HerdrClient/Actions/PaneTextReading.h"

#include "HerdrClient/Interaction/InteractionProviderError.h"
#include "HerdrClient/Protocol/PaneReadResult.h"
#include "HerdrClient/Protocol/RequestSending.h"

#include <optional>

namespace velquin {

Task<std::string> readPaneText(std::shared_ptr<RequestSending> client, PaneReadParams params)
{
    // Kept aside for the error, which may be needed long after the request was built.
    const std::string paneID = params.paneID;
    JSONValue wire = asJSONValue(params);
    Task<JSONValue> pending = client->request("pane.read", std::move(wire));
    const JSONValue result = co_await pending;
    const JSONValue *read = result.objectValue() ? result.member("read") : nullptr;
    std::optional<PaneReadResult> decoded;
    if (read) {
        try {
            decoded = PaneReadResult::decode(*read);
        } catch (const std::exception &) {
            decoded.reset();
        }
    }
    if (!decoded)
        throw InteractionProviderError::unreadablePane(paneID);
    // Moved explicitly, because a member of a local is not moved implicitly.
    co_return std::move(decoded->text);
}

} // namespace velquin
