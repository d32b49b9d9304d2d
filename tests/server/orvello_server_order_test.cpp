#include "tests/server/server_fixture.h"

#include <qcoro/qcorotimer.h>

#include <chrono>

using docstore::Map;
using docstore::Value;
namespace ops = wire::ops;

namespace {

// The server's SQLite store behind reads that take a little while, longer
// or shorter from one read to the next, as a database over a connection
// (PostgreSQL) answers.
class WaitingEngine final : public docstore::StorageEngine {
public:
    explicit WaitingEngine(std::shared_ptr<docstore::SqliteEngine> inner)
        : inner_(std::move(inner))
    {
    }

    QCoro::Task<std::optional<docstore::StoredDocument>> getDocument(QString path) override
    {
        const auto wait = std::chrono::milliseconds(3 - reads_++ % 4);
        co_await QCoro::sleepFor(wait);
        co_return inner_->getDocumentNow(path);
    }
    QCoro::Task<std::vector<docstore::StoredDocument>> runQuery(docstore::QueryDefinition query) override
    {
        return inner_->runQuery(std::move(query));
    }
    QCoro::Task<qint64> count(docstore::QueryDefinition query) override { return inner_->count(std::move(query)); }
    QCoro::Task<docstore::Timestamp> commit(std::vector<docstore::WriteOperation> writes,
        std::vector<docstore::ReadVersion> expected) override
    {
        return inner_->commit(std::move(writes), std::move(expected));
    }
    void setChangeObserver(ChangeObserver observer) override { inner_->setChangeObserver(std::move(observer)); }

private:
    std::shared_ptr<docstore::SqliteEngine> inner_;
    int reads_ = 0;
};

} // namespace

// A client sends its queue without waiting for each answer: the server
// applies one connection's commits in the order they came, however long
// each one's reads take, so the last write of a document is the one that
// stays.
TEST(OrvelloServer, OneConnectionsCommitsAreAppliedInTheOrderTheyCame)
{
    QTemporaryDir dir;
    auto sqlite = std::make_shared<docstore::SqliteEngine>(dir.filePath(QStringLiteral("store.db")));
    orvello::server::OrvelloServer::Config config;
    config.options.dataDirectory = dir.path();
    config.minimalPasswordHashing = true;
    config.options.listenAddress = QHostAddress(QHostAddress::LocalHost);
    config.options.listenPort = 0;
    config.engine = std::make_shared<WaitingEngine>(sqlite);
    config.policy = openAccess();
    orvello::server::OrvelloServer server(config);
    server.start();

    TestClient client(server.url());
    ASSERT_TRUE(client.opened());
    const auto signedUp = client.call(ops::kAuthSignUp,
        QCborMap {{QLatin1String("email"), QStringLiteral("ada@example.com")},
            {QLatin1String("password"), QStringLiteral("Correct-horse-1")}});
    ASSERT_FALSE(signedUp.isError());

    constexpr int kCommits = 24;
    std::vector<qint64> ids;
    for (int i = 0; i < kCommits; ++i)
        ids.push_back(client.send(ops::kCommit,
            commitArgs(QStringLiteral("c-%1").arg(i),
                QCborArray {setWrite(QStringLiteral("counters/c"), Map {{QStringLiteral("n"), Value(i)}})})));
    qint64 previous = 0;
    for (int i = 0; i < kCommits; ++i) {
        const wire::Response answer = client.waitResponse(ids[size_t(i)]);
        ASSERT_FALSE(answer.isError()) << i << " " << errorCode(answer).toStdString();
        const qint64 sequence = answer.result.toMap().value(QLatin1String("sequence")).toInteger();
        EXPECT_GT(sequence, previous) << "commit " << i << " was applied before the one sent ahead of it";
        previous = sequence;
    }
    EXPECT_EQ(sqlite->getDocumentNow(QStringLiteral("counters/c"))->data.at(QStringLiteral("n")).toInteger(), kCommits - 1);
}
