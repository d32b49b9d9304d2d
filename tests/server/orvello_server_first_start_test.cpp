/*
 * Starts a real server on an empty temporary folder and follows the encryption key it puts in its
 * own store. The key is read through the engine for the test and asked for through a signed-in
 * client, which must be refused. The same folder is then started a second time to see that the key
 * stays, and another folder to see that it gets a different one. A message handler collects the
 * log throughout, for the search at the end.
 */
#include "tests/server/server_fixture.h"

#include <QMutex>
#include <QTest>

namespace {

namespace ops = wire::ops;
using orvello::server::OrvelloServer;

// Every message logged while it lives.
class StartLog {
public:
    // The handler is a plain function and reaches the object through instance_, so the pointer is
    // set first and only one StartLog can live at a time.
    StartLog()
    {
        instance_ = this;
        previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
            QMutexLocker lock(&instance_->mutex_);
            instance_->lines_ << message;
        });
    }
    ~StartLog()
    {
        qInstallMessageHandler(previous_);
        instance_ = nullptr;
    }
    QString text()
    {
        QMutexLocker lock(&mutex_);
        return lines_.join(u'\n');
    }

private:
    static inline StartLog* instance_ = nullptr;
    QtMessageHandler previous_ = nullptr;
    QMutex mutex_;
    QStringList lines_;
};

// A server started, stopped and started again on one data folder.
struct FolderServer {
    // Declared before the server, so the server is destroyed while its folder still exists.
    QTemporaryDir dir;
    std::unique_ptr<OrvelloServer> server;

    void start()
    {
        // The running server has to be gone before the next one opens the same data folder;
        // assigning the new one directly would have both alive for a moment.
        server.reset();
        OrvelloServer::Config config;
        config.options.dataDirectory = dir.path();
        config.options.listenAddress = QHostAddress(QHostAddress::LocalHost);
        // Port 0 lets the system choose a free one, so clients take the address from url().
        config.options.listenPort = 0;
        config.minimalPasswordHashing = true;
        server = std::make_unique<OrvelloServer>(config);
        server->start();
    }

    // Empty when the document, the field or a text in it is missing, so it can be polled while the
    // server is still making the key.
    QString storedKey()
    {
        const auto doc = testing_support::await(server->engine().getDocument(QStringLiteral("_config/encryption")));
        if (!doc)
            return {};
        const auto it = doc->data.find(QStringLiteral("key"));
        return it != doc->data.end() && it->second.isString() ? it->second.toString() : QString();
    }
};

} // namespace

// The operators' key of the older encrypted values: nobody should have to
// make it by hand, and no client may read it.
TEST(OrvelloServerFirstStart, MakesTheOperatorsEncryptionKeyOnceKeepsItFromClientsAndNeverLogsIt)
{
    // Comes before the servers, so it is destroyed after them and hears their whole life.
    StartLog log;
    FolderServer s;
    s.start();
    ASSERT_TRUE(testing_support::waitUntil([&] { return !s.storedKey().isEmpty(); }));
    const QString key = s.storedKey();
    EXPECT_EQ(QByteArray::fromBase64(key.toLatin1(), QByteArray::AbortOnBase64DecodingErrors).size(), 32)
        << "an AES-256 key in Base64";

    // A signed-in client asks for it.
    TestClient client(s.server->url());
    ASSERT_FALSE(client.call(ops::kAuthSignUp, QCborMap {{QLatin1String("email"), QStringLiteral("ada@example.com")},
                                                   {QLatin1String("password"), QStringLiteral("Correct-horse-1")}})
                     .isError());
    const auto read = client.call(ops::kGet, QCborMap {{QLatin1String("path"), QStringLiteral("_config/encryption")}});
    EXPECT_EQ(errorCode(read), QStringLiteral("permission-denied"));
    EXPECT_FALSE(read.result.toDiagnosticNotation().contains(key));

    s.start();
    // Polling for a key would return at once here, as the old one is already stored. The wait runs
    // the event loop instead, giving the restarted server time in which a replacement would show.
    QTest::qWait(100);
    EXPECT_EQ(s.storedKey(), key) << "what was encrypted with it stays readable";

    FolderServer other;
    other.start();
    ASSERT_TRUE(testing_support::waitUntil([&] { return !other.storedKey().isEmpty(); }));
    EXPECT_NE(other.storedKey(), key) << "each store its own";
    EXPECT_FALSE(log.text().contains(key));
    EXPECT_FALSE(log.text().contains(QStringLiteral("create_key")));
}
