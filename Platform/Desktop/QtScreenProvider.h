#pragma once

#include "Platform/Desktop/ScreenProviding.h"

#include <QObject>

class QScreen;

namespace velquin {

// The screens Qt knows, the primary one first. Linux screens have no cut-out: safe-area top 0 and
// no auxiliary areas.
class QtScreenProvider final : public QObject, public ScreenProviding {
    Q_OBJECT

public:
    explicit QtScreenProvider(QObject *parent = nullptr);

    std::vector<ScreenDescription> screens() const override;
    void setScreensChangedHandler(std::function<void()> handler) override;

private:
    void watch(QScreen *screen);
    void report();

    std::function<void()> m_handler;
};

} // namespace velquin
