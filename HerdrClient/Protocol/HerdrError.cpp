/*
 * Builds the failures of a request in two wordings: a debugging text fixed at construction and a
 * sentence for a person composed on demand. The factories fill just the fields their kind uses and
 * leave the others empty. For failures without a usable answer, the method name decides how the
 * sentence ends.
 */
#include "HerdrClient/Protocol/HerdrError.h"

namespace velquin {

namespace {

std::string describe(HerdrError::Kind kind, const std::string &code, const std::string &message,
                     const std::string &method)
{
    switch (kind) {
    case HerdrError::Kind::api: return "HerdrError.api(code: \"" + code + "\", message: \"" + message + "\")";
    case HerdrError::Kind::noResponse: return "HerdrError.noResponse(method: \"" + method + "\")";
    case HerdrError::Kind::malformedResponse: return "HerdrError.malformedResponse(method: \"" + method + "\")";
    }
    return "HerdrError";
}

// What the request would have put into the pane; none for requests that type nothing.
const char *typedInput(const std::string &method)
{
    // Tested before the prefix, which "pane.send_keys" matches too; the other way round, keys
    // would be called text.
    if (method == "pane.send_keys")
        return "keys";
    if (method.starts_with("pane.send"))
        return "text";
    return nullptr;
}

} // namespace

std::string unconfirmedInputEnding(const std::string &method)
{
    const char *input = typedInput(method);
    if (!input)
        return ".";
    // For "pane.send_text" the ending reads ", so the text may or may not have arrived. Check the
    // pane before sending it again."
    const std::string pronoun = std::string(input) == "keys" ? "them" : "it";
    return std::string(", so the ") + input + " may or may not have arrived. Check the pane before sending " + pronoun +
           " again.";
}

namespace {

bool endsASentence(const std::string &text)
{
    // Looks at the last character alone, so a message ending in a space or a quote still gets a
    // full stop.
    return !text.empty() && (text.back() == '.' || text.back() == '!' || text.back() == '?');
}

} // namespace

// The base class is initialised first, so describe() reads the strings before the members move
// them away.
HerdrError::HerdrError(Kind kind, std::string code, std::string message, std::string method)
    : VelquinError(describe(kind, code, message, method)), kind(kind), code(std::move(code)),
      message(std::move(message)), method(std::move(method))
{
}

HerdrError HerdrError::api(std::string code, std::string message)
{
    return HerdrError(Kind::api, std::move(code), std::move(message), {});
}

HerdrError HerdrError::noResponse(std::string method)
{
    return HerdrError(Kind::noResponse, {}, {}, std::move(method));
}

HerdrError HerdrError::malformedResponse(std::string method)
{
    return HerdrError(Kind::malformedResponse, {}, {}, std::move(method));
}

std::string HerdrError::userMessage() const
{
    switch (kind) {
    case Kind::api: {
        std::string text = "herdr answered with an error (" + code + ")";
        if (message.empty())
            return text + ".";
        // Code "not_found" with message "No such pane" gives "herdr answered with an error
        // (not_found): No such pane."
        text += ": " + message;
        return endsASentence(message) ? text : text + ".";
    }
    case Kind::noResponse: return "herdr closed the connection without answering" + unconfirmedInputEnding(method);
    case Kind::malformedResponse:
        return "herdr answered with text that is not valid UTF-8" + unconfirmedInputEnding(method);
    }
    return what();
}

bool operator==(const HerdrError &lhs, const HerdrError &rhs)
{
    return lhs.kind == rhs.kind && lhs.code == rhs.code && lhs.message == rhs.message && lhs.method == rhs.method;
}

} // namespace velquin
