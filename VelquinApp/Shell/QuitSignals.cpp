/*
 * Moves signals out of handler context into the Qt event loop: the handler writes the signal
 * number as one byte to a pipe, and a notifier on the read end makes drain() emit it as a Qt
 * signal.
 */
#include "VelquinApp/Shell/QuitSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace velquin {

namespace {

// A signal handler can reach nothing but a process-wide value; this is that one value.
volatile sig_atomic_t writeEnd = -1;

void onSignal(int signalNumber)
{
    // The interrupted code may be about to read errno, which write() can change.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    if (writeEnd >= 0) [[maybe_unused]]
        const ssize_t written = ::write(writeEnd, &byte, 1);
    errno = saved;
}

} // namespace

QuitSignals::QuitSignals(std::initializer_list<int> signalNumbers, QObject *parent) : QObject(parent)
{
    int ends[2];
    // Non-blocking, so a full pipe cannot hang the handler and drain() stops at an empty one. If
    // this fails, no handler is installed.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_readEnd = ends[0];
    writeEnd = ends[1];
    m_notifier = new QSocketNotifier(m_readEnd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::drain);
    for (const int signalNumber : signalNumbers) {
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(signalNumber, &action, nullptr);
    }
}

QuitSignals::~QuitSignals()
{
    const int write = writeEnd;
    // Cleared before the close, so a late signal does not write to a closed descriptor.
    writeEnd = -1;
    if (write >= 0)
        ::close(write);
    if (m_readEnd >= 0)
        ::close(m_readEnd);
}

void QuitSignals::drain()
{
    unsigned char byte = 0;
    while (::read(m_readEnd, &byte, 1) == 1)
        emit received(byte);
}

} // namespace velquin
