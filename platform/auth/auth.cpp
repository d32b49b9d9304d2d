#include "platform/auth/auth.h"

#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

namespace platform {

QString TotpSecret::qrCodeUrl(const QString& accountName, const QString& issuer) const
{
    QUrl url;
    url.setScheme(QStringLiteral("otpauth"));
    url.setHost(QStringLiteral("totp"));
    url.setPath(QLatin1Char('/') + issuer + QLatin1Char(':') + accountName);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("secret"), secretKey);
    query.addQueryItem(QStringLiteral("issuer"), issuer);
    query.addQueryItem(QStringLiteral("algorithm"), hashingAlgorithm);
    query.addQueryItem(QStringLiteral("digits"), QString::number(codeLength));
    query.addQueryItem(QStringLiteral("period"), QString::number(codeIntervalSeconds));
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

void Auth::listenAuthState(QObject* context, std::function<void(std::optional<AuthUser>)> listener)
{
    QPointer<Auth> self(this);
    auto deliver = [self, listener] {
        if (self)
            listener(self->currentUser());
    };
    if (isReady()) {
        // Like any later change, the first state arrives from the event
        // loop, never inside the call that subscribes.
        QTimer::singleShot(0, context, deliver);
    } else {
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = connect(this, &Auth::readyChanged, context, [deliver, once] {
            QObject::disconnect(*once);
            deliver();
        });
    }
    connect(this, &Auth::authStateChanged, context, deliver);
}

} // namespace platform
