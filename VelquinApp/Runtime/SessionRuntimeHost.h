#pragma once

#include "HerdrClient/Support/Async/Task.h"
#include "VelquinApp/Runtime/SessionRuntimeTransitions.h"

#include <string>

class QObject;

namespace velquin {

class SessionRuntime;

// The owner a runtime reports to (the vadoz view model). Runtimes and the registry hold it weakly:
// they keep a QPointer to `hostObject()` and stop calling once it is gone.
class SessionRuntimeHost {
public:
    virtual ~SessionRuntimeHost() = default;

    // The QObject whose lifetime is the host's; the weak reference is taken on it.
    virtual QObject *hostObject() = 0;

    // True unless only the collapsed surface shows and no full-screen screen save is visible.
    virtual bool isExpanded() const = 0;
    virtual bool isVisibleSession(const SessionRuntime &runtime) const = 0;
    virtual bool usesPerPaneStatusSubscriptions(const SessionRuntime &runtime) const = 0;
    virtual bool preservesResolvedSelection() const = 0;
    // The host's reaction to one round; the runtime awaits it. Parameters by value: a coroutine.
    virtual Task<> sessionRuntimeDidObserve(SessionRuntime *runtime, SessionRuntimeTransitions transitions) = 0;
    virtual void sessionRuntimeWasRemoved(std::string sessionID) = 0;
};

} // namespace velquin
