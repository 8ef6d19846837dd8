// A freedesktop notification service in a process of its own, for tests whose own thread cannot
// serve D-Bus calls (it waits on a program it drives). Usage:
//   notification-server <bus address> <record file>
// Every call it answers is appended to the record file as one JSON line ({"method": ...}, Notify
// with its application, summary and body). "ready" goes to standard output once the service's
// name is taken. It ends on SIGTERM, and with the process that started it.

#include "support/TestNotificationServer.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/prctl.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>

int main(int argc, char **argv)
{
    // Never outlives the test that started it.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3) {
        std::fputs("usage: notification-server <bus address> <record file>\n", stderr);
        return 2;
    }
    QFile record(arguments.at(2));
    if (!record.open(QIODevice::WriteOnly | QIODevice::Append)) {
        std::fprintf(stderr, "notification-server: cannot open the record file: %s\n",
                     qPrintable(record.errorString()));
        return 1;
    }
    QDBusConnection connection = QDBusConnection::connectToBus(arguments.at(1), QStringLiteral("notification-server"));
    if (!connection.isConnected()) {
        std::fputs("notification-server: cannot connect to the bus\n", stderr);
        return 1;
    }
    std::unique_ptr<velquin::test::TestNotificationServer> server;
    try {
        server = std::make_unique<velquin::test::TestNotificationServer>(connection);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "notification-server: %s\n", error.what());
        return 1;
    }
    velquin::test::TestNotificationServer *served = server.get();
    server->onCall = [&record, served](const QString &method) {
        QJsonObject line{{QStringLiteral("method"), method}};
        if (method == QStringLiteral("Notify")) {
            const velquin::test::TestNotificationServer::NotifyCall &call = served->notifications().back();
            line.insert(QStringLiteral("appName"), call.appName);
            line.insert(QStringLiteral("summary"), call.summary);
            line.insert(QStringLiteral("body"), call.body);
            line.insert(QStringLiteral("id"), static_cast<qint64>(call.id));
            line.insert(QStringLiteral("replacesID"), static_cast<qint64>(call.replacesID));
        }
        record.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
        record.flush();
    };
    std::puts("ready");
    std::fflush(stdout);
    return QCoreApplication::exec();
}
