#pragma once

#include <QObject>

#include <initializer_list>

class QSocketNotifier;

namespace velquin {

// Turns SIGTERM, SIGINT and SIGHUP into a main-thread signal through a self-pipe, so the
// application quits in order instead of dying in the middle of a write. One per process.
class QuitSignals final : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(std::initializer_list<int> signalNumbers, QObject *parent = nullptr);
    ~QuitSignals() override;

signals:
    void received(int signalNumber);

private:
    void drain();

    int m_readEnd = -1;
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace velquin
