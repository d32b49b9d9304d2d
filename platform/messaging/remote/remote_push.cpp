/*
 * Registers this installation's token with a server for the signed-in user and carries push
 * messages both ways as CBOR maps. New connections, changes of sign-in state and getToken() all
 * lead to registerToken(), which does nothing until user, connection and token are all there.
 * Incoming frames pass through messageFromCbor() and leave as messageReceived. Token and secret
 * are loaded from disk on first need and then cached. Since the object may be destroyed while a
 * request is under way, coroutines take what they need into locals before they wait.
 */
#include "platform/messaging/remote/remote_push.h"

#include "platform/auth/auth.h"
#include "platform/core/atomic_file.h"
#include "platform/core/log.h"
#include "platform/core/service_error.h"
#include "platform/messaging/local/device_token.h"
#include "platform/wire/protocol.h"
#include "platform/wire/remote/server_connection.h"

#include <QDir>
#include <QFile>
#include <QPointer>

namespace platform {

namespace {

QCborMap tokenArgs(const QString& token, const QString& secret)
{
    return QCborMap {{QLatin1String("token"), token}, {QLatin1String("secret"), secret}};
}

QCborMap sendArgs(const QString& token, const PushMessage& message)
{
    return QCborMap {{QLatin1String("token"), token}, {QLatin1String("message"), RemotePush::messageToCbor(message)}};
}

} // namespace

RemotePush::RemotePush(Options options, QObject* parent)
    : PushMessaging(parent)
    , options_(std::move(options))
{
    // A frame that messageFromCbor() rejects is logged and dropped, and the subscription goes on
    // with the next one.
    options_.connection->subscribe(QString(wire::pushes::kPushMessage), this, [this](const QCborMap& args) {
        if (const auto message = messageFromCbor(args))
            emit messageReceived(*message);
        else
            log::logFailure(log::service(), u"RemotePush.messageReceived", QStringLiteral("a message from the server that is not one"));
    });
    // Each connection is a new one to the server, which forgets who held
    // what when a connection ends.
    connect(options_.connection.get(), &wire::ServerConnection::connected, this, &RemotePush::registerInBackground);
    // A sign-in, and the kept session confirmed at start.
    if (options_.auth) {
        // Either signal may come with nobody signed in or no connection. registerToken() checks
        // for that itself, so no filter is needed here.
        connect(options_.auth.get(), &Auth::authStateChanged, this, &RemotePush::registerInBackground);
        connect(options_.auth.get(), &Auth::readyChanged, this, &RemotePush::registerInBackground);
    }
}

RemotePush::~RemotePush() = default;

QString RemotePush::tokenPath() const
{
    return device_token::pathIn(options_.dataDirectory);
}

QString RemotePush::secret()
{
    // Looks in memory, then on disk, then makes one, as currentToken(true) does. deleteToken()
    // leaves the secret in place, so a replacement token is registered with the same one.
    if (!secret_.isEmpty())
        return secret_;
    const QString path = QDir(options_.dataDirectory).filePath(QStringLiteral("messaging/device_secret"));
    if (const QString stored = device_token::read(path, u"RemotePush.secret"); !stored.isEmpty())
        return secret_ = stored;
    // A new one: the server then takes this installation's token only as a
    // new one, which a fresh token is.
    return secret_ = device_token::makeAndKeep(path, QStringLiteral("device secret"));
}

QString RemotePush::currentToken(bool make)
{
    if (!token_.isEmpty())
        return token_;
    if (const QString stored = device_token::read(tokenPath(), u"RemotePush.getToken"); !stored.isEmpty())
        return token_ = stored;
    // Registration and deletion pass false, so that neither creates a token the app has not asked
    // for. Only getToken() passes true.
    if (!make)
        return {};
    token_ = device_token::makeAndKeep(tokenPath(), QStringLiteral("device token"));
    return token_;
}

void RemotePush::registerInBackground()
{
    // The lambda is a coroutine whose closure is gone after this statement, so the object comes in
    // as a parameter, which the coroutine frame copies; a capture would dangle after the first
    // wait. The returned task is dropped, so errors have to be caught inside.
    [](QPointer<RemotePush> self) -> QCoro::Task<> {
        try {
            if (self)
                co_await self->registerToken();
        } catch (const std::exception& e) {
            // The next connection or sign-in tries again; a lost server is
            // told by the connection itself, once.
            const auto* service = dynamic_cast<const ServiceError*>(&e);
            // Only a ServiceError with the code "unavailable" stays silent. For another exception
            // type the cast gives null, and it is logged.
            if (!service || service->code() != QLatin1String("unavailable"))
                log::logFailure(log::service(), u"RemotePush.register", e);
        }
    }(this);
}

QCoro::Task<> RemotePush::registerToken()
{
    // The local shared_ptr keeps the connection alive through the request, even if this object and
    // its options_ go away meanwhile.
    const std::shared_ptr<wire::ServerConnection> connection = options_.connection;
    const QString uid = connection->sessionUser();
    // After deleteToken() background registration stays off until getToken() clears deleted_.
    if (uid.isEmpty() || deleted_ || !connection->isConnected())
        co_return;
    const QString token = currentToken(false);
    if (token.isEmpty())
        co_return;
    QPointer<RemotePush> self(this);
    // Only as the account it was meant for: a sign-in meanwhile goes with
    // its own registration.
    QCborMap args = tokenArgs(token, secret());
    // The user read before the wait goes with the request and is also the one reported by
    // registered(), whoever is signed in by the time the answer comes.
    co_await connection->request(QString(wire::ops::kPushRegister), std::move(args), uid);
    if (self)
        emit self->registered(uid);
}

QCoro::Task<PushAuthorization> RemotePush::requestPermission()
{
    co_return PushAuthorization::Authorized;
}

QCoro::Task<QString> RemotePush::getToken()
{
    // Read before deleted_ is cleared, and cleared only after currentToken() succeeded, so a
    // failed attempt still leads to tokenRefreshed later. It must be false before registerToken(),
    // which otherwise returns without registering.
    const bool replacing = deleted_;
    const QString token = currentToken(true);
    deleted_ = false;
    QPointer<RemotePush> self(this);
    if (replacing)
        emit tokenRefreshed(token);
    try {
        co_await registerToken();
    } catch (const std::exception& e) {
        // A failed registration does not fail getToken(): the token is already kept on disk, and
        // the next connection or sign-in registers it.
        log::logFailure(log::service(), u"RemotePush.getToken", e);
    }
    co_return token;
}

QCoro::Task<void> RemotePush::deleteToken()
{
    // Taken before the cache and the file are cleared, because the unregister request has to name
    // the old token.
    const QString token = currentToken(false);
    const std::shared_ptr<wire::ServerConnection> connection = options_.connection;
    token_.clear();
    deleted_ = true;
    // If the file cannot be removed, this throws before the server is told anything. A file that
    // is already absent is no error.
    if (QFile::exists(tokenPath()) && !QFile::remove(tokenPath()))
        throw ServiceError(QStringLiteral("unavailable"), QStringLiteral("cannot remove %1").arg(tokenPath()));
    // With no token there is nothing to unregister, and signed out the deletion stays local.
    if (token.isEmpty() || connection->sessionUser().isEmpty())
        co_return;
    try {
        QCborMap args = tokenArgs(token, secret());
        co_await connection->request(QString(wire::ops::kPushUnregister), std::move(args));
    } catch (const std::exception& e) {
        // Kept for at most 7 days on the server, and nobody holds the token.
        log::logFailure(log::service(), u"RemotePush.deleteToken", e);
    }
}

QCoro::Task<std::optional<PushMessage>> RemotePush::getInitialMessage()
{
    co_return std::nullopt;
}

QCoro::Task<void> RemotePush::send(QString token, PushMessage message)
{
    // Refused here without asking the server. Only the check trims; the token is sent exactly as
    // given.
    if (token.trimmed().isEmpty())
        throw ServiceError(QStringLiteral("invalid-argument"), QStringLiteral("a message needs a device token"));
    const std::shared_ptr<wire::ServerConnection> connection = options_.connection;
    QCborMap args = sendArgs(token, message);
    co_await connection->request(QString(wire::ops::kPushSend), std::move(args));
}

QCborMap RemotePush::messageToCbor(const PushMessage& message)
{
    // Message id and time are left out. Since messageFromCbor() demands an id, a map made here
    // does not pass it as it stands.
    QCborMap m;
    if (message.notification)
        m.insert(QLatin1String("notification"),
            QCborMap {{QLatin1String("title"), message.notification->title}, {QLatin1String("body"), message.notification->body}});
    QCborMap data;
    for (auto it = message.data.cbegin(); it != message.data.cend(); ++it)
        data.insert(it.key(), it.value());
    m.insert(QLatin1String("data"), data);
    return m;
}

std::optional<PushMessage> RemotePush::messageFromCbor(const QCborMap& args)
{
    const QCborValue id = args.value(QLatin1String("messageId"));
    const QCborValue data = args.value(QLatin1String("data"));
    const QCborValue notification = args.value(QLatin1String("notification"));
    // The id is required. The data may be missing, which gives an empty map, but data of another
    // type rejects the message.
    if (!id.isString() || id.toString().isEmpty() || (!data.isUndefined() && !data.isMap()))
        return std::nullopt;
    PushMessage m;
    m.messageId = id.toString();
    const QCborMap d = data.toMap();
    for (auto it = d.cbegin(); it != d.cend(); ++it) {
        // One key or value that is not text rejects the whole message, so a partly read one is not
        // delivered.
        if (!it.key().isString() || !it.value().isString())
            return std::nullopt;
        m.data.insert(it.key().toString(), it.value().toString());
    }
    // A missing title or body becomes an empty string. The notification itself may be absent, but
    // a CBOR null is not undefined and so rejects the message.
    if (notification.isMap()) {
        const QCborMap n = notification.toMap();
        m.notification = PushNotificationPart {n.value(QLatin1String("title")).toString(), n.value(QLatin1String("body")).toString()};
    } else if (!notification.isUndefined()) {
        return std::nullopt;
    }
    const QCborValue sent = args.value(QLatin1String("sentTime"));
    // In milliseconds since the epoch: 90000 becomes one and a half minutes past it, in UTC.
    // Without an integer the time stays invalid and the message is still accepted.
    if (sent.isInteger())
        m.sentTime = QDateTime::fromMSecsSinceEpoch(sent.toInteger(), Qt::UTC);
    return m;
}

} // namespace platform
