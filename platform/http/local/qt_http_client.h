#pragma once

#include "platform/http/http_client.h"

#include <memory>

class QNetworkAccessManager;

namespace platform {

// The HTTP client on Qt Network. Lives on the thread that created it.
class QtHttpClient final : public HttpClient {
public:
    QtHttpClient();
    ~QtHttpClient() override;

    QCoro::Task<HttpResponse> get(QUrl url, HttpRequestOptions options = {}) override;
    QCoro::Task<HttpResponse> post(QUrl url, QByteArray body, HttpRequestOptions options = {}) override;
    QCoro::Task<HttpResponse> download(QUrl url, QString filePath, Progress progress = {},
                                       HttpRequestOptions options = {}) override;

private:
    std::unique_ptr<QNetworkAccessManager> manager_;
};

} // namespace platform
