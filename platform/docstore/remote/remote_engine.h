#pragma once

#include "platform/docstore/server_sync.h"
#include "platform/docstore/storage_engine.h"

#include <QObject>
#include <QString>

#include <memory>

namespace wire {
class ServerConnection;
}

namespace docstore {

// The document store of an orvello-server, reached over its connection
// (platform/wire/protocol.h), with an embedded store on this computer as its
// cache: one cache file per server and account, under the data folder.
//
// Writes are applied to the cache at once (their snapshots say
// hasPendingWrites) and kept in a queue in a file beside it, sent in order, each
// commit with an id of its own so that a resend after a lost answer or a
// crash is applied once. A commit made while connected finishes when the
// server answers it (a refusal is the caller's error, and the cache drops the
// write); one made while there is no connection finishes once it is queued,
// and goes out after the reconnect. Server timestamps take the server's time
// once it has acknowledged them.
//
// Reads follow the source: Default asks the server when connected and the
// cache otherwise (isFromCache), Server fails "unavailable" without a
// connection, Cache never leaves the computer. Counts and transactions need
// the server ("unavailable" otherwise). Listeners are served from the cache,
// which the server keeps current through the "listen" pushes of each watch;
// a watch resumes from the last commit sequence it saw after a reconnect.
// While connected, a listener's read waits for its watch's first push (at
// most a few seconds), so that it starts from the server's documents; a
// target the server refuses fails the listener with the server's code.
//
// Signed out there is no cache: reads and writes fail as the server answers
// an unauthenticated connection.
class RemoteEngine final : public QObject, public StorageEngine, public ServerSyncSource {
    Q_OBJECT
public:
    struct Options {
        std::shared_ptr<wire::ServerConnection> connection;
        // The folder the cache files live in (one per server and account).
        QString cacheDirectory;
        // Queued commits sent before the first of them is answered.
        int maxCommitsInFlight = 32;
    };

    explicit RemoteEngine(Options options);
    ~RemoteEngine() override;

    // The account whose cache and queue are in use; empty when signed out.
    // The host calls it on every sign-in change, before the app's listeners
    // hear of it. Another account's queue stays in its own file until that
    // account signs in again.
    void setAccount(const QString& uid);
    QString account() const;

    // Sends nothing more, for a program that is closing: the queue stays in
    // its file for the next start, and commits waiting for the server's
    // answer finish as queued.
    void stop();

    QCoro::Task<std::optional<StoredDocument>> getDocument(QString path) override;
    QCoro::Task<std::vector<StoredDocument>> runQuery(QueryDefinition query) override;
    QCoro::Task<qint64> count(QueryDefinition query) override;
    QCoro::Task<Timestamp> commit(std::vector<WriteOperation> writes, std::vector<ReadVersion> expected) override;
    void setChangeObserver(ChangeObserver observer) override;

    QCoro::Task<DocumentRead> readDocument(QString path, ReadOptions options) override;
    QCoro::Task<QueryRead> readQuery(QueryDefinition query, ReadOptions options) override;
    QCoro::Task<Timestamp> commitTransaction(std::vector<WriteOperation> writes, std::vector<ReadVersion> expected) override;
    std::shared_ptr<Watch> watch(const ListenTarget& target) override;

    // Whether the server can be reached and pendingCommits(), as they
    // change.
    ServerSync* serverSync() override;

    // Commits queued and not yet acknowledged by the server.
    int pendingCommits() const;
    // The cache file of the current account (empty when signed out).
    QString cacheFilePath() const;

signals:
    // The queue emptied: every write made so far is on the server.
    void pendingWritesSent();

private:
    class Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace docstore
