/*
 * Records one pane's screen through the request client and returns it as a bundle. captureWith
 * takes a snapshot, runs the detection and visible reads side by side, and takes a second
 * snapshot, so the metadata can show whether the pane's status or revision moved meanwhile.
 * Nothing is retried: a failing step ends the capture with an exception.
 */
#include "HerdrClient/Capture/PaneCapturer.h"

#include "HerdrClient/Capture/PaneCaptureError.h"
#include "HerdrClient/Protocol/PaneReadResult.h"
#include "HerdrClient/Protocol/RequestParameters.h"
#include "HerdrClient/Protocol/Snapshot.h"

#include <exception>
#include <optional>

namespace velquin {

namespace {

[[nodiscard]] Task<Snapshot> takeSnapshot(std::shared_ptr<RequestSending> client)
{
    JSONValue params{JSONValue::Object{}};
    Task<JSONValue> requesting = client->request("session.snapshot", std::move(params));
    const JSONValue reply = co_await requesting;
    // The snapshot may sit under a "snapshot" member or be the reply itself. The objectValue()
    // test makes sure member() is asked only of an object; any other reply goes to decode as it
    // is.
    const JSONValue *wrapped = reply.objectValue() ? reply.member("snapshot") : nullptr;
    co_return (wrapped ? *wrapped : reply).decode<Snapshot>();
}

// An empty result means the pane is not in the snapshot; captureWith turns that into paneNotFound,
// both before and after the reads.
std::optional<PaneInfo> findPane(const Snapshot &snapshot, const std::string &paneID)
{
    for (PaneInfo &pane : snapshot.uniquePanes()) {
        if (pane.paneID == paneID)
            return std::move(pane);
    }
    return std::nullopt;
}

JSONValue readParams(const std::string &paneID, ReadSource source)
{
    PaneReadParams params;
    params.paneID = paneID;
    params.source = source;
    // A detection read skips this block and keeps the defaults of PaneReadParams for both fields.
    if (source == ReadSource::visible) {
        // Escapes must reach the recording: they count in its byte count and digest.
        params.format = "ansi";
        params.stripAnsi = false;
    }
    return params.encode();
}

// The client and pane id are taken by value so that the coroutine frame still owns them after
// suspending, when the error below may need the id.
[[nodiscard]] Task<std::string> readPane(std::shared_ptr<RequestSending> client, std::string paneID, ReadSource source)
{
    JSONValue params = readParams(paneID, source);
    Task<JSONValue> reading = client->request("pane.read", std::move(params));
    const JSONValue reply = co_await reading;
    std::optional<std::string> text = paneReadText(reply);
    if (!text)
        throw PaneCaptureError::unreadablePane(paneID, source);
    co_return std::move(*text);
}

[[nodiscard]] Task<PaneCaptureBundle> captureWith(std::shared_ptr<RequestSending> client, std::string paneID,
                                                  std::string capturedAt)
{
    const Snapshot before = co_await takeSnapshot(client);
    std::optional<PaneInfo> paneBefore = findPane(before, paneID);
    if (!paneBefore)
        throw PaneCaptureError::paneNotFound(paneID);

    // Both reads are in flight before either is awaited.
    Task<std::string> detectionRead = readPane(client, paneID, ReadSource::detection);
    Task<std::string> visibleRead = readPane(client, paneID, ReadSource::visible);

    std::string detectionText;
    std::exception_ptr detectionError;
    try {
        detectionText = co_await detectionRead;
    } catch (...) {
        // co_await is not allowed inside a catch handler, so the error is kept here and dealt with
        // after it.
        detectionError = std::current_exception();
    }
    if (detectionError) {
        // The other read cannot be called off; let it end before reporting, its outcome unused.
        try {
            co_await visibleRead;
        } catch (...) {
        }
        // If both reads fail, the caller sees the detection error.
        std::rethrow_exception(detectionError);
    }
    std::string visibleText = co_await visibleRead;

    // Has to follow the end of both reads; taken earlier, it could miss a change made during one
    // of them. If the pane has gone by now, both texts are dropped and the capture fails.
    const Snapshot after = co_await takeSnapshot(client);
    std::optional<PaneInfo> paneAfter = findPane(after, paneID);
    if (!paneAfter)
        throw PaneCaptureError::paneNotFound(paneID);

    // The herdr version and protocol come from the first snapshot. Differing revisions do not stop
    // the capture; they are left for the reader of the metadata to judge.
    co_return PaneCaptureBundle::fromRecording(*paneBefore, *paneAfter, before, std::move(capturedAt),
                                               std::move(detectionText), std::move(visibleText));
}

} // namespace

PaneCapturer::PaneCapturer(std::shared_ptr<RequestSending> client) : m_client(std::move(client)) {}

Task<PaneCaptureBundle> PaneCapturer::capture(std::string paneID, std::string capturedAt) const
{
    // The coroutine keeps its own share of the client, so the capturer may go away meanwhile.
    return captureWith(m_client, std::move(paneID), std::move(capturedAt));
}

} // namespace velquin
