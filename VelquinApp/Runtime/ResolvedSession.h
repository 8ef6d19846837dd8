#pragma once

#include "HerdrClient/Protocol/HerdrEndpoint.h"
#include "HerdrClient/Sessions/SessionDescriptor.h"

#include <string>

namespace velquin {

// One herdr session to connect to: which session, and where its socket is reached from here.
struct ResolvedSession {
    SessionDescriptor descriptor;
    HerdrEndpoint endpoint;

    // Every map of the registry is keyed by this.
    std::string id() const { return descriptor.id(); }

    friend bool operator==(const ResolvedSession &, const ResolvedSession &) = default;
};

} // namespace velquin
