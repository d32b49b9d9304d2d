/*
 * Turns the raw "server" value of the settings into one of three outcomes: no server set, a
 * refusal with its reason, or connection options ready to use. The address is checked first, then
 * the optional certificate file and the retry limit, and the first problem found ends the reading,
 * so a refusal names one problem at a time. registerPlugins chooses between the embedded services,
 * RefusedAuth and the remote services by this outcome.
 */
#include "host/server_setting.h"

#include "platform/core/local/data_folder.h"

#include <QFile>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QVariantMap>

namespace host {

namespace {

// A bundle of CA certificates is a few hundred kilobytes at most; anything
// far larger is not one, and is not read into memory.
constexpr qint64 kMaxCertificateBytes = 4 * 1024 * 1024;

// Past the no-network spacing the setting would only make a return slower
// to notice.
constexpr int kMaxReconnectSeconds = 300;

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

ServerSetting refused(QString why)
{
    ServerSetting s;
    // Stays true for a refusal, or registerPlugins would take the setting for absent and open this
    // computer's own accounts and store.
    s.present = true;
    s.error = QStringLiteral("settings.json \"server\": ") + why;
    return s;
}

// The certificates of a private CA the server's certificate is signed by,
// trusted beside the system's.
std::optional<QString> addCaCertificates(const QString& path, wire::ServerConnection::Options& options)
{
    QFile file;
    QString why;
    switch (platform::openRegularFile(file, path, kMaxCertificateBytes, &why)) {
    case platform::OpenOutcome::Opened:
        break;
    case platform::OpenOutcome::Missing:
        return QStringLiteral("caCertificate %1 does not exist").arg(path);
    default:
        return QStringLiteral("caCertificate %1 cannot be read: %2").arg(path, why);
    }
    const QByteArray bytes = file.readAll();
    QList<QSslCertificate> certificates = QSslCertificate::fromData(bytes, QSsl::Pem);
    // PEM is tried first; a DER file yields an empty list there and is then parsed again as DER.
    if (certificates.isEmpty())
        certificates = QSslCertificate::fromData(bytes, QSsl::Der);
    if (certificates.isEmpty())
        return QStringLiteral("caCertificate %1 holds no certificate (PEM or DER)").arg(path);
    // Works on a copy of the default configuration, so the added certificates apply to this
    // connection's options and not to the whole process.
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.addCaCertificates(certificates);
    options.ssl = ssl;
    return std::nullopt;
}

} // namespace

ServerSetting readServerSetting(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    if (value.typeId() != QMetaType::QVariantMap)
        return refused(QStringLiteral("expected an object such as {\"url\": \"wss://host:8787\"}"));
    const QVariantMap entry = value.toMap();
    const QVariant urlValue = entry.value(QStringLiteral("url"));
    if (urlValue.typeId() != QMetaType::QString || urlValue.toString().trimmed().isEmpty())
        return refused(QStringLiteral("\"url\" is missing; expected wss://host:port"));
    const QString text = urlValue.toString().trimmed();
    // StrictMode refuses a malformed address instead of repairing it, so the program never
    // connects to a guess at what was meant.
    const QUrl url(text, QUrl::StrictMode);
    // The host check also catches a forgotten scheme: "host:8787" parses with "host" as the scheme
    // and no host at all.
    if (!url.isValid() || url.host().isEmpty())
        return refused(QStringLiteral("\"url\" %1 is not an address such as wss://host:8787").arg(text));
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("ws") && scheme != QLatin1String("wss"))
        return refused(QStringLiteral("\"url\" %1 is not a ws:// or wss:// address").arg(text));
    if (!url.userInfo().isEmpty())
        return refused(QStringLiteral("\"url\" %1 must not carry a user name or password").arg(url.toString(QUrl::RemoveUserInfo)));
    if (scheme == QLatin1String("ws") && !isLoopbackHost(url.host()))
        return refused(QStringLiteral("%1 would send the password unencrypted to another computer; use wss://").arg(text));

    ServerSetting s;
    s.present = true;
    s.connection.url = url;
    const QVariant ca = entry.value(QStringLiteral("caCertificate"));
    if (ca.isValid() && !ca.isNull()) {
        if (ca.typeId() != QMetaType::QString || ca.toString().isEmpty())
            return refused(QStringLiteral("\"caCertificate\" is not a file path"));
        // A returned string is the reason for failure; nullopt means the certificates are now in
        // s.connection.
        if (const auto why = addCaCertificates(ca.toString(), s.connection))
            return refused(*why);
    }
    const QVariant retry = entry.value(QStringLiteral("reconnectMaxSeconds"));
    if (retry.isValid() && !retry.isNull()) {
        bool isNumber = false;
        // Text such as "30" would convert as well, so the type is checked besides isNumber;
        // writing !(seconds > 0) also refuses NaN.
        const double seconds = retry.toDouble(&isNumber);
        // A bool converts to a number too, but is no number of seconds.
        if (retry.typeId() == QMetaType::Bool || retry.typeId() == QMetaType::QString || !isNumber || !(seconds > 0)
            || seconds > kMaxReconnectSeconds)
            return refused(QStringLiteral("\"reconnectMaxSeconds\" is not a number of seconds above 0 and up to %1")
                    .arg(kMaxReconnectSeconds));
        // Fractions are kept to the millisecond: 2.5 becomes 2500. Without the key, maxBackoff
        // keeps its default.
        s.connection.maxBackoff = std::chrono::milliseconds(qint64(seconds * 1000));
    }
    return s;
}

} // namespace host
