/*
 * Offers the install command for outdated and unknown integrations too, not just missing ones.
 */
#include "HerdrClient/Sessions/HerdrIntegrationReport.h"

namespace velquin {

std::optional<std::string> HerdrIntegrationReport::installCommand() const
{
    if (state == State::current)
        return std::nullopt;
    return "herdr integration install " + agent;
}

} // namespace velquin
