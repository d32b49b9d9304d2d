/*
 * Drives QtHttpClient's get, post and download over real loopback connections. TestServer offers a
 * few routes, among them ones that cut the body short, redirect forever or stay silent; the post
 * test uses the shared LocalHttpServer instead. For get and post an HTTP status such as 404 or 422
 * is a normal response, while a broken exchange or an unusable address comes out as an error code;
 * download also turns a 404 into an error. Each test has its own server and client.
 */
#include "platform/core/service_error.h"
#include "platform/http/local/qt_http_client.h"
#include "tests/support/local_http_server.h"
#include "tests/support/test_support.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using platform::HttpRequestOptions;
using platform::QtHttpClient;
using testing_support::await;
using testing_support::errorCodeOf;
using namespace std::chrono_literals;

// A minimal HTTP/1.1 server on 127.0.0.1 with a few fixed routes.
class TestServer : public QObject {
public:
    TestServer()
    {
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can cover several waiting connections, so the loop takes
            // them until nextPendingConnection gives null.
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // No port is named, so the system picks a free one and url() reads it back; servers
        // running at the same time do not collide.
        server_.listen(QHostAddress::LocalHost);
    }

    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
    }

    QByteArray lastRequestHead;
    static QByteArray bigBody() { return QByteArray(200 * 1024, 'x'); }

private:
    void serve(QTcpSocket* socket)
    {
        // A request head can arrive in pieces, so bytes gather per socket until the blank line
        // that ends it. Up to then nothing is answered, and the next readyRead comes back here.
        QByteArray& buffer = buffers_[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n"))
            return;
        lastRequestHead = buffer.left(buffer.indexOf("\r\n\r\n"));
        // The second word of "GET /hello HTTP/1.1" is the path, "/hello". Where there is no second
        // word, value(1) gives an empty array, which matches no route and goes unanswered.
        const QByteArray path = lastRequestHead.split(' ').value(1);
        // reply() leaves the connection open, so the next request on the same socket must start
        // with an empty buffer.
        buffer.clear();
        if (path == "/hello") {
            reply(socket, "200 OK", "hello", "X-Answer: 42\r\n");
        } else if (path == "/big") {
            reply(socket, "200 OK", bigBody());
        } else if (path == "/bad") {
            reply(socket, "400 Bad Request", "{\"error\": \"bad registration\"}");
        } else if (path == "/missing") {
            reply(socket, "404 Not Found", "no such thing");
        } else if (path == "/moved") {
            reply(socket, "302 Found", "", "Location: /hello\r\n");
        } else if (path == "/loop") {
            reply(socket, "302 Found", "", "Location: /loop\r\n");
        } else if (path == "/cut") {
            // Promises more than it sends, then hangs up.
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\npartial");
            // By the time the connection ends the server has sent a 200 and 7 of the 1000 bytes
            // promised, so the failure shows only in the body's length, not in the status.
            socket->flush();
            socket->disconnectFromHost();
        } else if (path == "/silent") {
            // Never answers.
        }
    }

    // Each line in extraHeaders must end with its own CRLF, because the blank line that closes the
    // head is added straight after it.
    static void reply(QTcpSocket* socket, const QByteArray& status, const QByteArray& body,
                      const QByteArray& extraHeaders = {})
    {
        socket->write("HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n"
                      + extraHeaders + "\r\n" + body);
    }

    QTcpServer server_;
    QHash<QTcpSocket*, QByteArray> buffers_;
};

TEST(HttpClientGet, SendsHeadersAndReturnsStatusHeadersAndBody)
{
    TestServer server;
    QtHttpClient client;
    HttpRequestOptions options;
    options.headers = {{"Accept", "application/json"}, {"X-Client", "orvello"}};
    const auto response = await(client.get(server.url("/hello"), options));
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.body, "hello");
    EXPECT_EQ(response.header("x-answer"), "42");
    EXPECT_TRUE(server.lastRequestHead.contains("X-Client: orvello"));
    EXPECT_TRUE(server.lastRequestHead.contains("Accept: application/json"));
}

TEST(HttpClientGet, StatusErrorsAreResponsesAndRedirectsAreFollowed)
{
    TestServer server;
    QtHttpClient client;
    const auto missing = await(client.get(server.url("/missing")));
    EXPECT_EQ(missing.statusCode, 404);
    EXPECT_FALSE(missing.isSuccess());
    EXPECT_EQ(missing.body, "no such thing");
    const auto refused = await(client.get(server.url("/bad")));
    EXPECT_EQ(refused.statusCode, 400);
    EXPECT_EQ(refused.body, "{\"error\": \"bad registration\"}");

    const auto moved = await(client.get(server.url("/moved")));
    EXPECT_EQ(moved.statusCode, 200);
    EXPECT_EQ(moved.body, "hello");
    EXPECT_EQ(moved.finalUrl.path(), "/hello");
}

TEST(HttpClientGet, FailuresCarryTheirCode)
{
    TestServer server;
    QtHttpClient client;
    QTcpServer closed;
    // Listening and closing again yields a port that was free a moment ago and has no listener
    // now, so the connection is refused rather than left to time out.
    closed.listen(QHostAddress::LocalHost);
    const QUrl refused(QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort()));
    closed.close();

    HttpRequestOptions quick;
    quick.timeout = 300ms;
    HttpRequestOptions fewRedirects;
    // The /loop route points at itself, so any finite limit is passed; a small one keeps the case
    // short.
    fewRedirects.maxRedirects = 5;
    const struct {
        const char* name;
        QUrl url;
        HttpRequestOptions options;
        const char* code;
    } cases[] = {
        {"silent server", server.url("/silent"), quick, "deadline-exceeded"},
        {"refused connection", refused, {}, "unavailable"},
        {"body cut short", server.url("/cut"), {}, "unavailable"},
        {"redirect loop", server.url("/loop"), fewRedirects, "protocol-error"},
        {"file address", QUrl(QStringLiteral("file:///etc/passwd")), {}, "invalid-argument"},
        {"relative address", QUrl(QStringLiteral("/hello")), {}, "invalid-argument"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(errorCodeOf([&] { await(client.get(c.url, c.options)); }), c.code) << c.name;
    }
}

// A caller that lets the client go as soon as it has its answer (the last
// owner of a client made for one fetch) leaves nothing of the exchange behind
// to touch the client's freed replies.
TEST(HttpClientGet, TheClientMayGoAsSoonAsItsAnswerArrives)
{
    TestServer server;
    auto client = std::make_unique<QtHttpClient>();
    // The URL is taken by value so that it stays valid while the coroutine is suspended. The
    // client is destroyed halfway through, right after the coroutine resumes with the answer, and
    // the status can still be read because response is a value of its own.
    const auto fetchOnce = [&client](QUrl url) -> QCoro::Task<int> {
        const auto response = co_await client->get(url);
        client.reset();
        co_return response.statusCode;
    };
    EXPECT_EQ(await(fetchOnce(server.url("/hello"))), 200);
    EXPECT_EQ(client, nullptr);
}

// A bound on the body ends the exchange once it is passed; at the bound the
// body is read whole.
TEST(HttpClientGet, ABodyPastItsBoundIsNotReadOn)
{
    TestServer server;
    QtHttpClient client;
    const qint64 size = TestServer::bigBody().size();
    // The body is 200 * 1024 = 204800 bytes, so the first bound, 204799, is passed by a single
    // byte, and the second, 51200, after a quarter of the body.
    const struct {
        qint64 bound;
        const char* code;
    } cases[] = {{size - 1, "download-size-exceeded"}, {size / 4, "download-size-exceeded"}, {size, ""}, {0, ""}};
    for (const auto& c : cases) {
        HttpRequestOptions options;
        options.maxBodyBytes = c.bound;
        // The size check inside the lambda runs only when get returns; a call that throws skips it
        // and is judged by its code.
        EXPECT_EQ(errorCodeOf([&] { EXPECT_EQ(await(client.get(server.url("/big"), options)).body.size(), size); }), c.code)
            << c.bound;
    }
}

TEST(HttpClientPost, SendsTheBodyWithItsHeadersAndAnyStatusIsAResponse)
{
    testing_support::LocalHttpServer server;
    // Echoes the body, or answers 422 to an empty one, so one handler serves both halves of the
    // test.
    server.setHandler([](const testing_support::LocalHttpServer::Request& r) {
        return testing_support::LocalHttpServer::Reply::json("got " + r.body, r.body.isEmpty() ? 422 : 200);
    });
    QtHttpClient client;
    HttpRequestOptions options;
    options.headers = {{"content-type", "application/json"}};
    const QUrl url(server.address() + QStringLiteral("/v1/messages"));
    const QByteArray big(300 * 1024, 'q');

    const auto answered = await(client.post(url, big, options));
    EXPECT_EQ(answered.statusCode, 200);
    EXPECT_EQ(answered.body, "got " + big);
    const auto refused = await(client.post(url, QByteArray(), options));
    EXPECT_EQ(refused.statusCode, 422);

    ASSERT_EQ(server.requestCount(), 2);
    EXPECT_EQ(server.requests()[0].method, "POST");
    EXPECT_EQ(server.requests()[0].header("content-type"), "application/json");
    EXPECT_EQ(errorCodeOf(client.post(QUrl(QStringLiteral("file:///etc/passwd")), "x")), QStringLiteral("invalid-argument"));
}

TEST(HttpClientDownload, WritesTheBodyAndReportsProgress)
{
    TestServer server;
    QtHttpClient client;
    QTemporaryDir dir;
    const QString path = dir.filePath("big.bin");
    // Starts below zero so that a first report of 0 bytes passes the check that progress does not
    // go backwards.
    qint64 lastReceived = -1, lastTotal = 0;
    int calls = 0;
    const auto response = await(client.download(server.url("/big"), path, [&](qint64 received, qint64 total) {
        EXPECT_GE(received, lastReceived);
        lastReceived = received;
        lastTotal = total;
        ++calls;
    }));
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_GE(calls, 1);
    EXPECT_EQ(lastReceived, TestServer::bigBody().size());
    EXPECT_EQ(lastTotal, TestServer::bigBody().size());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), TestServer::bigBody());
}

TEST(HttpClientDownload, AFailedDownloadLeavesTheExistingFileAlone)
{
    TestServer server;
    QtHttpClient client;
    QTemporaryDir dir;
    const QString path = dir.filePath("kept.txt");
    {
        // The inner scope closes the file, so "previous" is written out before a download tries
        // the same path.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("previous");
    }
    HttpRequestOptions quick;
    quick.timeout = 300ms;
    HttpRequestOptions fewRedirects;
    fewRedirects.maxRedirects = 5;
    // Unlike get, download treats the 404 as an error, so the text of the error page does not
    // replace the file.
    EXPECT_EQ(errorCodeOf([&] { await(client.download(server.url("/missing"), path)); }), "http-error");
    EXPECT_EQ(errorCodeOf([&] { await(client.download(server.url("/cut"), path)); }), "unavailable");
    EXPECT_EQ(errorCodeOf([&] { await(client.download(server.url("/silent"), path, {}, quick)); }), "deadline-exceeded");
    EXPECT_EQ(errorCodeOf([&] { await(client.download(server.url("/hello"), dir.filePath("no/such/folder/x"))); }),
              "invalid-argument");

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "previous");
    // The kept file must be the only one left in the folder, so a partial download lying next to
    // it would fail the test too.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"kept.txt"});
}

} // namespace
