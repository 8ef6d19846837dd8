#pragma once

#include "HerdrClient/Sessions/SessionDescriptor.h"

#include <ostream>

namespace velquin {

// Readable descriptors in test failures.
inline void PrintTo(const SessionDescriptor &descriptor, std::ostream *out)
{
    *out << descriptor.id() << " at " << descriptor.serverSocketPath << (descriptor.isDefault ? " default" : "")
         << (descriptor.isRunning ? " running" : " stopped");
}

} // namespace velquin
