#include "support/PrivateSessionBus.h"

#include <QDBusError>

#include <fstream>
#include <stdexcept>

namespace velquin::test {

PrivateSessionBus::PrivateSessionBus() : m_daemon(std::make_unique<QProcess>())
{
    const std::string configuration = m_folder.file("bus.conf");
    std::ofstream(configuration) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\""
                                    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                    "<busconfig>\n"
                                    "  <type>session</type>\n"
                                    "  <listen>unix:dir="
                                 << m_folder.path().string()
                                 << "</listen>\n"
                                    "  <auth>EXTERNAL</auth>\n"
                                    "  <policy context=\"default\">\n"
                                    "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                                    "    <allow eavesdrop=\"true\"/>\n"
                                    "    <allow own=\"*\"/>\n"
                                    "  </policy>\n"
                                    "</busconfig>\n";
    m_daemon->setProgram(QStringLiteral("dbus-daemon"));
    m_daemon->setArguments({QStringLiteral("--config-file=") + QString::fromStdString(configuration),
                            QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    m_daemon->setStandardInputFile(QProcess::nullDevice());
    m_daemon->start();
    if (!m_daemon->waitForStarted(10000))
        throw std::runtime_error("dbus-daemon did not start");
    while (!m_daemon->canReadLine()) {
        if (!m_daemon->waitForReadyRead(10000))
            throw std::runtime_error("dbus-daemon printed no address");
    }
    m_address = QString::fromUtf8(m_daemon->readLine()).trimmed();
}

PrivateSessionBus::~PrivateSessionBus()
{
    for (const QString &name : m_connections)
        QDBusConnection::disconnectFromBus(name);
    m_daemon->terminate();
    if (!m_daemon->waitForFinished(5000)) {
        m_daemon->kill();
        m_daemon->waitForFinished(5000);
    }
}

QDBusConnection PrivateSessionBus::connect(const QString &name)
{
    QDBusConnection connection = QDBusConnection::connectToBus(m_address, name);
    if (!connection.isConnected())
        throw std::runtime_error("cannot connect to the private bus: " +
                                 connection.lastError().message().toStdString());
    m_connections.append(name);
    return connection;
}

void PrivateSessionBus::disconnect(const QString &name)
{
    if (m_connections.removeAll(name) > 0)
        QDBusConnection::disconnectFromBus(name);
}

} // namespace velquin::test
