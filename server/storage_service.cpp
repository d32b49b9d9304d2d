/*
 * Answers the storage operations of the wire protocol on top of a local object store. Each request
 * has its path validated and judged by the storage rules before an object is touched, and reads
 * and listings also pass a check for receipts of private expenses. An upload takes three steps in
 * order: begin reserves its announced size and opens a temporary file, chunks append to that file,
 * and finish verifies the bytes and hands the file to the object store. The uploads under way and
 * the bytes reserved per account are shared between requests, and dropping an upload releases its
 * file and its reservation.
 */
#include "server/storage_service.h"

#include "server/private_ledger.h"
#include "server/store_paths.h"

#include "platform/docstore/document_ops.h"
#include "platform/docstore/errors.h"
#include "platform/docstore/storage_engine.h"
#include "platform/storage/local/local_object_storage.h"
#include "platform/wire/protocol.h"
#include "platform/wire/storage_messages.h"
#include "platform/wire/wire_codec.h"

#include <QCborArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QUuid>

#include <algorithm>

namespace orvello::server {

namespace {

// Stands in for an empty or blank content type before the rules judge it, so a row that lists its
// types, such as one taking only image/jpeg, refuses an upload that names none.
const QString kOctetStream = QStringLiteral("application/octet-stream");

platform::StorageError invalidArgument(const QString& message) { return platform::StorageError(QStringLiteral("invalid-argument"), message); }

// The `members` of groups/{id} or todoLists/{id}; the people of a
// shopping list or template.
QCoro::Task<QStringList> groupMembers(std::shared_ptr<docstore::StorageEngine> engine, QString path)
{
    const QStringList parts = path.split(u'/');
    try {
        // A wrong number of segments and an id that checkIdText refuses both end in the catch
        // below. The id can come straight from the object path a client sent, so a bad one must
        // read as a group without members and not surface as a store error.
        if (parts.size() != 2)
            throw docstore::StoreError::invalidArgument(path);
        docstore::ops::checkIdText(parts[1]);
    } catch (const docstore::StoreError&) {
        // Not an id any group or list could have.
        co_return QStringList();
    }
    const std::optional<docstore::StoredDocument> doc = co_await engine->getDocument(path);
    QStringList members;
    if (!doc)
        co_return members;
    if (parts[0] == QLatin1String("shoppingLists") || parts[0] == QLatin1String("shoppingTemplates")) {
        // A shopping list has no member list of its own: its people are its
        // creator and, when it belongs to one, its household's members.
        const auto creator = doc->data.find(QStringLiteral("createdBy"));
        // A field of another type is passed over, so a malformed createdBy lets nobody in.
        if (creator != doc->data.end() && creator->second.isString())
            members << creator->second.toString();
        const auto household = doc->data.find(QStringLiteral("householdId"));
        if (household != doc->data.end() && household->second.isString()) {
            // The household is read through this same function. A householdId that is no usable
            // id, for instance one with a slash in it, yields an empty list and leaves just the
            // creator. The creator may appear twice, which does no harm as the rules only ask
            // whether a uid is contained.
            const QStringList inHousehold
                = co_await groupMembers(engine, paths::household(household->second.toString()));
            members << inHousehold;
        }
        co_return members;
    }
    const auto it = doc->data.find(QStringLiteral("members"));
    if (it == doc->data.end())
        co_return members;
    for (const docstore::Value& v : it->second.toArray()) {
        if (v.isString())
            members << v.toString();
    }
    co_return members;
}

// Feeds the GroupAdmin and GroupOwnerOrAdmin rules. Like groupMembers, it answers an unusable path
// or an absent document with an empty list, which those rules take as having no administrator.
QCoro::Task<QStringList> groupAdmins(std::shared_ptr<docstore::StorageEngine> engine, QString path)
{
    const QStringList parts = path.split(u'/');
    try {
        if (parts.size() != 2 || parts[0] != QLatin1String("groups"))
            throw docstore::StoreError::invalidArgument(path);
        docstore::ops::checkIdText(parts[1]);
    } catch (const docstore::StoreError&) {
        co_return QStringList();
    }
    const std::optional<docstore::StoredDocument> doc = co_await engine->getDocument(path);
    QStringList admins;
    if (!doc)
        co_return admins;
    const auto listed = doc->data.find(QStringLiteral("admins"));
    if (listed != doc->data.end()) {
        for (const docstore::Value& v : listed->second.toArray()) {
            if (v.isString())
                admins << v.toString();
        }
    }
    // As the store's rules read a group: without `admins`, its creator.
    const auto creator = doc->data.find(QStringLiteral("createdBy"));
    // The fallback looks at the list as read, not at whether the field exists: an empty `admins`,
    // or one holding no strings, also falls back to the creator. With admins ["u2"] and createdBy
    // "u1", only u2 is returned.
    if (admins.isEmpty() && creator != doc->data.end() && creator->second.isString())
        admins << creator->second.toString();
    co_return admins;
}

QCborMap metaAnswer(const platform::ObjectMetadata& meta)
{
    QCborMap m;
    m.insert(QLatin1String("meta"), wire::toCbor(meta));
    return m;
}

// The metadata goes along with each chunk, so a reader learns the object's size and type without a
// second request.
QCborMap chunkAnswer(const platform::LocalObjectStorage::Chunk& chunk)
{
    QCborMap m = metaAnswer(chunk.meta);
    m.insert(QLatin1String("data"), chunk.data);
    return m;
}

} // namespace

// One upload under way. The table holds it by shared pointer, and beginUpload and finishUpload
// hold it while it is not in the table, so its clean-up runs once the last of them lets go, on
// success and on an exception alike.
struct StorageService::Upload {
    QString id;
    QString uid;
    // Weak, so that an upload does not keep its connection alive; once it has expired, sweep()
    // drops the upload.
    std::weak_ptr<const void> connection;
    QStringList segments;
    QString contentType;
    // The size announced at the start. It is what the account has reserved, however few bytes have
    // come so far.
    qint64 size = 0;
    // Also the offset the next chunk must have.
    qint64 received = 0;
    // Empty until beginUpload passes its quota and count checks, so an upload refused earlier has
    // no file to remove.
    QString file;
    QFile out;
    QCryptographicHash md5 {QCryptographicHash::Md5};
    bool finishing = false;
    // Weak, because an upload held by a suspended finish can outlive the service; there is then no
    // reservation left to give back.
    std::weak_ptr<std::map<QString, qint64>> reservations;

    ~Upload()
    {
        // Closed before it is removed, as some platforms refuse to delete an open file.
        out.close();
        if (!file.isEmpty())
            QFile::remove(file);
        if (const auto reserved = reservations.lock()) {
            const auto it = reserved->find(uid);
            // With 30 bytes reserved by two uploads of 10 and 20, dropping the first leaves 20 and
            // dropping the second reaches 0 and erases the entry, so the map keeps no accounts
            // without uploads.
            if (it != reserved->end() && (it->second -= size) <= 0)
                reserved->erase(it);
        }
    }
};

StorageService::StorageService(QString dataDirectory, std::shared_ptr<docstore::StorageEngine> engine)
    : StorageService(std::move(dataDirectory), std::move(engine), Limits {})
{
}

// The two lambdas copy engine_, not the argument, which has been moved from by then; engine_ must
// therefore be declared before rules_ in the class. They hold the engine themselves and do not
// capture the service.
StorageService::StorageService(QString dataDirectory, std::shared_ptr<docstore::StorageEngine> engine, Limits limits)
    : uploadsDirectory_(QDir(dataDirectory).filePath(QStringLiteral("storage-uploads")))
    , engine_(std::move(engine))
    , objects_(std::make_shared<platform::LocalObjectStorage>(dataDirectory))
    , rules_([engine = engine_](QString path) { return groupMembers(engine, std::move(path)); }, StorageRules::table(),
          [engine = engine_](QString path) { return groupAdmins(engine, std::move(path)); })
    , limits_(limits)
{
    // A negative limit becomes 0, under which any upload with at least one byte is refused.
    limits_.objectBytesPerAccount = std::max<qint64>(0, limits_.objectBytesPerAccount);
    // What a previous run left unfinished cannot be finished by anyone now.
    QDir(uploadsDirectory_).removeRecursively();
    QDir().mkpath(uploadsDirectory_);
    // Unfinished uploads can hold private files, so only the server's own user may enter. The
    // execute bit is what lets it reach files inside a directory.
    QFile::setPermissions(uploadsDirectory_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

StorageService::~StorageService() = default;

bool StorageService::handles(const QString& op)
{
    namespace ops = wire::ops;
    // An operation added to handle() must be added here as well.
    for (const QLatin1String name : {ops::kStorageMetadata, ops::kStorageRead, ops::kStorageBeginUpload, ops::kStorageUploadChunk,
             ops::kStorageFinishUpload, ops::kStorageDelete, ops::kStorageList})
        if (op == name)
            return true;
    return false;
}

// Expects an operation that handles() accepts: whatever no branch takes is treated as a chunk read
// at the end.
QCoro::Task<QCborValue> StorageService::handle(QString uid, std::shared_ptr<const void> connection, QString op, QCborMap args)
{
    namespace ops = wire::ops;
    using Access = StorageRules::Access;
    // Done first, so that uploads of closed connections give back their places and reserved bytes
    // before this request is judged.
    sweep();
    if (op == ops::kStorageBeginUpload)
        co_return co_await beginUpload(uid, connection, args);
    if (op == ops::kStorageUploadChunk)
        co_return uploadChunk(uid, connection, args);
    if (op == ops::kStorageFinishUpload)
        co_return co_await finishUpload(uid, connection, args);
    // A copy of its own, so the object store lives on through the waits below even if the service
    // is destroyed meanwhile.
    const std::shared_ptr<platform::LocalObjectStorage> objects = objects_;
    if (op == ops::kStorageList) {
        const QString folder = wire::textField(args, QLatin1String("folder"));
        const QStringList segments = platform::LocalObjectStorage::validatePath(folder, true);
        co_await rules_.checkList(uid, segments);
        co_await refuseWithheldReceipt(uid, segments);
        const platform::ListResult list = co_await objects->list(folder);
        co_return wire::toCbor(list);
    }
    const QString path = wire::textField(args, QLatin1String("path"));
    const QStringList segments = platform::LocalObjectStorage::validatePath(path);
    if (op == ops::kStorageDelete) {
        co_await rules_.check(uid, Access::Write, segments);
        co_await objects->remove(path);
        co_return QCborMap();
    }
    // Judged before the object store is asked anything, so a refused caller does not learn whether
    // the object exists.
    co_await rules_.check(uid, Access::Read, segments);
    co_await refuseWithheldReceipt(uid, segments);
    if (op == ops::kStorageMetadata) {
        const platform::ObjectMetadata meta = co_await objects->metadata(path);
        co_return metaAnswer(meta);
    }
    const qint64 offset = wire::integerField(args, QLatin1String("offset"));
    // The upper bound keeps one answer to a single chunk; a larger object is read by several
    // requests with rising offsets.
    const qint64 length = wire::integerField(args, QLatin1String("length"), 0, wire::ops::kObjectChunkBytes);
    const platform::LocalObjectStorage::Chunk chunk = co_await objects->readChunk(path, offset, length);
    co_return chunkAnswer(chunk);
}

// Uses the same code and wording as a refusal by the rules, so the answer does not tell the caller
// that a private expense is the reason.
QCoro::Task<> StorageService::refuseWithheldReceipt(QString uid, QStringList segments)
{
    // The group's folder lets every member in; a private expense's receipt
    // is only for those who see the expense.
    PrivateLedger ledger(engine_, uid);
    if (co_await ledger.hidesReceipt(std::move(segments)))
        throw platform::StorageError(QStringLiteral("permission-denied"), QStringLiteral("You may not do this with this object."));
}

QCoro::Task<QCborValue> StorageService::beginUpload(QString uid, std::shared_ptr<const void> connection, QCborMap args)
{
    const QString path = wire::textField(args, QLatin1String("path"));
    const QStringList segments = platform::LocalObjectStorage::validatePath(path);
    QString contentType = wire::textField(args, QLatin1String("contentType")).trimmed();
    if (contentType.isEmpty())
        contentType = kOctetStream;
    const qint64 size = wire::integerField(args, QLatin1String("size"));
    // The service can be destroyed while this coroutine waits. This weak pointer is tested after
    // each wait, before any member is used again.
    const std::weak_ptr<int> alive = lifetime_;
    co_await rules_.check(uid, StorageRules::Access::Write, segments);
    if (alive.expired())
        throw platform::StorageError(QStringLiteral("unavailable"), QStringLiteral("The server is stopping."));
    const StorageRules::Rule* rule = rules_.ruleFor(segments);
    if (!rule)
        throw platform::StorageError(QStringLiteral("permission-denied"), QStringLiteral("You may not do this with this object."));
    // Also refuses a negative size, so the reservation below can only grow. For a row of 10 MiB,
    // 10485760 bytes pass and one more is refused.
    StorageRules::checkUpload(*rule, size, contentType);

    // Created before the quota is judged because its destructor is what undoes the reservation
    // when anything below throws.
    auto upload = std::make_shared<Upload>();
    upload->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    upload->uid = uid;
    upload->connection = connection;
    upload->segments = segments;
    upload->contentType = contentType;
    upload->size = size;
    // Refused by the size it announces, before a byte of it is taken. It
    // counts among those under way while it is judged, so two begun at once
    // cannot both take the last room; a refusal gives it back.
    upload->reservations = reserved_;
    (*reserved_)[uid] += size;
    // Nothing is added, as the size is already among the reserved bytes. With a quota of 100 and
    // 60 stored, a first upload of 30 passes at 90; a second of 30 begun beside it comes to 120
    // and is refused.
    co_await refuseOverQuota(uid, segments.join(u'/'), 0);
    if (alive.expired())
        throw platform::StorageError(QStringLiteral("unavailable"), QStringLiteral("The server is stopping."));

    // Counted after the last wait: nothing suspends between here and the insertion, so two uploads
    // cannot both pass on the last free place.
    const int own = int(std::count_if(uploads_.begin(), uploads_.end(), [&](const auto& u) { return u.second->uid == uid; }));
    if (own >= limits_.uploadsPerAccount || int(uploads_.size()) >= limits_.uploads)
        throw platform::StorageError(QStringLiteral("resource-exhausted"), QStringLiteral("Too many uploads at once; wait for the others to finish."));
    // Named by the generated id, never by the client's path.
    upload->file = QDir(uploadsDirectory_).filePath(upload->id);
    upload->out.setFileName(upload->file);
    if (!upload->out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw platform::StorageError(QStringLiteral("io-error"), QStringLiteral("Cannot store the upload: ") + upload->out.errorString());
    uploads_[upload->id] = upload;
    QCborMap answer;
    answer.insert(QLatin1String("uploadId"), upload->id);
    co_return answer;
}

// An unknown id, another account's upload and one already finishing get the same answer. The
// returned pointer keeps the upload alive after forget() has taken it from the table.
std::shared_ptr<StorageService::Upload> StorageService::ownUpload(
    const QString& uid, const std::shared_ptr<const void>& connection, const QCborMap& args) const
{
    const QString id = wire::textField(args, QLatin1String("uploadId"));
    const auto it = uploads_.find(id);
    // Another connection's upload, even the same account's, is not there
    // for this one: its chunks come in its own order.
    if (it == uploads_.end() || it->second->uid != uid || it->second->connection.lock() != connection || it->second->finishing)
        throw platform::StorageError(QStringLiteral("not-found"), QStringLiteral("No such upload is under way; start it again."));
    return it->second;
}

// Not a coroutine, so a chunk is checked, written and counted without another request coming in
// between at a suspension.
QCborValue StorageService::uploadChunk(const QString& uid, const std::shared_ptr<const void>& connection, const QCborMap& args)
{
    const std::shared_ptr<Upload> upload = ownUpload(uid, connection, args);
    const qint64 offset = wire::integerField(args, QLatin1String("offset"));
    const QCborValue data = wire::anyField(args, QLatin1String("data"));
    if (!data.isByteArray())
        throw invalidArgument(QStringLiteral("data is not bytes."));
    const QByteArray bytes = data.toByteArray();
    // Chunks must follow each other without gap or repeat: after 4096 bytes only offset 4096 is
    // accepted. Any other drops the whole upload, since the file and the running hash cannot be
    // rewound.
    if (offset != upload->received) {
        forget(upload->id);
        throw invalidArgument(QStringLiteral("The chunk does not follow the bytes received; start the upload again."));
    }
    // Checked before writing, so the file never grows beyond the size that was reserved and
    // judged.
    if (bytes.size() > wire::ops::kObjectChunkBytes || upload->received + bytes.size() > upload->size) {
        forget(upload->id);
        throw invalidArgument(QStringLiteral("More bytes than the upload announced."));
    }
    if (upload->out.write(bytes) != bytes.size()) {
        const QString why = upload->out.errorString();
        forget(upload->id);
        throw platform::StorageError(QStringLiteral("io-error"), QStringLiteral("Cannot store the upload: ") + why);
    }
    // Hashed only once written in full, which keeps the hash, the file and the received count in
    // step.
    upload->md5.addData(bytes);
    upload->received += bytes.size();
    QCborMap answer;
    answer.insert(QLatin1String("received"), upload->received);
    return answer;
}

QCoro::Task<QCborValue> StorageService::finishUpload(QString uid, std::shared_ptr<const void> connection, QCborMap args)
{
    const std::shared_ptr<Upload> upload = ownUpload(uid, connection, args);
    const QString md5 = wire::textField(args, QLatin1String("md5Hash"));
    upload->finishing = true;
    // Gone from the table whatever follows: a failed finish is started over.
    forget(upload->id);
    if (upload->received != upload->size)
        throw invalidArgument(QStringLiteral("The upload has %1 of the %2 bytes it announced.").arg(upload->received).arg(upload->size));
    // Compared as Base64 text of the 16-byte digest, 24 characters long, and not as hexadecimal.
    if (QString::fromLatin1(upload->md5.result().toBase64()) != md5)
        throw invalidArgument(QStringLiteral("The bytes received differ from those sent."));
    // QFile buffers its writes, so a full disk may show only here, although each chunk seemed to
    // be written.
    if (!upload->out.flush())
        throw platform::StorageError(QStringLiteral("io-error"), QStringLiteral("Cannot store the upload: ") + upload->out.errorString());
    upload->out.close();
    const std::shared_ptr<platform::LocalObjectStorage> objects = objects_;
    const std::weak_ptr<int> alive = lifetime_;
    // The group may have lost the caller while the bytes came.
    co_await rules_.check(uid, StorageRules::Access::Write, upload->segments);
    const QString path = upload->segments.join(u'/');
    if (alive.expired())
        throw platform::StorageError(QStringLiteral("unavailable"), QStringLiteral("The server is stopping."));
    // Judged again on the bytes that came: what the account stored
    // meanwhile counts now. This upload's bytes are among those reserved.
    co_await refuseOverQuota(uid, path, 0);
    // This coroutine still holds the upload, so its reservation is returned, and anything left
    // under the temporary name removed, only after the object store has finished.
    const platform::ObjectMetadata meta = co_await objects->putFileAs(uid, path, upload->file, upload->contentType);
    co_return metaAnswer(meta);
}

// Adds up what the account has stored, what its uploads under way have reserved and `adding`, and
// throws when the sum is above the quota.
QCoro::Task<> StorageService::refuseOverQuota(QString uid, QString path, qint64 adding)
{
    const std::shared_ptr<platform::LocalObjectStorage> objects = objects_;
    // This map, the object store and the quota are copied before the wait, so nothing after it
    // touches the service, which may be gone by then.
    const std::shared_ptr<std::map<QString, qint64>> reserved = reserved_;
    const qint64 quota = limits_.objectBytesPerAccount;
    const qint64 stored = co_await objects->ownedBytes(uid, path);
    // Looked up after the wait, so reservations made or returned meanwhile are counted as they
    // stand now.
    const auto it = reserved->find(uid);
    const qint64 underWay = it != reserved->end() ? it->second : 0;
    // Filling the quota exactly is allowed; only going past it is refused.
    if (stored + underWay + adding > quota) {
        const auto mib = [](qint64 bytes) { return QString::number(double(bytes) / (1024 * 1024), 'f', 1); };
        throw platform::StorageError(QStringLiteral("resource-exhausted"),
            QStringLiteral("This account's storage is full: with this file it would hold %1 MB of its %2 MB. "
                           "Delete some files to make room.")
                .arg(mib(stored + underWay + adding), mib(quota)));
    }
}

// Drops the table's share only. The file and the reservation go at once unless a caller still
// holds the upload; an id not in the table is ignored.
void StorageService::forget(const QString& id) { uploads_.erase(id); }

void StorageService::sweep()
{
    for (auto it = uploads_.begin(); it != uploads_.end();) {
        // erase() returns the next entry, so the loop goes on without using the erased iterator.
        // An idle upload whose connection is still open stays.
        if (it->second->connection.expired())
            it = uploads_.erase(it);
        else
            ++it;
    }
}

} // namespace orvello::server
