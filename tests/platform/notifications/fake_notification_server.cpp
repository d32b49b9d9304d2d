/*
 * Runs a dbus-daemon as a child process, takes the bus address from the first line it prints, and
 * on destruction drops the connections it handed out before stopping the daemon. The fake service
 * records each Notify call and gives out ids.
 */
#include "tests/platform/notifications/fake_notification_server.h"

#include <QStandardPaths>

PrivateBus::PrivateBus()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (program.isEmpty())
        return;
    daemon_.start(program, {"--session", "--nofork", "--nopidfile", "--print-address"});
    if (!daemon_.waitForStarted(5000))
        return;
    // The waiting is done in the condition, up to 5 s a turn. If the daemon prints nothing, the
    // address stays empty.
    while (!daemon_.canReadLine() && daemon_.waitForReadyRead(5000)) {
    }
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
}

PrivateBus::~PrivateBus()
{
    for (const QString& name : names_)
        QDBusConnection::disconnectFromBus(name);
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.terminate();
        if (!daemon_.waitForFinished(3000)) {
            daemon_.kill();
            daemon_.waitForFinished();
        }
    }
}

QDBusConnection PrivateBus::connect(const QString& name) const
{
    // Connection names are process-wide; a name of an earlier bus would
    // give its connection back.
    static int serial = 0;
    const QString unique = QStringLiteral("%1-%2").arg(name).arg(++serial);
    const_cast<QStringList&>(names_) << unique;
    return QDBusConnection::connectToBus(address_, unique);
}

uint FakeNotificationServer::Notify(const QString&, uint replacesId, const QString&, const QString& summary,
                                    const QString& body, const QStringList&, const QVariantMap& hints, int)
{
    // Replacing keeps the id and uses up no new one: calls with 0, 1 and 0 return 1, 1 and 2.
    const uint id = replacesId != 0 ? replacesId : next_++;
    shown << Shown{replacesId, id, summary, body, hints};
    return id;
}
