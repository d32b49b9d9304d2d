#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

namespace platform {

struct HttpRequestOptions {
    // Sent as given; a header named twice keeps the last value.
    QList<QPair<QByteArray, QByteArray>> headers;
    // The whole exchange, from sending to the last byte; zero means none.
    std::chrono::milliseconds timeout{30000};
    // get() and post(): a body larger than this is not read on; the call
    // throws "download-size-exceeded". Zero means no bound.
    qint64 maxBodyBytes = 0;
    // How many redirects are followed before the call throws
    // "protocol-error"; negative leaves the network library's own bound.
    int maxRedirects = -1;
};

struct HttpResponse {
    int statusCode = 0;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    QUrl finalUrl;

    bool isSuccess() const { return statusCode >= 200 && statusCode < 300; }
    // The first header of that name, compared without regard to case.
    QByteArray header(const QByteArray& name) const;
};

// An HTTP client for the outside web services (exchange rates, statistics,
// recipe pages, the update feed, the assistant). Only http and https
// addresses are taken.
//
// Failures throw platform::ServiceError with one of these codes:
//   "invalid-argument"  the address is not an absolute http(s) address, or
//                       the download target cannot be written
//   "deadline-exceeded" the time-out passed
//   "unavailable"       the server could not be reached or the connection broke
//   "protocol-error"    the exchange itself failed: too many redirects, a
//                       redirect to a less safe address, a failed TLS
//                       handshake, an answer that is no HTTP
//   "http-error"        (downloads only) the server answered with a non-2xx status
//   "download-size-exceeded" the body is larger than options.maxBodyBytes
class HttpClient {
public:
    virtual ~HttpClient() = default;

    // Any status is a response; only transport failures throw.
    virtual QCoro::Task<HttpResponse> get(QUrl url, HttpRequestOptions options = {}) = 0;

    // Sends `body` as it is; the content type is one of `options.headers`.
    // Answers as get() does: any status is a response.
    virtual QCoro::Task<HttpResponse> post(QUrl url, QByteArray body, HttpRequestOptions options = {}) = 0;

    // `received` and `total` in bytes; `total` is -1 while the server has not
    // said how large the body is.
    using Progress = std::function<void(qint64 received, qint64 total)>;

    // Streams the body into `filePath`. The file appears only when the whole
    // body arrived with a 2xx status; on any failure an existing file at that
    // path is left as it was. Returns the response without its body.
    virtual QCoro::Task<HttpResponse> download(QUrl url, QString filePath, Progress progress = {},
                                               HttpRequestOptions options = {}) = 0;
};

} // namespace platform
