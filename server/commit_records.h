#pragma once

#include "platform/docstore/storage_engine.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace orvello::server {

// The records of applied commits, by which a commit sent again (a client's
// offline queue after a lost answer) is answered as the first time instead
// of applied twice. Each is kept for `horizon`, as long as a client may
// resend, and then goes; a deleted account's go with it.
//
// They live in one collection, each saying whose it is and when it was
// made, so that the old ones are found by one query. Servers before this
// kept them at _server/commits/{uid}/{commitId}: those are still
// recognised, and moved into the collection (or dropped, when old) by the
// sweep account by account.
//
// A commit keeps a copy of its own while it waits, whatever becomes of the
// server; copies share the engine and what the sweep has found.
class CommitRecords {
public:
    CommitRecords(std::shared_ptr<docstore::StorageEngine> engine, std::function<QDateTime()> clock, std::chrono::milliseconds horizon);

    static QString path(const QString& uid, const QString& commitId);

    // What the first sending of uid's commit was answered.
    struct Applied {
        docstore::Timestamp time;
        qint64 sequence = 0;
    };
    QCoro::Task<std::optional<Applied>> find(QString uid, QString commitId) const;
    // The record to commit with the commit's own writes.
    docstore::WriteOperation record(const QString& uid, const QString& commitId) const;

    // Removes up to `limit` records older than the horizon; answers how many.
    QCoro::Task<int> pruneExpired(int limit) const;
    // Moves up to `limit` of uid's records of the old form into the
    // collection, dropping those past the horizon; answers how many it saw.
    QCoro::Task<int> moveOldRecords(QString uid, int limit) const;
    // Removes every record of `uid`, and its count of document bytes
    // (DocumentQuota), a batch at a time so other requests go on meanwhile.
    QCoro::Task<> forgetAccount(QString uid) const;

    std::chrono::milliseconds horizon() const { return horizon_; }
    // Said by the sweep once it has moved every account's old records: a
    // resend is then looked for in the collection alone.
    void noOldFormLeft() const;

private:
    qint64 cutoff() const;

    std::shared_ptr<docstore::StorageEngine> engine_;
    std::function<QDateTime()> clock_;
    std::chrono::milliseconds horizon_;
    // Shared by the copies.
    std::shared_ptr<bool> oldFormLeft_ = std::make_shared<bool>(true);
};

// Runs the clean-up of CommitRecords on a timer, a bounded batch a pass:
// a long backlog (after an upgrade, or a long stop) is worked off in many
// short passes with other requests between them.
class CommitRecordSweep {
public:
    // `accounts` lists the accounts whose records of the old form are moved.
    CommitRecordSweep(CommitRecords records, std::function<QStringList()> accounts);
    ~CommitRecordSweep();

    void start(std::chrono::milliseconds every);
    void stop();

    // One pass now; answers how many records it removed or moved.
    QCoro::Task<int> pass();

    const CommitRecords& records() const { return records_; }

    static constexpr int kBatch = 200;

private:
    void scheduled();

    CommitRecords records_;
    std::function<QStringList()> accounts_;
    QTimer timer_;
    std::chrono::milliseconds every_ {0};
    bool running_ = false;
    // Accounts still to look at for records of the old form, listed once.
    bool listed_ = false;
    std::deque<QString> oldForm_;
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

} // namespace orvello::server
