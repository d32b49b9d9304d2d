#include "platform/messaging/local/in_process_push_bus.h"

#include "platform/core/atomic_file.h"
#include "platform/core/log.h"
#include "platform/core/service_error.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUuid>

#include <sodium.h>

namespace platform {

namespace {

bool isToken(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_-]{32,200}$"));
    return form.match(text).hasMatch();
}

QString newToken()
{
    unsigned char bytes[32];
    if (sodium_init() < 0)
        return QUuid::createUuid().toString(QUuid::Id128) + QUuid::createUuid().toString(QUuid::Id128);
    randombytes_buf(bytes, sizeof bytes);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace

InProcessPushBus::InProcessPushBus(QString dataDirectory, QObject* parent)
    : PushMessaging(parent)
    , dataDir_(std::move(dataDirectory))
{
}

QString InProcessPushBus::tokenPath() const
{
    return QDir(dataDir_).filePath(QStringLiteral("messaging/device_token"));
}

QString InProcessPushBus::currentToken()
{
    if (!token_.isEmpty())
        return token_;
    QFile file(tokenPath());
    if (file.open(QIODevice::ReadOnly)) {
        const QString stored = QString::fromLatin1(file.readAll()).trimmed();
        if (isToken(stored))
            return token_ = stored;
        log::logFailure(log::service(), u"InProcessPushBus.getToken", QStringLiteral("the stored token is malformed; a new one replaces it"));
    }
    const QString token = newToken();
    const QString error = writeFileAtomically(tokenPath(), token.toLatin1());
    if (!error.isEmpty())
        throw ServiceError(QStringLiteral("unavailable"), QStringLiteral("cannot keep the device token in %1: %2").arg(tokenPath(), error));
    token_ = token;
    return token_;
}

QCoro::Task<PushAuthorization> InProcessPushBus::requestPermission()
{
    co_return PushAuthorization::Authorized;
}

QCoro::Task<QString> InProcessPushBus::getToken()
{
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
    initialMessageTaken_ = true;
    std::optional<PushMessage> message = std::move(initialMessage_);
    initialMessage_.reset();
    co_return message;
}

QCoro::Task<void> InProcessPushBus::send(QString token, PushMessage message)
{
    if (token.trimmed().isEmpty())
        throw ServiceError(QStringLiteral("invalid-argument"), QStringLiteral("a message needs a device token"));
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
    if (!initialMessageTaken_) {
        initialMessage_ = message;
        return;
    }
    emit messageOpenedApp(message);
}

} // namespace platform
