/*
 * Delivers push messages inside one process, with no server between. A single token, cached in
 * token_ and kept on disk, stands for the installation, and send() accepts a message only when its
 * token equals that one. Deletion leaves deleted_ set, so that the next getToken() announces the
 * replacement. A message opened before getInitialMessage() is held for it, and later ones go out
 * as a signal.
 */
#include "platform/messaging/local/in_process_push_bus.h"

#include "platform/core/atomic_file.h"
#include "platform/core/log.h"
#include "platform/core/service_error.h"
#include "platform/messaging/local/device_token.h"

#include <QDir>
#include <QFile>

namespace platform {

InProcessPushBus::InProcessPushBus(QString dataDirectory, QObject* parent)
    : PushMessaging(parent)
    , dataDir_(std::move(dataDirectory))
{
}

QString InProcessPushBus::tokenPath() const
{
    return device_token::pathIn(dataDir_);
}

QString InProcessPushBus::currentToken()
{
    // An empty token_ means not loaded yet. A malformed file reads as empty, so it is replaced by
    // a new token.
    if (!token_.isEmpty())
        return token_;
    if (const QString stored = device_token::read(tokenPath(), u"InProcessPushBus.getToken"); !stored.isEmpty())
        return token_ = stored;
    token_ = device_token::makeAndKeep(tokenPath(), QStringLiteral("device token"));
    return token_;
}

QCoro::Task<PushAuthorization> InProcessPushBus::requestPermission()
{
    co_return PushAuthorization::Authorized;
}

QCoro::Task<QString> InProcessPushBus::getToken()
{
    // deleted_ is cleared only once a token exists. If making one throws, the next successful call
    // still emits tokenRefreshed.
    const bool replacing = deleted_;
    QString token = currentToken();
    deleted_ = false;
    if (replacing)
        emit tokenRefreshed(token);
    co_return token;
}

QCoro::Task<void> InProcessPushBus::deleteToken()
{
    token_.clear();
    deleted_ = true;
    if (QFile::exists(tokenPath()) && !QFile::remove(tokenPath()))
        throw ServiceError(QStringLiteral("unavailable"), QStringLiteral("cannot remove %1").arg(tokenPath()));
    co_return;
}

QCoro::Task<std::optional<PushMessage>> InProcessPushBus::getInitialMessage()
{
    // Set even when no message was waiting, since it marks that the app has asked.
    initialMessageTaken_ = true;
    std::optional<PushMessage> message = std::move(initialMessage_);
    // A moved-from optional still holds a value, so without the reset a second call would return
    // an emptied message.
    initialMessage_.reset();
    co_return message;
}

QCoro::Task<void> InProcessPushBus::send(QString token, PushMessage message)
{
    if (token.trimmed().isEmpty())
        throw ServiceError(QStringLiteral("invalid-argument"), QStringLiteral("a message needs a device token"));
    // Loads a token kept by an earlier run. The file check keeps send() from creating a token
    // where none was kept.
    if (token_.isEmpty() && QFile::exists(tokenPath()))
        currentToken();
    if (token_.isEmpty() || token != token_)
        throw ServiceError(QStringLiteral("not-found"), QStringLiteral("no installation holds that device token"));
    if (message.messageId.isEmpty())
        message.messageId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!message.sentTime.isValid())
        message.sentTime = QDateTime::currentDateTimeUtc();
    // Delivered from the event loop, as a message from outside would be.
    QMetaObject::invokeMethod(this, [this, message] { emit messageReceived(message); }, Qt::QueuedConnection);
    co_return;
}

void InProcessPushBus::openMessage(const PushMessage& message)
{
    // A second message opened before the app asks replaces the first.
    if (!initialMessageTaken_) {
        initialMessage_ = message;
        return;
    }
    emit messageOpenedApp(message);
}

} // namespace platform
