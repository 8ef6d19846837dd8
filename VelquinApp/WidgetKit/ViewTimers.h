#pragma once

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>

class QTimer;

namespace velquin {

// Delayed calls of the vadoz views and their controller on the main thread (hover release, pulse,
// screen poll) and the monotonic clock they measure with; tests run them in virtual time.
class ViewTimers {
public:
    using Instant = std::chrono::steady_clock::time_point;
    using CallID = std::uint64_t;

    virtual ~ViewTimers() = default;
    virtual Instant now() const = 0;
    // Runs `call` once on the main thread after `delay`, unless cancelled first. Never inline.
    virtual CallID after(std::chrono::milliseconds delay, std::function<void()> call) = 0;
    // Unknown or finished calls are ignored.
    virtual void cancel(CallID call) = 0;
};

// Single-shot QTimers on the main thread and the steady clock.
class QtViewTimers final : public QObject, public ViewTimers {
public:
    explicit QtViewTimers(QObject *parent = nullptr) : QObject(parent) {}
    ~QtViewTimers() override;

    Instant now() const override { return std::chrono::steady_clock::now(); }
    CallID after(std::chrono::milliseconds delay, std::function<void()> call) override;
    void cancel(CallID call) override;

private:
    std::map<CallID, QTimer *> m_timers;
    CallID m_next = 1;
};

} // namespace velquin
