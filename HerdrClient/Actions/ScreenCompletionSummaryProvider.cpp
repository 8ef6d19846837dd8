/*
 * Fetches a pane's recent text through the client and reduces it to a short summary. The provider
 * holds just the client and a line limit; a free coroutine does the request, awaits the text and
 * runs the extractor on it.
 */
#include "HerdrClient/Actions/ScreenCompletionSummaryProvider.h"

#include "HerdrClient/Actions/CompletionSummaryExtractor.h"
#include "HerdrClient/Protocol/PaneTextReading.h"

#include <utility>

namespace velquin {

namespace {

Task<std::optional<std::string>> readSummary(std::shared_ptr<RequestSending> client, std::string paneID,
                                             std::int64_t lineLimit)
{
    PaneReadParams params{.paneID = std::move(paneID),
                          .source = ReadSource::recentUnwrapped,
                          .lines = lineLimit,
                          .format = "text",
                          .stripAnsi = true};
    Task<std::string> reading = readPaneText(std::move(client), std::move(params));
    const std::string screen = co_await reading;
    // The line limit bounds how much text is requested, while characterLimit is given to the
    // extractor separately.
    co_return CompletionSummaryExtractor::extract(screen, ScreenCompletionSummaryProvider::characterLimit);
}

} // namespace

// Clamping here means each request asks for at least one line: 0 and -5 both become 1, while 200
// stays 200.
ScreenCompletionSummaryProvider::ScreenCompletionSummaryProvider(std::shared_ptr<RequestSending> client,
                                                                 std::int64_t lineLimit)
    : m_client(std::move(client)), m_lineLimit(lineLimit < 1 ? 1 : lineLimit)
{
}

Task<std::optional<std::string>> ScreenCompletionSummaryProvider::completionSummary(std::string paneID)
{
    // The frame holds copies, so this provider may go away while the read is in flight.
    return readSummary(m_client, std::move(paneID), m_lineLimit);
}

} // namespace velquin
