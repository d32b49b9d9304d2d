/*
 * Fetches the bytes behind an address by one of two routes. The app's object storage is asked
 * first whether the address is one of its own; if not, or if no storage is registered, the address
 * must pass as a web address and is fetched over HTTP. Both routes respect the same size limit and
 * end in the same check for an empty result.
 */
#include "app/shared/services/address_loader.h"

#include "app/shared/services/platform_services.h"
#include "platform/core/plugin_names.h"
#include "platform/core/service_error.h"
#include "platform/http/http_client.h"
#include "platform/storage/object_storage.h"

#include <QUrl>

#include <memory>
#include <optional>

namespace orvello {

QCoro::Task<QByteArray> loadAddressBytes(QString address, qint64 maxBytes)
{
    const std::shared_ptr<platform::ObjectStorage> storage
        = PlatformServices::get<platform::ObjectStorage>(platform::plugins::kObjectStorage);
    const std::optional<QString> stored = storage ? storage->pathFromDownloadUrl(address) : std::nullopt;
    QByteArray bytes;
    if (stored) {
        bytes = co_await storage->getData(*stored, maxBytes);
    } else {
        const QUrl url(address, QUrl::StrictMode);
        const QString scheme = url.scheme();
        // A relative address has no scheme and is refused here, as are other schemes such as ftp
        // and web addresses without a host. The check comes before the client is looked up, so a
        // bad address is reported as such even without a network client.
        if (!url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")) || url.host().isEmpty())
            throw platform::ServiceError(QStringLiteral("invalid-argument"), QStringLiteral("Not an address the app can open"));
        const std::shared_ptr<platform::HttpClient> http
            = PlatformServices::get<platform::HttpClient>(platform::plugins::kHttp);
        if (!http)
            throw platform::ServiceError(QStringLiteral("unavailable"), QStringLiteral("No network client"));
        // Not read on past the limit: a photo address may name any file.
        platform::HttpRequestOptions options;
        options.maxBodyBytes = maxBytes;
        platform::HttpResponse response;
        try {
            response = co_await http->get(url, options);
        } catch (const platform::ServiceError& e) {
            // Only the message is replaced, so that both size checks read alike to the caller;
            // other failures pass on unchanged.
            if (e.code() == QLatin1String("download-size-exceeded"))
                throw platform::ServiceError(QStringLiteral("download-size-exceeded"), QStringLiteral("The file is too large"));
            throw;
        }
        if (!response.isSuccess())
            throw platform::ServiceError(
                QStringLiteral("http-error"), QStringLiteral("The server answered %1").arg(response.statusCode));
        // The limit itself is allowed: with a maximum of 1000, a body of 1000 bytes passes and one
        // of 1001 fails.
        if (response.body.size() > maxBytes)
            throw platform::ServiceError(QStringLiteral("download-size-exceeded"), QStringLiteral("The file is too large"));
        bytes = response.body;
    }
    if (bytes.isEmpty())
        throw platform::ServiceError(QStringLiteral("not-found"), QStringLiteral("The file is empty"));
    co_return bytes;
}

} // namespace orvello
