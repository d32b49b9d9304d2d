#pragma once

#include "platform/storage/object_storage.h"

#include <memory>
#include <mutex>

namespace platform {

// Objects under <data>/storage. Each object is a metadata file at its path
// under objects/ (with ".meta.json" added) naming a blob file in blobs/
// that holds the bytes. An upload writes and flushes a new blob, then
// replaces the metadata file in one rename, then drops the old blob: a
// crash at any point leaves either the old object or the new one whole, and
// at worst an unreferenced blob, never metadata without its bytes; such
// leftovers are cleared by the first write after a restart. File work runs
// off the UI thread.
class LocalObjectStorage final : public ObjectStorage {
public:
    explicit LocalObjectStorage(const QString& dataDirectory);

    QCoro::Task<ObjectMetadata> putData(const QString& path, const QByteArray& data, const QString& contentType = {}) override;
    QCoro::Task<ObjectMetadata> putFile(const QString& path, const QString& localFile, const QString& contentType = {}) override;
    // The same, the object recorded as `owner`'s: a server counts each
    // account's bytes by who stored them. An object replaced or deleted
    // stops counting for whoever stored it; one stored without an owner
    // counts for nobody.
    QCoro::Task<ObjectMetadata> putFileAs(
        const QString& owner, const QString& path, const QString& localFile, const QString& contentType = {});
    // The bytes of the objects `owner` stored, leaving out the one at
    // `except` when it is theirs (the object an upload there would replace).
    QCoro::Task<qint64> ownedBytes(const QString& owner, const QString& except = {});
    QCoro::Task<QString> downloadUrl(const QString& path) override;
    std::optional<QString> pathFromDownloadUrl(const QString& url) const override;
    QCoro::Task<QByteArray> getData(const QString& path, qint64 maxSize = 10 * 1024 * 1024) override;
    QCoro::Task<> writeToFile(const QString& path, const QString& localFile) override;
    QCoro::Task<> remove(const QString& path) override;
    QCoro::Task<ListResult> list(const QString& folder) override;
    QCoro::Task<ObjectMetadata> metadata(const QString& path) override;

    // Up to `length` bytes of the object from `offset` (fewer at its end,
    // none past it), with the metadata of the very version they were read
    // from: an object replaced between two chunks shows in their metadata.
    struct Chunk {
        ObjectMetadata meta;
        QByteArray data;
    };
    QCoro::Task<Chunk> readChunk(const QString& path, qint64 offset, qint64 length);

    QString rootDirectory() const;

    // The segments of a valid object path (or, with `folder`, of a folder:
    // empty for the top, a trailing "/" allowed); throws "invalid-path".
    static QStringList validatePath(const QString& path, bool folder = false);

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

} // namespace platform
