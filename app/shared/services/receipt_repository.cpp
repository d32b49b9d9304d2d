#include "app/shared/services/receipt_repository.h"

#include "app/shared/services/platform_services.h"
#include "app/shared/utils/log.h"
#include "platform/core/plugin_names.h"
#include "platform/docstore/document_store.h"
#include "platform/storage/object_storage.h"

#include <memory>

namespace orvello {

namespace {

std::shared_ptr<platform::ObjectStorage> storage()
{
    auto s = PlatformServices::get<platform::ObjectStorage>(QString::fromLatin1(platform::plugins::kObjectStorage));
    if (!s)
        throw docstore::StoreError::unavailable(QStringLiteral("object storage is not available"));
    return s;
}

// Ids come from documents and links: each must stay one folder name, so a
// receipt can never land outside its group's folder.
QString objectPath(const QString& groupId, const QString& subPath)
{
    docstore::DocumentStore::checkSegment(groupId);
    const QStringList parts = subPath.split(u'/');
    for (const QString& part : parts) {
        docstore::DocumentStore::checkSegment(part);
        if (part == QLatin1String(".."))
            throw docstore::StoreError::invalidArgument(QStringLiteral("invalid receipt path: ") + subPath);
    }
    return QStringLiteral("receipts/") + groupId + u'/' + subPath + QStringLiteral("/receipt");
}

} // namespace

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
    if (bytes.isEmpty())
        throw std::runtime_error("Receipt download returned no data");
    co_return bytes;
}

QCoro::Task<> ReceiptRepository::remove(QString path) const
{
    try {
        co_await storage()->remove(path);
    } catch (const std::exception& e) {
        log::logFailure(log::ledger(), u"ReceiptRepository.remove", e);
    }
}

} // namespace orvello
