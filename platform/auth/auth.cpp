/*
 * Builds the otpauth address for an authenticator app, converts account action links to and from
 * URLs, and delivers the sign-in state to listeners. toUrl() and parse() share the constants
 * below, so a change to one of them affects links already sent out as well as new ones.
 */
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
    // The issuer stands in the label and again as a parameter; a space in it becomes %20 through
    // FullyEncoded.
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

namespace {

const QString kActionScheme = QStringLiteral("orvello");
const QString kActionHost = QStringLiteral("auth");
const QString kActionPath = QStringLiteral("/action");
const QString kVerifyMode = QStringLiteral("verifyEmail");
const QString kResetMode = QStringLiteral("resetPassword");

} // namespace

QUrl AccountActionLink::toUrl() const
{
    QUrl url;
    url.setScheme(kActionScheme);
    url.setHost(kActionHost);
    url.setPath(kActionPath);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("mode"), kind == AccountMail::Kind::VerifyEmail ? kVerifyMode : kResetMode);
    query.addQueryItem(QStringLiteral("oobCode"), code);
    url.setQuery(query);
    return url;
}

std::optional<AccountActionLink> AccountActionLink::parse(const QUrl& link)
{
    // Scheme and host ignore case, as URLs do, but the path must match exactly: /Action is
    // refused.
    if (!link.isValid() || link.scheme().compare(kActionScheme, Qt::CaseInsensitive) != 0
        || link.host().compare(kActionHost, Qt::CaseInsensitive) != 0 || link.path() != kActionPath)
        return std::nullopt;
    const QUrlQuery query(link);
    const QString mode = query.queryItemValue(QStringLiteral("mode"), QUrl::FullyDecoded);
    AccountActionLink out;
    if (mode == kVerifyMode)
        out.kind = AccountMail::Kind::VerifyEmail;
    else if (mode == kResetMode)
        out.kind = AccountMail::Kind::ResetPassword;
    else
        return std::nullopt;
    // Decoded before trimming, so a code of nothing but %20 counts as missing.
    out.code = query.queryItemValue(QStringLiteral("oobCode"), QUrl::FullyDecoded).trimmed();
    if (out.code.isEmpty())
        return std::nullopt;
    return out;
}

void Auth::listenAuthState(QObject* context, std::function<void(std::optional<AuthUser>)> listener)
{
    // The calls below are tied to the context's life as well, so a queued delivery may run after
    // this object has gone.
    QPointer<Auth> self(this);
    // Reads the user at delivery, not at subscription: a sign-in made before the queued call runs
    // is reported by both paths, with the same user.
    auto deliver = [self, listener] {
        if (self)
            listener(self->currentUser());
    };
    if (isReady()) {
        // Like any later change, the first state arrives from the event
        // loop, never inside the call that subscribes.
        QTimer::singleShot(0, context, deliver);
    } else {
        // The lambda needs its own connection, which is known only after connect() returns, so a
        // shared holder is filled then. Disconnecting makes this a one-time delivery.
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = connect(this, &Auth::readyChanged, context, [deliver, once] {
            QObject::disconnect(*once);
            deliver();
        });
    }
    // Connected in either case, so a change that comes before readiness is delivered too.
    connect(this, &Auth::authStateChanged, context, deliver);
}

} // namespace platform
