#pragma once

#include "platform/storage/object_storage.h"

#include <memory>

namespace wire {
class ServerConnection;
}

namespace platform {

// The objects of an orvello-server, reached over its connection (the
// "storage.*" operations of platform/wire/protocol.h), which decides by path
// who may read and write them. Objects travel in chunks; a download goes to
// a cache in <dataDirectory>/storage-cache, whose files are named by a hash
// of the object's path (never by the path itself). Every download asks the
// server for the object's metadata first and takes the cached copy while
// its digest and time of upload are those of the server's object; without
// a server it takes the cached copy as it is, and fails "unavailable" when
// there is none.
//
// Download addresses are "orvello-object://storage/o?alt=media&path=…&
// generation=…": the same on every computer of the server, so an address
// kept in a shared document opens for each member through
// pathFromDownloadUrl(); the generation (the object's time of upload and
// digest) changes when the object is replaced.
class RemoteObjectStorage final : public ObjectStorage {
public:
    RemoteObjectStorage(std::shared_ptr<wire::ServerConnection> connection, QString dataDirectory);
    ~RemoteObjectStorage() override;

    QCoro::Task<ObjectMetadata> putData(const QString& path, const QByteArray& data, const QString& contentType = {}) override;
    QCoro::Task<ObjectMetadata> putFile(const QString& path, const QString& localFile, const QString& contentType = {}) override;
    QCoro::Task<QString> downloadUrl(const QString& path) override;
    std::optional<QString> pathFromDownloadUrl(const QString& url) const override;
    QCoro::Task<QByteArray> getData(const QString& path, qint64 maxSize = 10 * 1024 * 1024) override;
    QCoro::Task<> writeToFile(const QString& path, const QString& localFile) override;
    QCoro::Task<> remove(const QString& path) override;
    QCoro::Task<ListResult> list(const QString& folder) override;
    QCoro::Task<ObjectMetadata> metadata(const QString& path) override;

    QString cacheDirectory() const;
    // Object bytes that came over the connection, for downloads.
    qint64 bytesDownloaded() const;

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

} // namespace platform
