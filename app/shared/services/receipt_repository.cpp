/*
 * Stores, fetches, copies and deletes receipt files in object storage. The class holds no state:
 * each operation looks up the storage plugin when it runs, and a copy is a download followed by an
 * upload. New objects get their path from objectPath, while reading and deleting take a full path
 * such as upload or copy returned.
 */
#include "app/shared/services/receipt_repository.h"

#include "app/shared/services/platform_services.h"
#include "app/shared/utils/log.h"
#include "platform/core/plugin_names.h"
#include "platform/docstore/document_store.h"
#include "platform/storage/object_storage.h"

#include <memory>

namespace orvello {

namespace {

// Throws instead of returning null, so callers can dereference the result at once.
std::shared_ptr<platform::ObjectStorage> storage()
{
    auto s = PlatformServices::get<platform::ObjectStorage>(QString::fromLatin1(platform::plugins::kObjectStorage));
    if (!s)
        throw docstore::StoreError::unavailable(QStringLiteral("object storage is not available"));
    return s;
}

} // namespace

// Ids come from documents and links: each must stay one folder name, so a
// receipt can never land outside its group's folder.
QString ReceiptRepository::objectPath(const QString& groupId, const QString& subPath)
{
    docstore::DocumentStore::checkSegment(groupId);
    // A sub-path may have several levels, and each part is checked alone. An empty sub-path still
    // yields one empty part, so it does not skip the check.
    const QStringList parts = subPath.split(u'/');
    for (const QString& part : parts) {
        docstore::DocumentStore::checkSegment(part);
        if (part == QLatin1String(".."))
            throw docstore::StoreError::invalidArgument(QStringLiteral("invalid receipt path: ") + subPath);
    }
    // Group "g1" with "payments/p1" gives receipts/g1/payments/p1/receipt.
    return QStringLiteral("receipts/") + groupId + u'/' + subPath + QStringLiteral("/receipt");
}

QCoro::Task<QString> ReceiptRepository::upload(
    QByteArray bytes, QString contentType, QString subPath, QString groupId) const
{
    const QString path = objectPath(groupId, subPath);
    co_await storage()->putData(path, bytes, contentType);
    co_return path;
}

QCoro::Task<QByteArray> ReceiptRepository::downloadBytes(QString path) const
{
    const QByteArray bytes = co_await storage()->getData(path, kMaxDownloadBytes);
    // A zero-length object counts as a failure too, which keeps copy from storing an empty
    // receipt.
    if (bytes.isEmpty())
        throw std::runtime_error("Receipt download returned no data");
    co_return bytes;
}

QCoro::Task<> ReceiptRepository::remove(QString path) const
{
    // The plugin lookup is inside the try as well, so missing storage is logged like a refused
    // delete.
    try {
        co_await storage()->remove(path);
    } catch (const std::exception& e) {
        log::logFailure(log::ledger(), u"ReceiptRepository.remove", e);
    }
}

QCoro::Task<QString> ReceiptRepository::copy(
    QString fromPath, QString contentType, QString subPath, QString groupId) const
{
    // The source path comes from a document: copying another group's
    // receipt into this one would hand its members a file they may not see.
    docstore::DocumentStore::checkSegment(groupId);
    // The closing slash matters: without it group "g1" would also match receipts/g10/.
    const QString folder = QStringLiteral("receipts/") + groupId + u'/';
    if (!fromPath.startsWith(folder) || fromPath.split(u'/').contains(QStringLiteral("..")))
        throw docstore::StoreError::invalidArgument(QStringLiteral("the receipt is not in the group's folder: ") + fromPath);
    const QString target = objectPath(groupId, subPath);
    const std::shared_ptr<platform::ObjectStorage> s = storage();
    // The extra metadata request is made only when the caller does not know the type.
    if (contentType.isEmpty()) {
        const platform::ObjectMetadata source = co_await s->metadata(fromPath);
        contentType = source.contentType;
    }
    const QByteArray bytes = co_await downloadBytes(fromPath);
    co_await s->putData(target, bytes, contentType);
    co_return target;
}

} // namespace orvello
