#include "HerdrClient/Protocol/HerdrError.h"

namespace velquin {

namespace {

std::string describe(HerdrError::Kind kind, const std::string &code, const std::string &message,
                     const std::string &method)
{
    if (kind == HerdrError::Kind::api)
        return "HerdrError.api(code: \"" + code + "\", message: \"" + message + "\")";
    return "HerdrError.noResponse(method: \"" + method + "\")";
}

} // namespace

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

bool operator==(const HerdrError &lhs, const HerdrError &rhs)
{
    return lhs.kind == rhs.kind && lhs.code == rhs.code && lhs.message == rhs.message && lhs.method == rhs.method;
}

} // namespace velquin
