#pragma once

#include "HerdrClient/Support/Async/Clock.h"
#include "VelquinApp/ViewModel/VadozDisplayState.h"

#include <QObject>

#include <memory>

namespace velquin {

// What every vadoz view reads: the display state of the current event-loop turn. VadozViewModel
// publishes it; view tests use a fake.
class VadozModel : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~VadozModel() override = default;

    // The state published at the last `changed()` (or, before the first, the initial one). A view
    // keeps the state it drew, so a command names exactly what the person saw.
    virtual std::shared_ptr<const VadozDisplayState> state() const = 0;
    // The model's clock: the pill judges its fading at it between two states.
    virtual TimePoint now() const = 0;

signals:
    // Once per event-loop turn after any change of the state.
    void changed();
};

} // namespace velquin
