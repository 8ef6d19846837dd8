/*
 * Sends a start or a probe to the shared activator and turns the result into the observable state
 * and sentence. The public start and requestPermission detach the coroutines startNow and
 * requestPermissionNow, which can also be awaited directly. Starts and checks have separate busy
 * flags, so one of each may overlap, and the one that finishes last decides the state.
 */
#include "VelquinApp/ScreenSave/SystemScreenSaverAutomation.h"

#include "HerdrClient/Support/Async/Detach.h"

#include <QPointer>

namespace velquin {

using Outcome = ScreenSaverActivation::Outcome;

SystemScreenSaverAutomation::SystemScreenSaverAutomation(std::shared_ptr<ScreenSaverActivating> activator,
                                                         QObject *parent)
    : QObject(parent), m_activator(std::move(activator))
{
}

bool SystemScreenSaverAutomation::start()
{
    if (m_starting)
        return false;
    // The guarded pointer is a parameter, not a capture: the coroutine frame keeps parameters,
    // while captures would stay in the lambda object.
    detach(
        [](QPointer<SystemScreenSaverAutomation> self) -> Task<> {
            if (!self)
                co_return;
            Task<bool> starting = self->startNow();
            co_await starting;
        }(this),
        "SystemScreenSaverAutomation::start");
    return true;
}

Task<bool> SystemScreenSaverAutomation::startNow()
{
    // Tested here too, since callers can await this directly; a folded call gets false and emits
    // nothing, even if the running start succeeds.
    if (m_starting)
        co_return false;
    const QPointer<SystemScreenSaverAutomation> self(this);
    m_starting = true;
    // This copy keeps the activator alive across the await if this object is destroyed meanwhile.
    const std::shared_ptr<ScreenSaverActivating> activator = m_activator;
    Task<ScreenSaverActivation> activating = activator->activate();
    const ScreenSaverActivation result = co_await activating;
    // No member may be touched after the await before this test.
    if (!self)
        co_return false;
    // Cleared before the signals, so a slot may start again.
    m_starting = false;
    switch (result.outcome) {
    case Outcome::succeeded:
        setState(ScreenSaverAutomationState::authorized);
        setMessage(std::nullopt);
        break;
    case Outcome::denied:
        setState(ScreenSaverAutomationState::denied);
        setMessage(std::string(deniedMessage));
        break;
    // A failed start leaves the state alone: authorized stays authorized, and only the sentence
    // changes.
    case Outcome::failed: setMessage(result.message.empty() ? std::string(startFailedMessage) : result.message); break;
    }
    const bool succeeded = result.outcome == Outcome::succeeded;
    // Emitted last, so slots read this start's state and sentence.
    emit startFinished(succeeded);
    co_return succeeded;
}

std::string SystemScreenSaverAutomation::allowedSentence(const std::string &answeredBy)
{
    if (answeredBy.empty())
        return std::string(allowedMessage);
    return answeredBy + " answers, so Velquin can start the screen saver.";
}

void SystemScreenSaverAutomation::requestPermission()
{
    detach(
        [](QPointer<SystemScreenSaverAutomation> self) -> Task<> {
            if (!self)
                co_return;
            Task<> checking = self->requestPermissionNow();
            co_await checking;
        }(this),
        "SystemScreenSaverAutomation::requestPermission");
}

Task<> SystemScreenSaverAutomation::requestPermissionNow()
{
    if (m_checking)
        co_return;
    const QPointer<SystemScreenSaverAutomation> self(this);
    m_checking = true;
    const std::shared_ptr<ScreenSaverActivating> activator = m_activator;
    Task<ScreenSaverActivation> probing = activator->probe();
    const ScreenSaverActivation result = co_await probing;
    if (!self)
        co_return;
    m_checking = false;
    switch (result.outcome) {
    case Outcome::succeeded:
        setState(ScreenSaverAutomationState::authorized);
        setMessage(allowedSentence(result.answeredBy));
        break;
    case Outcome::denied:
        setState(ScreenSaverAutomationState::denied);
        setMessage(std::string(deniedMessage));
        break;
    case Outcome::failed:
        // Unlike a failed start, a failed check does change the state.
        setState(ScreenSaverAutomationState::unavailable);
        setMessage(result.message.empty() ? std::string(unavailableMessage) : result.message);
        break;
    }
}

void SystemScreenSaverAutomation::openAutomationSettings() { m_activator->openSettings(); }

void SystemScreenSaverAutomation::setState(ScreenSaverAutomationState state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged();
}

void SystemScreenSaverAutomation::setMessage(std::optional<std::string> message)
{
    // Two absent messages compare equal, so repeated successful starts emit nothing here.
    if (message == m_message)
        return;
    m_message = std::move(message);
    emit messageChanged();
}

} // namespace velquin
