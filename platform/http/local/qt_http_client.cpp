#include "platform/http/local/qt_http_client.h"

#include "platform/core/atomic_file.h"
#include "platform/core/service_error.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <qcoro/qcorosignal.h>

namespace platform {

namespace {

struct ReplyDeleter {
    // The manager deletes its replies when the client goes, which a caller
    // may let happen before the exchange's frame is gone.
    QPointer<QNetworkReply> alive;

    void operator()(QNetworkReply* reply) const
    {
        if (!alive)
            return;
        // Nothing of the finished exchange may call back into a frame that
        // is gone.
        reply->disconnect();
        reply->deleteLater();
    }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, ReplyDeleter>;

ReplyPtr owned(QNetworkReply* reply) { return ReplyPtr(reply, ReplyDeleter {reply}); }

void checkAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw ServiceError(QStringLiteral("invalid-argument"),
                           QStringLiteral("not an http or https address: %1").arg(url.toDisplayString()));
}

QNetworkRequest makeRequest(const QUrl& url, const HttpRequestOptions& options)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    if (options.maxRedirects >= 0)
        request.setMaximumRedirectsAllowed(options.maxRedirects);
    for (const auto& [name, value] : options.headers)
        request.setRawHeader(name, value);
    return request;
}

// The whole exchange is bounded, not only the silences between packets.
void armTimeout(QTimer& timer, QNetworkReply* reply, std::chrono::milliseconds timeout, bool& timedOut)
{
    if (timeout.count() <= 0)
        return;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, reply, [reply, &timedOut] {
        timedOut = true;
        reply->abort();
    });
    timer.start(timeout);
}

QCoro::Task<void> finished(QNetworkReply* reply)
{
    if (!reply->isFinished())
        co_await qCoro(reply, &QNetworkReply::finished);
}

// A status from the server makes a response, unless the connection failed
// under it (a body cut short must not pass as complete).
void throwOnTransportFailure(const QNetworkReply& reply, bool timedOut)
{
    const QUrl url = reply.request().url();
    if (timedOut)
        throw ServiceError(QStringLiteral("deadline-exceeded"),
                           QStringLiteral("no complete answer in time from %1").arg(url.toDisplayString()));
    const auto error = reply.error();
    if (error == QNetworkReply::NoError)
        return;
    // Qt files a 400 answer (and 418) among its protocol errors, though the
    // server did answer.
    const bool statusError = (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
        || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError)
        || error == QNetworkReply::ProtocolInvalidOperationError;
    if (statusError && reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return;
    // The server was reached but the exchange broke down: callers tell that
    // apart from a network that is not there.
    const bool protocolError = error == QNetworkReply::TooManyRedirectsError
        || error == QNetworkReply::InsecureRedirectError || error == QNetworkReply::SslHandshakeFailedError
        || (error >= QNetworkReply::ProtocolUnknownError && error <= QNetworkReply::ProtocolFailure);
    const QString code = error == QNetworkReply::TimeoutError ? QStringLiteral("deadline-exceeded")
        : protocolError                                        ? QStringLiteral("protocol-error")
                                                               : QStringLiteral("unavailable");
    throw ServiceError(code, QStringLiteral("%1: %2").arg(url.toDisplayString(), reply.errorString()));
}

HttpResponse responseHead(const QNetworkReply& reply)
{
    HttpResponse response;
    response.statusCode = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.finalUrl = reply.url();
    for (const auto& pair : reply.rawHeaderPairs())
        response.headers.append(pair);
    return response;
}

// The status, headers and whole body of a started exchange, given up as
// soon as the body is known to pass `maxBodyBytes` (what the server says it
// sends, or what came so far), so that a large answer is never held whole.
QCoro::Task<HttpResponse> wholeAnswer(ReplyPtr reply, std::chrono::milliseconds timeout, qint64 maxBodyBytes)
{
    bool timedOut = false;
    QTimer timer;
    armTimeout(timer, reply.get(), timeout, timedOut);
    bool tooLarge = false;
    if (maxBodyBytes > 0) {
        QNetworkReply* r = reply.get();
        QObject::connect(r, &QNetworkReply::downloadProgress, r, [r, maxBodyBytes, &tooLarge](qint64 received, qint64 total) {
            if (!tooLarge && (received > maxBodyBytes || total > maxBodyBytes)) {
                tooLarge = true;
                r->abort();
            }
        });
    }
    co_await finished(reply.get());
    if (tooLarge)
        throw ServiceError(QStringLiteral("download-size-exceeded"),
            QStringLiteral("The answer from %1 is larger than %2 bytes").arg(reply->request().url().toDisplayString()).arg(maxBodyBytes));
    throwOnTransportFailure(*reply, timedOut);
    HttpResponse response = responseHead(*reply);
    response.body = reply->readAll();
    co_return response;
}

} // namespace

QtHttpClient::QtHttpClient()
    : manager_(std::make_unique<QNetworkAccessManager>())
{
}

QtHttpClient::~QtHttpClient() = default;

QCoro::Task<HttpResponse> QtHttpClient::get(QUrl url, HttpRequestOptions options)
{
    checkAddress(url);
    // Awaited here rather than handed back, so that a refused address fails
    // the awaited task as every other failure does.
    ReplyPtr reply = owned(manager_->get(makeRequest(url, options)));
    QCoro::Task<HttpResponse> exchange = wholeAnswer(std::move(reply), options.timeout, options.maxBodyBytes);
    co_return co_await std::move(exchange);
}

QCoro::Task<HttpResponse> QtHttpClient::post(QUrl url, QByteArray body, HttpRequestOptions options)
{
    checkAddress(url);
    ReplyPtr reply = owned(manager_->post(makeRequest(url, options), body));
    QCoro::Task<HttpResponse> exchange = wholeAnswer(std::move(reply), options.timeout, options.maxBodyBytes);
    co_return co_await std::move(exchange);
}

QCoro::Task<HttpResponse> QtHttpClient::download(QUrl url, QString filePath, Progress progress,
                                                 HttpRequestOptions options)
{
    checkAddress(url);
    // Written beside the target and renamed over it only when complete.
    AtomicFile file(filePath, {.makeFolder = false});
    if (!file.open())
        throw ServiceError(QStringLiteral("invalid-argument"),
                           QStringLiteral("cannot write %1: %2").arg(filePath, file.errorString()));

    ReplyPtr reply = owned(manager_->get(makeRequest(url, options)));
    QNetworkReply* r = reply.get();
    bool timedOut = false;
    bool writeFailed = false;
    QTimer timer;
    armTimeout(timer, r, options.timeout, timedOut);
    const auto drain = [r, &file, &writeFailed] {
        if (!r->isOpen())
            return;
        const QByteArray chunk = r->readAll();
        if (writeFailed || chunk.isEmpty())
            return;
        if (!file.write(chunk)) {
            writeFailed = true;
            r->abort();
        }
    };
    QObject::connect(r, &QNetworkReply::readyRead, r, drain);
    if (progress)
        QObject::connect(r, &QNetworkReply::downloadProgress, r, [progress](qint64 received, qint64 total) {
            progress(received, total);
        });

    co_await finished(r);
    drain();
    // An uncommitted file is dropped with `file`, leaving the target as it was.
    if (writeFailed) {
        throw ServiceError(QStringLiteral("invalid-argument"),
                           QStringLiteral("cannot write %1: %2").arg(filePath, file.errorString()));
    }
    throwOnTransportFailure(*r, timedOut);
    HttpResponse response = responseHead(*r);
    if (!response.isSuccess()) {
        throw ServiceError(QStringLiteral("http-error"),
                           QStringLiteral("%1 answered %2").arg(url.toDisplayString()).arg(response.statusCode));
    }
    if (!file.commit())
        throw ServiceError(QStringLiteral("invalid-argument"),
                           QStringLiteral("cannot write %1: %2").arg(filePath, file.errorString()));
    co_return response;
}

} // namespace platform
