/*
 * Stores, reads and lists objects through requests to a server, and keeps a copy of what was read,
 * or stored from memory, in a local cache folder. Reads first ask the server for the object's
 * current metadata, answer from the cache when it holds that same version, and otherwise download
 * the bytes in chunks, check their digest and record them. Uploads run as a begin request, chunks
 * in order, then a finish request carrying the digest. The public methods only start free
 * coroutines, which share the connection, the cache folder and a byte counter through one shared
 * pointer.
 */
#include "platform/storage/remote/remote_object_storage.h"

#include "platform/core/atomic_file.h"
#include "platform/docstore/errors.h"
#include "platform/storage/local/local_object_storage.h"
#include "platform/wire/protocol.h"
#include "platform/wire/remote/server_connection.h"
#include "platform/wire/storage_messages.h"
#include "platform/wire/wire_codec.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeDatabase>
#include <QUrl>
#include <QUrlQuery>

namespace platform {

namespace {

// These three parts are written by addressOf() and compared by pathFromDownloadUrl(); changing one
// of them makes addresses handed out earlier unrecognisable.
const QString kScheme = QStringLiteral("orvello-object");
const QString kHost = QStringLiteral("storage");
const QString kUrlPath = QStringLiteral("/o");
// A cache record is a few hundred bytes.
constexpr qint64 kMaxRecordBytes = 64 * 1024;
// An object replaced again and again while it is read is given up on after
// this many starts.
constexpr int kDownloadAttempts = 3;

StorageError ioError(const QString& what) { return StorageError(QStringLiteral("io-error"), what); }

// The creation time and content type are left out. The update time tells apart two uploads of
// identical bytes, whose size and digest would match.
bool sameVersion(const ObjectMetadata& a, const ObjectMetadata& b)
{
    return a.size == b.size && a.md5Hash == b.md5Hash && a.updated == b.updated;
}

QCborMap pathArgs(const QString& path)
{
    QCborMap m;
    m.insert(QLatin1String("path"), path);
    return m;
}

} // namespace

// Each coroutine holds this by shared pointer, so a task still suspended when the storage object
// is destroyed keeps a valid connection and cache path.
struct RemoteObjectStorage::Shared {
    std::shared_ptr<wire::ServerConnection> connection;
    QString cacheRoot;
    // Counts the chunk bytes accepted from the server, including those of a download that was then
    // started over. Cache hits and uploads add nothing.
    qint64 downloaded = 0;

    // Hashing turns a path of any depth or length into 64 hex digits, so all cached files sit side
    // by side in one folder and no separator from the path reaches a file name.
    QString key(const QString& path) const
    {
        return QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex());
    }
    QString bytesFile(const QString& path) const { return cacheRoot + QLatin1Char('/') + key(path) + QStringLiteral(".bin"); }
    QString recordFile(const QString& path) const { return cacheRoot + QLatin1Char('/') + key(path) + QStringLiteral(".json"); }

    void ensureFolder() const
    {
        if (!makePrivateFolder(cacheRoot))
            throw ioError(QStringLiteral("Cannot create the download cache folder."));
    }

    // The cached version of `path`, when its record and its bytes agree.
    std::optional<ObjectMetadata> cached(const QString& path) const
    {
        // Each doubt ends in "nothing cached", which costs only a new download. JSON that does not
        // parse becomes an empty object and fails the path comparison below.
        QFile f(recordFile(path));
        if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxRecordBytes)
            return std::nullopt;
        const QJsonObject o = QJsonDocument::fromJson(f.read(kMaxRecordBytes)).object();
        // The hash names the file; the record says which path it holds.
        if (o.value(QStringLiteral("path")).toString() != path)
            return std::nullopt;
        ObjectMetadata meta;
        meta.fullPath = path;
        meta.name = path.mid(path.lastIndexOf(u'/') + 1);
        meta.contentType = o.value(QStringLiteral("contentType")).toString();
        // A missing size becomes -1, which no file size equals, so such a record is rejected
        // further down.
        meta.size = o.value(QStringLiteral("size")).toInteger(-1);
        meta.timeCreated = QDateTime::fromMSecsSinceEpoch(o.value(QStringLiteral("timeCreated")).toInteger(), Qt::UTC);
        meta.updated = QDateTime::fromMSecsSinceEpoch(o.value(QStringLiteral("updated")).toInteger(), Qt::UTC);
        meta.md5Hash = o.value(QStringLiteral("md5Hash")).toString();
        // A missing file also reports size 0, so the isFile() test is what rejects a record of an
        // empty object whose bytes file is gone. Only the length is compared here; the digest was
        // checked when the bytes were downloaded.
        if (QFileInfo(bytesFile(path)).size() != meta.size || !QFileInfo(bytesFile(path)).isFile())
            return std::nullopt;
        return meta;
    }

    // After the bytes are in place: a record naming bytes that are not
    // there yet would be believed.
    void remember(const ObjectMetadata& meta) const
    {
        // Times are kept as whole milliseconds since the epoch, the form cached() reads back, so
        // the update time can be compared with the server's in sameVersion().
        const QJsonObject record {
            {QStringLiteral("path"), meta.fullPath},
            {QStringLiteral("contentType"), meta.contentType},
            {QStringLiteral("size"), meta.size},
            {QStringLiteral("timeCreated"), meta.timeCreated.toMSecsSinceEpoch()},
            {QStringLiteral("updated"), meta.updated.toMSecsSinceEpoch()},
            {QStringLiteral("md5Hash"), meta.md5Hash},
        };
        const QString error = writeFileAtomically(recordFile(meta.fullPath), QJsonDocument(record).toJson(QJsonDocument::Compact),
            {.permissions = kPrivateFilePermissions, .makeFolder = false});
        if (!error.isEmpty())
            throw ioError(QStringLiteral("Cannot write the download cache: ") + error);
    }

    // The record goes first: if this stops halfway, what remains is bytes without a record, which
    // cached() ignores. Files that are not there are passed over silently.
    void forget(const QString& path) const
    {
        QFile::remove(recordFile(path));
        QFile::remove(bytesFile(path));
    }

    // Meant to follow ensureCached(), which leaves the bytes file in place; a file that cannot be
    // opened is an error here, not a cache miss.
    QByteArray readCached(const QString& path) const
    {
        QFile f(bytesFile(path));
        if (!f.open(QIODevice::ReadOnly))
            throw ioError(QStringLiteral("Cannot read the downloaded object: ") + f.errorString());
        return f.readAll();
    }
};

namespace {

using Shared = RemoteObjectStorage::Shared;

// One request as the signed-in user, its refusal as the storage's error.
QCoro::Task<QCborMap> ask(std::shared_ptr<Shared> shared, QString op, QCborMap args)
{
    const std::shared_ptr<wire::ServerConnection> connection = shared->connection;
    const QString user = connection->sessionUser();
    QCborValue answer;
    try {
        answer = co_await connection->request(op, args, user);
    } catch (const docstore::StoreError& e) {
        // The code is passed on unchanged, since ensureCached() decides by it: "unavailable" and
        // "object-not-found" are handled differently there.
        throw StorageError(e.code(), e.message());
    }
    if (!answer.isMap())
        throw ioError(QStringLiteral("The server's answer is not a map."));
    co_return answer.toMap();
}

QCoro::Task<ObjectMetadata> fetchMetadata(std::shared_ptr<Shared> shared, QString path)
{
    // A malformed path is refused here with "invalid-path" before any request is sent.
    LocalObjectStorage::validatePath(path);
    const QCborMap answer = co_await ask(shared, wire::ops::kStorageMetadata, pathArgs(path));
    co_return wire::objectMetadataFromCbor(answer.value(QLatin1String("meta")));
}

// The same length is asked for each time, even near the end, so the answer may be shorter;
// download() advances by the bytes it received, not by this length.
QCborMap readArgs(const QString& path, qint64 offset)
{
    QCborMap m = pathArgs(path);
    m.insert(QLatin1String("offset"), offset);
    m.insert(QLatin1String("length"), wire::ops::kObjectChunkBytes);
    return m;
}

// Fills the cache with the server's current version of `path`, which
// `expected` describes, and answers the version it holds then.
QCoro::Task<ObjectMetadata> download(std::shared_ptr<Shared> shared, QString path, ObjectMetadata expected, qint64 maxSize)
{
    shared->ensureFolder();
    for (int attempt = 0; attempt < kDownloadAttempts; ++attempt) {
        // Checked on every attempt, because a replacement found midway may be larger than the
        // version the caller's limit was first compared with.
        if (expected.size > maxSize)
            throw StorageError(QStringLiteral("download-size-exceeded"), QStringLiteral("The object is larger than %1 bytes.").arg(maxSize));
        // The file and the digest below are made anew for each attempt, so no bytes of a replaced
        // version mix with the next one. Nothing takes the cached file's place until commit().
        AtomicFile out(shared->bytesFile(path), {.permissions = kPrivateFilePermissions, .makeFolder = false});
        if (!out.open())
            throw ioError(QStringLiteral("Cannot write the download cache: ") + out.errorString());
        QCryptographicHash md5(QCryptographicHash::Md5);
        qint64 offset = 0;
        bool replaced = false;
        // With an object of 10 bytes and chunks of 4, the offsets are 0, 4 and 8, and the last
        // chunk holds 2 bytes. An empty object sends no read request and goes straight to the
        // digest check.
        while (offset < expected.size) {
            const QCborMap answer = co_await ask(shared, wire::ops::kStorageRead, readArgs(path, offset));
            // Each chunk comes with the metadata of the version it was read from, which is how a
            // replacement between two requests is noticed.
            const ObjectMetadata now = wire::objectMetadataFromCbor(answer.value(QLatin1String("meta")));
            if (!sameVersion(now, expected)) {
                // Replaced since the metadata was read: start over on the new one.
                expected = now;
                replaced = true;
                break;
            }
            const QByteArray data = answer.value(QLatin1String("data")).toByteArray();
            // An empty chunk would leave the offset where it is and loop forever; one too long
            // would write past the announced size. At offset 8 of 10, for instance, 3 bytes are
            // refused.
            if (data.isEmpty() || data.size() > expected.size - offset)
                throw ioError(QStringLiteral("The server sent a chunk of the wrong length."));
            if (!out.write(data))
                throw ioError(QStringLiteral("Cannot write the download cache: ") + out.errorString());
            md5.addData(data);
            offset += data.size();
            shared->downloaded += data.size();
        }
        if (replaced)
            continue;
        // Compared before the commit, so damaged bytes never replace the cached file and the
        // earlier copy with its record stays usable.
        if (QString::fromLatin1(md5.result().toBase64()) != expected.md5Hash)
            throw ioError(QStringLiteral("The downloaded object is damaged (its digest differs)."));
        // The old record goes first: for a moment there is no cached copy,
        // never a record believed for the wrong bytes.
        QFile::remove(shared->recordFile(path));
        if (!out.commit())
            throw ioError(QStringLiteral("Cannot write the download cache: ") + out.errorString());
        shared->remember(expected);
        co_return expected;
    }
    // Reached only when each attempt met a replacement. This "unavailable" is thrown outside the
    // try block of ensureCached(), so it does not lead to an older cached copy being used.
    throw StorageError(QStringLiteral("unavailable"), QStringLiteral("The object changed while it was downloaded; try again."));
}

// Makes the cache hold the current version and answers its metadata.
QCoro::Task<ObjectMetadata> ensureCached(std::shared_ptr<Shared> shared, QString path, qint64 maxSize)
{
    ObjectMetadata meta;
    try {
        // The server is asked even when a copy is cached, since only its answer tells whether that
        // copy is still current.
        meta = co_await fetchMetadata(shared, path);
    } catch (const StorageError& e) {
        // Without a server, what was downloaded before still opens.
        if (e.code() == QLatin1String("unavailable")) {
            // The size limit holds for the kept copy too; when it is larger, or there is none, the
            // "unavailable" error goes on to the caller.
            if (const auto kept = shared->cached(path); kept && kept->size <= maxSize)
                co_return *kept;
        }
        if (e.code() == QLatin1String("object-not-found"))
            shared->forget(path);
        throw;
    }
    // Stands before the cache lookup so that a cached object over the limit is refused just like
    // one still to be downloaded.
    if (meta.size > maxSize)
        throw StorageError(QStringLiteral("download-size-exceeded"), QStringLiteral("The object is larger than %1 bytes.").arg(maxSize));
    if (const auto kept = shared->cached(path); kept && sameVersion(*kept, meta))
        co_return *kept;
    co_return co_await download(shared, path, meta, maxSize);
}

QCborMap beginArgs(const QString& path, const QString& contentType, qint64 size)
{
    QCborMap m = pathArgs(path);
    m.insert(QLatin1String("contentType"), contentType);
    m.insert(QLatin1String("size"), size);
    return m;
}

QCborMap chunkArgs(const QString& uploadId, qint64 offset, const QByteArray& data)
{
    QCborMap m;
    m.insert(QLatin1String("uploadId"), uploadId);
    m.insert(QLatin1String("offset"), offset);
    m.insert(QLatin1String("data"), data);
    return m;
}

// The digest travels as Base64 text, the form ObjectMetadata::md5Hash has.
QCborMap finishArgs(const QString& uploadId, const QByteArray& md5)
{
    QCborMap m;
    m.insert(QLatin1String("uploadId"), uploadId);
    m.insert(QLatin1String("md5Hash"), QString::fromLatin1(md5.toBase64()));
    return m;
}

// `next` gives the bytes after those already sent (empty at the end).
QCoro::Task<ObjectMetadata> upload(std::shared_ptr<Shared> shared, QString path, QString contentType, qint64 size,
    std::function<QByteArray(qint64 offset)> next)
{
    LocalObjectStorage::validatePath(path);
    // The size is announced before any bytes, and the returned id ties the later chunks and the
    // finish request to this upload. An empty object needs only these two requests.
    const QCborMap begun = co_await ask(shared, wire::ops::kStorageBeginUpload, beginArgs(path, contentType, size));
    const QString uploadId = wire::textField(begun, QLatin1String("uploadId"));
    QCryptographicHash md5(QCryptographicHash::Md5);
    qint64 offset = 0;
    while (offset < size) {
        const QByteArray chunk = next(offset);
        // Fewer bytes than announced: without this check the offset would stop growing and the
        // loop would not end. The upload is then left without its finish request.
        if (chunk.isEmpty())
            throw ioError(QStringLiteral("The file to upload ended early."));
        md5.addData(chunk);
        co_await ask(shared, wire::ops::kStorageUploadChunk, chunkArgs(uploadId, offset, chunk));
        offset += chunk.size();
    }
    const QCborMap done = co_await ask(shared, wire::ops::kStorageFinishUpload, finishArgs(uploadId, md5.result()));
    co_return wire::objectMetadataFromCbor(done.value(QLatin1String("meta")));
}

QCoro::Task<ObjectMetadata> putDataTask(std::shared_ptr<Shared> shared, QString path, QByteArray data, QString contentType)
{
    // Capturing by reference works because `data` is a parameter kept in this coroutine's frame,
    // which lives until the awaited upload is done. mid() shortens the last piece by itself.
    const std::function<QByteArray(qint64)> next = [&data](qint64 offset) { return data.mid(offset, wire::ops::kObjectChunkBytes); };
    const ObjectMetadata meta = co_await upload(shared, path, contentType, data.size(), next);
    // The uploader is the likeliest to open it next.
    try {
        shared->ensureFolder();
        // The record is written only when the bytes were. A failure here is not reported, because
        // the object is already stored on the server.
        if (writeFileAtomically(shared->bytesFile(meta.fullPath), data, {.permissions = kPrivateFilePermissions, .makeFolder = false}).isEmpty())
            shared->remember(meta);
    } catch (const StorageError&) {
        // Only a copy: the next download fetches it.
    }
    co_return meta;
}

QCoro::Task<ObjectMetadata> putFileTask(std::shared_ptr<Shared> shared, QString path, QString localFile, QString contentType)
{
    auto in = std::make_shared<QFile>(localFile);
    if (!in->open(QIODevice::ReadOnly))
        throw StorageError(QStringLiteral("file-not-found"), QStringLiteral("Cannot read the file to upload: ") + in->errorString());
    // Only the file name's extension is looked at, not its contents: "a.jpg" gives "image/jpeg".
    if (contentType.trimmed().isEmpty())
        contentType = QMimeDatabase().mimeTypeForFile(localFile, QMimeDatabase::MatchExtension).name();
    // The offset is ignored because the file's own read position follows it: upload() calls this
    // once per chunk, in order. A second call for the same offset would skip bytes.
    const std::function<QByteArray(qint64)> next = [in](qint64) { return in->read(wire::ops::kObjectChunkBytes); };
    const qint64 size = in->size();
    // Unlike putDataTask(), this leaves the cache alone. An older copy there no longer matches the
    // server's version, so the next read downloads the object.
    co_return co_await upload(shared, path, contentType, size, next);
}

QCoro::Task<QByteArray> getDataTask(std::shared_ptr<Shared> shared, QString path, qint64 maxSize)
{
    // Awaited for its effect on the cache; the metadata it answers is not needed here.
    co_await ensureCached(shared, path, maxSize);
    co_return shared->readCached(path);
}

QCoro::Task<> writeToFileTask(std::shared_ptr<Shared> shared, QString path, QString localFile)
{
    // No size limit, since the bytes are copied file to file in small pieces and never held in
    // memory as a whole.
    co_await ensureCached(shared, path, std::numeric_limits<qint64>::max());
    QFile in(shared->bytesFile(path));
    if (!in.open(QIODevice::ReadOnly))
        throw ioError(QStringLiteral("Cannot read the downloaded object: ") + in.errorString());
    AtomicFile out(localFile, {.makeFolder = false});
    if (!out.open())
        throw ioError(QStringLiteral("Cannot write the file: ") + out.errorString());
    while (!in.atEnd()) {
        // Pieces of 65536 bytes: an object of 150000 bytes is copied as 65536, 65536 and 18928.
        const QByteArray chunk = in.read(1 << 16);
        if (!out.write(chunk))
            throw ioError(QStringLiteral("Cannot write the file: ") + out.errorString());
    }
    if (!out.commit())
        throw ioError(QStringLiteral("Cannot write the file: ") + out.errorString());
}

QCoro::Task<> removeTask(std::shared_ptr<Shared> shared, QString path)
{
    LocalObjectStorage::validatePath(path);
    // A refusal throws here, so the cached copy is dropped only once the server has deleted the
    // object.
    co_await ask(shared, wire::ops::kStorageDelete, pathArgs(path));
    shared->forget(path);
}

QCoro::Task<ListResult> listTask(std::shared_ptr<Shared> shared, QString folder)
{
    // With `true` the path is checked as a folder, so an empty one, meaning the top of the store,
    // and a trailing "/" are accepted.
    LocalObjectStorage::validatePath(folder, true);
    QCborMap args;
    args.insert(QLatin1String("folder"), folder);
    const QCborMap answer = co_await ask(shared, wire::ops::kStorageList, args);
    co_return wire::listResultFromCbor(answer);
}

// For the path "a/b" the query holds "path=YS9i", followed by a generation made of the update time
// in milliseconds, a dot and the digest in hex. The generation is what makes the address change
// when the object is replaced; pathFromDownloadUrl() does not read it.
QString addressOf(const ObjectMetadata& meta)
{
    QUrl url;
    url.setScheme(kScheme);
    url.setHost(kHost);
    url.setPath(kUrlPath);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("alt"), QStringLiteral("media"));
    // Base64url: nothing in it needs escaping in a query.
    query.addQueryItem(QStringLiteral("path"),
        QString::fromLatin1(meta.fullPath.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)));
    // The time alone could repeat for two uploads within a millisecond.
    query.addQueryItem(QStringLiteral("generation"),
        QString::number(meta.updated.toMSecsSinceEpoch()) + QLatin1Char('.')
            + QString::fromLatin1(QByteArray::fromBase64(meta.md5Hash.toLatin1()).toHex()));
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

QCoro::Task<QString> downloadUrlTask(std::shared_ptr<Shared> shared, QString path)
{
    // Asks the server each time and never the cache, so an address cannot be made while the server
    // is out of reach.
    const ObjectMetadata meta = co_await fetchMetadata(shared, path);
    co_return addressOf(meta);
}

} // namespace

// Touches neither the disk nor the server; the cache folder is made by the first download or
// putData() that needs it.
RemoteObjectStorage::RemoteObjectStorage(std::shared_ptr<wire::ServerConnection> connection, QString dataDirectory)
    : shared_(std::make_shared<Shared>())
{
    shared_->connection = std::move(connection);
    shared_->cacheRoot = QDir(dataDirectory).absoluteFilePath(QStringLiteral("storage-cache"));
}

RemoteObjectStorage::~RemoteObjectStorage() = default;

QString RemoteObjectStorage::cacheDirectory() const { return shared_->cacheRoot; }

qint64 RemoteObjectStorage::bytesDownloaded() const { return shared_->downloaded; }

// The reference parameters here and in the methods below need to last only for the call: the
// coroutines take their own copies before they first suspend.
QCoro::Task<ObjectMetadata> RemoteObjectStorage::putData(const QString& path, const QByteArray& data, const QString& contentType)
{
    return putDataTask(shared_, path, data, contentType);
}

QCoro::Task<ObjectMetadata> RemoteObjectStorage::putFile(const QString& path, const QString& localFile, const QString& contentType)
{
    return putFileTask(shared_, path, localFile, contentType);
}

QCoro::Task<QString> RemoteObjectStorage::downloadUrl(const QString& path) { return downloadUrlTask(shared_, path); }

// Works on the text alone, without a request, so a path returned here may name an object that no
// longer exists. Other query items, such as ones a caller appended, are ignored.
std::optional<QString> RemoteObjectStorage::pathFromDownloadUrl(const QString& address) const
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != kScheme || url.host() != kHost || url.path() != kUrlPath)
        return std::nullopt;
    // Decoding stops at the first character outside the Base64url alphabet and gives no value,
    // instead of skipping it and yielding some other path.
    const auto decoded = QByteArray::fromBase64Encoding(QUrlQuery(url).queryItemValue(QStringLiteral("path")).toLatin1(),
        QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const QString path = QString::fromUtf8(*decoded);
    // The address is text from outside, so its path must pass the same check as one given
    // directly; a refused path means "not an address of this store", not an error.
    try {
        LocalObjectStorage::validatePath(path);
    } catch (const StorageError&) {
        return std::nullopt;
    }
    return path;
}

QCoro::Task<QByteArray> RemoteObjectStorage::getData(const QString& path, qint64 maxSize) { return getDataTask(shared_, path, maxSize); }

QCoro::Task<> RemoteObjectStorage::writeToFile(const QString& path, const QString& localFile)
{
    return writeToFileTask(shared_, path, localFile);
}

QCoro::Task<> RemoteObjectStorage::remove(const QString& path) { return removeTask(shared_, path); }

QCoro::Task<ListResult> RemoteObjectStorage::list(const QString& folder) { return listTask(shared_, folder); }

// Not answered from the cache: without a server this fails even for an object that getData() could
// still open.
QCoro::Task<ObjectMetadata> RemoteObjectStorage::metadata(const QString& path) { return fetchMetadata(shared_, path); }

} // namespace platform
