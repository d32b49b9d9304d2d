#pragma once

#include "platform/core/service_error.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace platform {

// code(): "invalid-path" (a path the store refuses), "object-not-found",
// "download-size-exceeded", "file-not-found" (a local file to upload is
// missing) or "io-error".
class StorageError : public ServiceError {
public:
    using ServiceError::ServiceError;
};

struct ObjectMetadata {
    QString fullPath; // "profile_photos/u1.jpg"
    QString name;     // "u1.jpg"
    QString contentType;
    qint64 size = 0;
    QDateTime timeCreated; // first upload of this path
    QDateTime updated;     // last upload
    QString md5Hash;       // Base64 of the MD5 digest, as object stores give it
};

struct ListResult {
    QStringList items;    // full paths of the objects directly in the folder
    QStringList prefixes; // full paths of its sub-folders, without a trailing "/"
};

// Files the app keeps by path: photos, receipts, documents, recordings.
// Object paths are "/"-separated relative paths such as
// "receipts/{groupId}/{expenseId}/receipt"; a path that could name anything
// outside the store is refused with "invalid-path".
class ObjectStorage {
public:
    virtual ~ObjectStorage() = default;

    // Stores (or replaces) the object. An empty content type is kept as
    // "application/octet-stream".
    virtual QCoro::Task<ObjectMetadata> putData(const QString& path, const QByteArray& data, const QString& contentType = {}) = 0;
    virtual QCoro::Task<ObjectMetadata> putFile(const QString& path, const QString& localFile, const QString& contentType = {}) = 0;

    // An address that opens the object's bytes through pathFromDownloadUrl()
    // (a file:// URL for the local store, an orvello-object:// one for a
    // server's), always with a query, so callers may append "&name=value".
    // It changes when the object is replaced.
    virtual QCoro::Task<QString> downloadUrl(const QString& path) = 0;
    // The object a download address of this store names, or nothing.
    virtual std::optional<QString> pathFromDownloadUrl(const QString& url) const = 0;

    // The bytes, refused with "download-size-exceeded" beyond maxSize.
    virtual QCoro::Task<QByteArray> getData(const QString& path, qint64 maxSize = 10 * 1024 * 1024) = 0;
    virtual QCoro::Task<> writeToFile(const QString& path, const QString& localFile) = 0;
    // Deleting a missing object fails with "object-not-found".
    virtual QCoro::Task<> remove(const QString& path) = 0;
    // "" lists the top of the store.
    virtual QCoro::Task<ListResult> list(const QString& folder) = 0;
    virtual QCoro::Task<ObjectMetadata> metadata(const QString& path) = 0;
};

} // namespace platform
