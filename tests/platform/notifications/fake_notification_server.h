/*
 * Gives notification tests a message bus of their own and a recording notification service to
 * register on it, so they neither need nor disturb the user's desktop session.
 */
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QVariantMap>

// A private session bus (dbus-daemon) for one test.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    // False if dbus-daemon was not found, did not start or printed no address.
    bool isRunning() const { return !address_.isEmpty(); }
    QDBusConnection connect(const QString& name) const;

private:
    QProcess daemon_;
    QString address_;
    QStringList names_;
};

// Stands in for the desktop's notification service and records what it is
// asked to show.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown {
        uint replacesId = 0;
        uint id = 0;
        QString summary;
        QString body;
        QVariantMap hints;
    };
    QList<Shown> shown;
    QList<uint> closed;
    // Tests change this to act as a desktop without markup; a service sees the change only when it
    // asks again.
    QStringList capabilities{QStringLiteral("body"), QStringLiteral("body-markup")};
    int capabilityCalls = 0;

public slots:
    QStringList GetCapabilities()
    {
        ++capabilityCalls;
        return capabilities;
    }
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout);
    void CloseNotification(uint id) { closed << id; }

private:
    // Starts at 1, because a replacesId of 0 means that nothing is replaced.
    uint next_ = 1;
};
