#pragma once

#include "HerdrClient/Protocol/HerdrEndpoint.h"
#include "HerdrClient/Protocol/HerdrError.h"
#include "HerdrClient/Protocol/JSONValue.h"
#include "HerdrClient/Protocol/SocketError.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace velquin {

// The blocking core of one herdr request, free of Qt so that tools can call it without an event
// loop: one connection per request, one line out, one line back.

// What a request ended with, as a value that can cross threads.
using RequestOutcome = std::variant<JSONValue, SocketError, HerdrError, JSONError>;

// The request line {"id":...,"method":...,"params":...} (compact, sorted keys, so it begins with
// the id). Throws JSONError(encoding) for a number that is not finite.
std::string requestEnvelope(const std::string &method, const JSONValue &params, const std::string &id);

// The most JSON values a reply may hold. A snapshot's pane holds about twenty, so ten thousand
// panes with their tabs and agents stay well below; a reply of tiny values just under the line
// limit would hold four million and take a quarter of a gigabyte, this many take some 50 MB.
inline constexpr std::size_t maxReplyValues = 500'000;

// How a reply that herdr sent whole but that Velquin cannot use begins: one of the wrong shape, or
// with more than maxReplyValues values.
inline constexpr std::string_view unexpectedReplyText = "herdr sent a reply that is not what Velquin expects";

// What a reply line means: absent (the server closed first) is noResponse; a line that is not
// valid UTF-8 (other than a last character cut short) is malformedResponse; a line that is not
// JSON, or holds more than maxReplyValues values, throws the parser's error, carrying a sentence
// for a person (a reply cut off, one that cannot be read, one that is not what Velquin expects)
// while what() keeps the parser's detail; a non-null "error" is HerdrError api; otherwise
// "result", or null when there is none or the reply is not an object.
JSONValue interpretReply(const std::optional<std::string> &line, const std::string &method);

// interpretReply as a value; never throws. Runs on any thread.
RequestOutcome replyOutcome(std::optional<std::string> line, std::string method) noexcept;

// Connects, writes `envelope`, reads one reply line, closes; never throws. `timeout` in seconds
// bounds every single send and receive, and also the whole exchange.
RequestOutcome exchangeRequest(HerdrEndpoint endpoint, std::optional<double> timeout, std::string method,
                               std::string envelope) noexcept;

// The result of an outcome, or its error thrown as its own type.
JSONValue resultOrThrow(RequestOutcome outcome);

// The whole request on the calling thread. Throws SocketError, HerdrError or JSONError.
JSONValue performRequest(const HerdrEndpoint &endpoint, std::optional<double> timeout, const std::string &method,
                         const JSONValue &params, const std::string &id = "1");

} // namespace velquin
