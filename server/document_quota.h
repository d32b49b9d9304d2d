#pragma once

#include "platform/docstore/storage_engine.h"

#include <QString>

#include <map>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace orvello::server {

// The share of the store's bytes each account's commits may take. Every
// commit counts for the account that sends it what it makes the documents
// it writes grow by, and takes off what it makes them shrink by (a delete:
// the whole document): the writer pays for growth, whoever made the
// document. The count is a server record of the account's own, written by
// the same commit on the version it was read at, so that two commits of one
// account racing cannot both take the last bytes, and a crash never leaves
// the count apart from the documents.
class DocumentQuota {
public:
    explicit DocumentQuota(qint64 bytesPerAccount);

    // Where the count of `uid` is kept, out of every client's reach.
    static QString recordPath(const QString& uid);

    // What a document takes: its path, keys and values, about as the
    // engines store them.
    static qint64 documentBytes(const QString& path, const docstore::Map& data);

    struct Count {
        docstore::WriteOperation write;
        docstore::ReadVersion expected;
    };
    // For the documents a commit writes, as stored (`before`) and as it
    // leaves them (`after`): the write of the account's new count and the
    // version of the count it expects; none when the commit changes no
    // size, or only shrinks what was never counted. Throws docstore::StoreError
    // "resource-exhausted" when the commit grows the account's documents
    // past its share; a commit that shrinks them is never refused.
    QCoro::Task<std::optional<Count>> admit(std::shared_ptr<docstore::StorageEngine> engine, QString uid,
        const std::map<QString, std::optional<docstore::Map>>& before,
        const std::map<QString, std::optional<docstore::Map>>& after) const;

private:
    qint64 bytesPerAccount_;
};

} // namespace orvello::server
