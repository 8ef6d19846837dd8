/*
 * Fetches a pane's recent text from herdr and reduces it to what the preview shows. The object
 * holds only the client and the limits; each call passes them to a coroutine that requests,
 * awaits, cuts and then converts the text for display.
 */
#include "HerdrClient/PaneActivity/ScreenRecentOutputProvider.h"

#include "HerdrClient/PaneActivity/RecentOutputExtractor.h"
#include "HerdrClient/Protocol/PaneTextReading.h"
#include "HerdrClient/Support/Text/DisplayText.h"

#include <utility>

namespace velquin {

namespace {

std::int64_t atLeastOne(std::int64_t value) { return value < 1 ? 1 : value; }

// Everything arrives by value, so a read in progress survives the provider that started it.
Task<std::string> readRecentOutput(std::shared_ptr<RequestSending> client, std::string paneID,
                                   std::int64_t requestLineLimit, std::int64_t displayLineLimit,
                                   std::int64_t characterLimit)
{
    // The request limit bounds what is fetched, the display limit what is kept: with 40 and 16, up
    // to 24 blank lines can be trimmed from the ends and 16 lines still remain.
    PaneReadParams params{.paneID = std::move(paneID),
                          .source = ReadSource::recentUnwrapped,
                          .lines = requestLineLimit,
                          .format = "text",
                          .stripAnsi = true};
    Task<std::string> reading = readPaneText(std::move(client), std::move(params));
    const std::string text = co_await reading;
    // Only ever shown, so the tail carries its controls as markers.
    co_return text::displayText(RecentOutputExtractor::extract(text, displayLineLimit, characterLimit));
}

} // namespace

ScreenRecentOutputProvider::ScreenRecentOutputProvider(std::shared_ptr<RequestSending> client,
                                                       std::int64_t requestLineLimit, std::int64_t displayLineLimit,
                                                       std::int64_t characterLimit)
    : m_client(std::move(client)), m_requestLineLimit(atLeastOne(requestLineLimit)),
      m_displayLineLimit(atLeastOne(displayLineLimit)), m_characterLimit(atLeastOne(characterLimit))
{
}

Task<std::string> ScreenRecentOutputProvider::recentOutput(std::string paneID)
{
    return readRecentOutput(m_client, std::move(paneID), m_requestLineLimit, m_displayLineLimit, m_characterLimit);
}

} // namespace velquin
