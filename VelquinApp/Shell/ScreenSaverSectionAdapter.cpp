/*
 * Presents three services as one settings section. Their change signals all collapse into a single
 * changed() without details, and a listener then calls sectionState(), which reads the services
 * afresh and translates their enums into the section's own. Actions go the other way, straight to
 * the service concerned, and their effects come back through the same signals. The installer is
 * owned and must not be null, while the automation and registrar are watched through QPointer and
 * may be absent from the start or vanish later.
 */
#include "VelquinApp/Shell/ScreenSaverSectionAdapter.h"

#include "VelquinApp/ScreenSave/ScreenSaverHotKeyRegistrar.h"
#include "VelquinApp/ScreenSave/ScreenSaverInstaller.h"
#include "VelquinApp/ScreenSave/SystemScreenSaverAutomation.h"

namespace velquin {

namespace {

ScreenSaverSectionState::Install sectionInstall(ScreenSaverInstallationState state)
{
    // There is no default label, so a compiler that checks switches can point out an enumerator
    // added later. The return after the switch only serves a value outside the named ones.
    switch (state) {
    case ScreenSaverInstallationState::sourceUnavailable: return ScreenSaverSectionState::Install::sourceUnavailable;
    case ScreenSaverInstallationState::notInstalled: return ScreenSaverSectionState::Install::notInstalled;
    case ScreenSaverInstallationState::installed: return ScreenSaverSectionState::Install::installed;
    case ScreenSaverInstallationState::updateAvailable: return ScreenSaverSectionState::Install::updateAvailable;
    }
    return ScreenSaverSectionState::Install::sourceUnavailable;
}

ScreenSaverSectionState::Automation sectionAutomation(ScreenSaverAutomationState state)
{
    switch (state) {
    case ScreenSaverAutomationState::unknown: return ScreenSaverSectionState::Automation::unknown;
    case ScreenSaverAutomationState::authorized: return ScreenSaverSectionState::Automation::authorized;
    case ScreenSaverAutomationState::denied: return ScreenSaverSectionState::Automation::denied;
    case ScreenSaverAutomationState::unavailable: return ScreenSaverSectionState::Automation::unavailable;
    }
    // An unexpected value reads as unknown, which claims neither leave nor refusal.
    return ScreenSaverSectionState::Automation::unknown;
}

ScreenSaverSectionState::Registration sectionRegistration(ScreenSaverHotKeyRegistrationState::Kind kind)
{
    using Kind = ScreenSaverHotKeyRegistrationState::Kind;
    // Takes only the kind; sectionState() fetches the message text from the full registration
    // state separately.
    switch (kind) {
    case Kind::unavailable: return ScreenSaverSectionState::Registration::unavailable;
    case Kind::notConfigured: return ScreenSaverSectionState::Registration::notConfigured;
    case Kind::ready: return ScreenSaverSectionState::Registration::ready;
    case Kind::conflict: return ScreenSaverSectionState::Registration::conflict;
    }
    return ScreenSaverSectionState::Registration::notConfigured;
}

} // namespace

ScreenSaverSectionAdapter::ScreenSaverSectionAdapter(std::unique_ptr<ScreenSaverInstaller> installer,
                                                     SystemScreenSaverAutomation *automation,
                                                     ScreenSaverHotKeyRegistrar *registrar, QObject *parent)
    : ScreenSaverSectionModel(parent), m_installer(std::move(installer)), m_automation(automation),
      m_registrar(registrar)
{
    // Captures this, which is fine because each connection names this as its context: Qt drops the
    // connection when either end is destroyed.
    const auto forward = [this] { emit changed(); };
    connect(m_installer.get(), &ScreenSaverInstaller::stateChanged, this, forward);
    connect(m_installer.get(), &ScreenSaverInstaller::messageChanged, this, forward);
    if (m_automation) {
        connect(m_automation, &SystemScreenSaverAutomation::stateChanged, this, forward);
        connect(m_automation, &SystemScreenSaverAutomation::messageChanged, this, forward);
    }
    if (m_registrar)
        connect(m_registrar, &ScreenSaverHotKeyRegistrar::stateChanged, this, forward);
    // Runs after the connections are made, but outside code cannot have connected to changed()
    // during construction. A new view must therefore read sectionState() itself for its first
    // picture.
    m_installer->refresh();
}

// Defined here because destroying the unique_ptr needs the complete ScreenSaverInstaller type,
// which the header only declares.
ScreenSaverSectionAdapter::~ScreenSaverSectionAdapter() = default;

ScreenSaverSectionState ScreenSaverSectionAdapter::sectionState() const
{
    ScreenSaverSectionState state;
    state.install = sectionInstall(m_installer->state());
    state.installMessage = m_installer->message();
    // When the service is gone, its fields keep the defaults of ScreenSaverSectionState. The same
    // holds for the registrar below.
    if (m_automation) {
        state.automation = sectionAutomation(m_automation->state());
        state.automationMessage = m_automation->message();
    }
    if (m_registrar) {
        state.registration = sectionRegistration(m_registrar->state().kind);
        state.registrationMessage = m_registrar->state().message();
    }
    return state;
}

void ScreenSaverSectionAdapter::windowShown(bool checkScreenSaver)
{
    // Refreshed at every showing, whatever the flag says; the flag governs only the automation
    // check.
    m_installer->refresh();
    // Nothing on Linux asks the person for leave: the check only asks the tools again.
    if (checkScreenSaver && m_automation)
        m_automation->requestPermission();
}

void ScreenSaverSectionAdapter::install() { m_installer->install(); }

void ScreenSaverSectionAdapter::reloadInstalledSaver() { m_installer->reloadInstalledSaver(); }

void ScreenSaverSectionAdapter::openScreenSaverSettings() { m_installer->openSystemSettings(); }

void ScreenSaverSectionAdapter::startScreenSaver()
{
    // The QPointer turns null once the starter is destroyed, so a late click does nothing instead
    // of reaching a dead object.
    if (m_automation)
        m_automation->start();
}

void ScreenSaverSectionAdapter::requestPermission()
{
    if (m_automation)
        m_automation->requestPermission();
}

void ScreenSaverSectionAdapter::openAutomationSettings()
{
    if (m_automation)
        m_automation->openAutomationSettings();
}

} // namespace velquin
