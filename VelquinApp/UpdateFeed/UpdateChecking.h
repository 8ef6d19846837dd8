#pragma once

#include "VelquinApp/UpdateFeed/UpdateAdvice.h"
#include "VelquinApp/UpdateFeed/UpdateState.h"

#include <QObject>

#include <optional>

namespace velquin {

// What the view model and the menu read of the update checker.
class UpdateChecking : public QObject {
    Q_OBJECT
public:
    explicit UpdateChecking(QObject *parent = nullptr) : QObject(parent) {}
    ~UpdateChecking() override = default;

    // Observable: stateChanged() follows a real change.
    virtual UpdateState state() const = 0;
    // Present while the state is `available`.
    virtual std::optional<UpdateAdvice::Guidance> advice() const = 0;
    // Skips the available version; nothing in any other state.
    virtual void skipPendingUpdate() = 0;

signals:
    void stateChanged();
};

} // namespace velquin
