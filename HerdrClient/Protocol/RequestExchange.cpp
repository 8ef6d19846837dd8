#include "HerdrClient/Protocol/RequestExchange.h"

#include "HerdrClient/Protocol/SocketConnection.h"
#include "HerdrClient/Support/Text/UTF8.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace velquin {

std::string requestEnvelope(const std::string &method, const JSONValue &params, const std::string &id)
{
    const JSONValue envelope = JSONValue::object({{"id", id}, {"method", method}, {"params", params}});
    return envelope.serialized();
}

JSONValue interpretReply(const std::optional<std::string> &line, const std::string &method)
{
    if (!line)
        throw HerdrError::noResponse(method);
    // The parser accepts only well-formed UTF-8, so a reply that parses is text and only a failed
    // parse needs the separate check. Told apart from other unparsable replies: herdr spoke, but not
    // in text we can read. A parse that ran into the end read well-formed text up to there, so only
    // a character cut short can be ill-formed, and the reply is incomplete rather than unreadable.
    std::optional<JSONValue> parsed;
    try {
        parsed.emplace(JSONValue::parse(*line, maxReplyValues));
    } catch (JSONError &error) {
        if (error.kind == JSONError::Kind::dataCorrupted) {
            error.sentence = std::string(unexpectedReplyText) + unconfirmedInputEnding(method);
            throw;
        }
        if (!error.endOfInput && !text::isValidUTF8(*line))
            throw HerdrError::malformedResponse(method);
        error.sentence =
            (error.endOfInput ? "herdr sent an incomplete reply" : "herdr sent a reply Velquin could not read") +
            unconfirmedInputEnding(method);
        throw;
    }
    JSONValue &reply = *parsed;
    const JSONValue::Object *object = reply.objectValue();
    if (!object || object->empty())
        return nullptr;
    if (const JSONValue *error = reply.member("error"); error && !error->isNull()) {
        const JSONValue *code = error->member("code");
        const JSONValue *message = error->member("message");
        std::string codeText = code && code->stringValue() ? *code->stringValue() : "unknown";
        std::string messageText = message && message->stringValue() ? *message->stringValue() : error->serialized();
        throw HerdrError::api(std::move(codeText), std::move(messageText));
    }
    // Moved out, not copied: a snapshot is most of the reply, and the copy cost as much as the parse.
    if (std::optional<JSONValue> result = reply.takeMember("result"))
        return std::move(*result);
    return nullptr;
}

RequestOutcome replyOutcome(std::optional<std::string> line, std::string method) noexcept
{
    try {
        return interpretReply(line, method);
    } catch (const HerdrError &error) {
        return error;
    } catch (const JSONError &error) {
        return error;
    } catch (...) {
        // Only allocation failures remain; the reply is as lost as a broken-off receive.
        return SocketError::closed();
    }
}

RequestOutcome exchangeRequest(HerdrEndpoint endpoint, std::optional<double> timeout, std::string method,
                               std::string envelope) noexcept
{
    try {
        const auto started = std::chrono::steady_clock::now();
        SocketConnection connection(std::move(endpoint), timeout);
        // The timeout also bounds the whole exchange, so a reply trickling in cannot hold it forever.
        // A year at most keeps the time point from overflowing.
        if (timeout && std::isfinite(*timeout) && *timeout >= 0.000001)
            connection.setDeadline(started + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                 std::chrono::duration<double>(std::min(*timeout, 86400.0 * 365))));
        connection.connect();
        connection.writeLine(envelope);
        const std::optional<std::string> line = connection.readLine();
        connection.close();
        return replyOutcome(line, std::move(method));
    } catch (const SocketError &error) {
        return error;
    } catch (...) {
        // Only allocation failures remain; the exchange broke off like a failed receive.
        return SocketError::closed();
    }
}

JSONValue resultOrThrow(RequestOutcome outcome)
{
    if (JSONValue *result = std::get_if<JSONValue>(&outcome))
        return std::move(*result);
    if (const SocketError *error = std::get_if<SocketError>(&outcome))
        throw *error;
    if (const HerdrError *error = std::get_if<HerdrError>(&outcome))
        throw *error;
    throw std::get<JSONError>(outcome);
}

JSONValue performRequest(const HerdrEndpoint &endpoint, std::optional<double> timeout, const std::string &method,
                         const JSONValue &params, const std::string &id)
{
    std::string envelope = requestEnvelope(method, params, id);
    return resultOrThrow(exchangeRequest(endpoint, timeout, method, std::move(envelope)));
}

} // namespace velquin
