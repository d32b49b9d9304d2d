#pragma once

#include <QCborMap>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace docstore {
class StorageEngine;
}

namespace orvello::server {

// A connection as push sees it: who is signed in on it now, and how a
// frame reaches it. The server's connection stays the server's.
struct PushDevice {
    // Identifies the connection; never dereferenced.
    const void* connection = nullptr;
    std::function<QString()> currentUser;
    std::function<void(const QCborMap& frame)> deliver;
};

// Push messages between the devices of the server's accounts
// (the push.* operations of platform/wire/protocol.h).
//
// A device record ties a token to the account last signed in on its
// installation and to the hash of the installation's secret: the token is
// published to senders, so only the secret lets a connection claim it.
// Any signed-in account may send to a registered token, as the app's
// flows tell other members about what they did.
//
// A message is written to the server's own bookkeeping in the served store,
// one entry per device of its recipient, and each entry leaves it when it is
// handed to a connection of that device signed in as the recipient. Every
// server process on a shared database so delivers to the devices connected
// to it, whichever process took the message; an entry is removed before it
// is handed over and only by the one that removed it, so no device gets a
// message twice. Entries older than kKeepMilliseconds are dropped unsent.
class PushService : public QObject {
    Q_OBJECT
public:
    struct Options {
        std::shared_ptr<docstore::StorageEngine> engine;
        // "Now" for sending and keeping; tests fix it.
        std::function<QDateTime()> clock;
        // How often what is past keeping is looked for besides deliveries.
        std::chrono::milliseconds purgeInterval {std::chrono::hours(1)};
    };

    static constexpr qint64 kKeepMilliseconds = 7LL * 24 * 3600 * 1000;
    // Kept per device; a sender who goes on past it drops the oldest.
    static constexpr int kMaxKeptPerDevice = 100;
    static constexpr qsizetype kMaxMessageBytes = 4096;
    // The devices one account's message goes to.
    static constexpr int kMaxDevicesPerAccount = 50;

    explicit PushService(Options options, QObject* parent = nullptr);
    ~PushService() override;

    static bool handles(const QString& op);
    // One push.* request of a signed-in connection (uid not empty).
    QCoro::Task<QCborValue> handle(PushDevice device, QString uid, QString op, QCborMap args);

    void connectionClosed(const void* connection);
    // From the server's change observer: entries written by this or
    // another server process are handed to the devices connected here.
    void changed(const QStringList& paths);

    // The account is gone: its devices and what was kept for them.
    QCoro::Task<> forgetAccount(QString uid);

    // Drops what has been kept too long; returns how many.
    QCoro::Task<int> purge();

private:
    struct Registration {
        QString token;
        QString uid;
        PushDevice device;
    };

    QCoro::Task<> registerDevice(PushDevice device, QString uid, QString token, QString secret);
    QCoro::Task<> unregisterDevice(const void* connection, QString token, QString secret);
    QCoro::Task<QString> send(QString sender, QString token, QCborMap message);
    // Hands what is kept for `token` to its connections here; one run per
    // token at a time, a change meanwhile asking for one more.
    QCoro::Task<> drain(QString token);
    qint64 nowMs() const;

    Options options_;
    QHash<const void*, Registration> registrations_;
    QSet<QString> draining_;
    QSet<QString> drainAgain_;
    QTimer purgeTimer_;
};

} // namespace orvello::server
