#pragma once

#include "server/storage_rules.h"

#include "platform/storage/local/local_object_storage.h"

#include <QCborMap>
#include <QCborValue>
#include <QString>

#include <qcoro/qcorotask.h>

#include <map>
#include <memory>

namespace docstore {
class StorageEngine;
}

namespace orvello::server {

// The server's object storage: the "storage.*" operations of protocol.h.
// Objects live in DIR/storage through the same store the app uses on its
// own (LocalObjectStorage), so a crash mid-upload leaves the old object or
// the new one whole. An upload arrives in chunks into a file of its own
// under DIR/storage-uploads and replaces the object only when its last
// chunk and its digest are in; a download is read a chunk at a time from
// the disk. StorageRules decide every request by its path, group
// membership read from the served engine.
class StorageService {
public:
    struct Limits {
        // Unfinished uploads one account may hold at once, and all accounts.
        int uploadsPerAccount = 8;
        int uploads = 256;
        // The bytes of the objects one account may have stored, counted by
        // who uploaded them (ServerLimits::objectBytesPerAccount).
        qint64 objectBytesPerAccount = qint64(1) << 30;
    };

    StorageService(QString dataDirectory, std::shared_ptr<docstore::StorageEngine> engine, Limits limits);
    StorageService(QString dataDirectory, std::shared_ptr<docstore::StorageEngine> engine);
    ~StorageService();

    static bool handles(const QString& op);

    // Answers one request of a signed-in account. `connection` stands for
    // the client's connection: an upload belongs to the connection that
    // began it, and goes once that connection is gone.
    QCoro::Task<QCborValue> handle(QString uid, std::shared_ptr<const void> connection, QString op, QCborMap args);

    // The objects, for the server's own functions (an account's clean-up).
    std::shared_ptr<platform::LocalObjectStorage> objects() const { return objects_; }

    int openUploads() const { return int(uploads_.size()); }

private:
    struct Upload;

    QCoro::Task<QCborValue> beginUpload(QString uid, std::shared_ptr<const void> connection, QCborMap args);
    QCborValue uploadChunk(const QString& uid, const std::shared_ptr<const void>& connection, const QCborMap& args);
    QCoro::Task<QCborValue> finishUpload(QString uid, std::shared_ptr<const void> connection, QCborMap args);
    // Throws "permission-denied" for a receipt of a private expense kept
    // from `uid` (see PrivateLedger).
    QCoro::Task<> refuseWithheldReceipt(QString uid, QStringList segments);
    std::shared_ptr<Upload> ownUpload(const QString& uid, const std::shared_ptr<const void>& connection, const QCborMap& args) const;
    // Throws "resource-exhausted" when the account's stored objects, but
    // the one at `path`, and the uploads it has under way, `adding` more
    // with them, would be over its share.
    QCoro::Task<> refuseOverQuota(QString uid, QString path, qint64 adding);
    void forget(const QString& id);
    // Drops the uploads whose connection is gone.
    void sweep();

    QString uploadsDirectory_;
    std::shared_ptr<docstore::StorageEngine> engine_;
    std::shared_ptr<platform::LocalObjectStorage> objects_;
    StorageRules rules_;
    Limits limits_;
    std::map<QString, std::shared_ptr<Upload>> uploads_;
    // The bytes each account's uploads under way will take, from their
    // start until they are stored or given up (a finishing upload has left
    // uploads_ but still counts).
    std::shared_ptr<std::map<QString, qint64>> reserved_ = std::make_shared<std::map<QString, qint64>>();
    // Expires with the service: a request that waited (on the engine, on
    // the disk) looks before it touches the service again.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

} // namespace orvello::server
