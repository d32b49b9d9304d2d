/*
 * Keeps each object as two files: a small JSON record under objects/, at the object's own path,
 * and the bytes under blobs/, in a file with a random name that the record holds. The public
 * methods run their work on the thread pool through offThread() and rethrow its errors with
 * unwrap(). Uploads and deletes take writeLock, while reads go without it and rely on the record
 * being replaced in one step. An upload therefore writes the new blob, then the record, then drops
 * the old blob; that order must stay.
 */
#include "platform/storage/local/local_object_storage.h"

#include "platform/core/atomic_file.h"
#include "platform/core/local/data_folder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>
#include <QtConcurrent/QtConcurrent>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <variant>

#include <sys/stat.h>

namespace platform {

namespace {

const QString kMetaSuffix = QStringLiteral(".meta.json");
const QString kOctetStream = QStringLiteral("application/octet-stream");
constexpr qsizetype kMaxPathBytes = 1024;
constexpr qint64 kLeftoverGraceSeconds = 60 * 60;
// A segment plus the metadata suffix must fit a file name.
constexpr qsizetype kMaxSegmentBytes = 255 - 10;
// A metadata record is a few hundred bytes; anything far larger is not one.
constexpr qint64 kMaxMetaBytes = 64 * 1024;
// Given to openStored() for blobs, where no size limit applies; records are opened with
// kMaxMetaBytes instead.
constexpr qint64 kAnySize = std::numeric_limits<qint64>::max();

StorageError invalidPath(const QString& why) { return StorageError(QStringLiteral("invalid-path"), why); }
StorageError notFound(const QString& path)
{
    return StorageError(QStringLiteral("object-not-found"), QStringLiteral("No object exists at \"%1\".").arg(path));
}
StorageError ioError(const QString& what) { return StorageError(QStringLiteral("io-error"), what); }

bool isValidUtf16(const QString& text)
{
    // A high half directly followed by a low half is skipped as a pair; a half met any other way
    // fails the text. D83D DE00 passes, while DE00 D83D fails at its first unit.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return false;
    }
    return true;
}

// Matches the names put() makes: 32 lowercase hex digits and perhaps a short suffix. Such a name
// holds no slash, so a record cannot use it to point into another folder.
bool isBlobName(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^[0-9a-f]{32}(\\.[a-z0-9]{1,10})?$"));
    return re.match(name).hasMatch();
}

template <typename T>
using Outcome = std::variant<std::conditional_t<std::is_void_v<T>, std::monostate, T>, StorageError>;

// Runs `fn` on the thread pool. Its StorageError travels back inside the
// result (QFuture carries only QException subclasses) and is rethrown by
// unwrap() on the awaiting thread.
template <typename Fn>
auto offThread(Fn fn) -> QFuture<Outcome<decltype(fn())>>
{
    using T = decltype(fn());
    // StorageError is caught first so that its code survives the trip; other standard exceptions
    // become "io-error" with their own text. The function object is moved into the task, so what
    // it captured by value lives as long as the work does.
    return QtConcurrent::run([fn = std::move(fn)]() -> Outcome<T> {
        try {
            if constexpr (std::is_void_v<T>) {
                fn();
                return std::monostate();
            } else {
                return fn();
            }
        } catch (const StorageError& e) {
            return e;
        } catch (const std::exception& e) {
            return ioError(QString::fromUtf8(e.what()));
        }
    });
}

// T has to be written out at the call, since it cannot be deduced through the conditional type
// inside Outcome. For void the success value is a monostate and there is nothing to return.
template <typename T>
T unwrap(Outcome<T>&& outcome)
{
    if (auto* e = std::get_if<StorageError>(&outcome))
        throw *e;
    if constexpr (!std::is_void_v<T>)
        return std::get<T>(std::move(outcome));
}

} // namespace

// The state and file handling behind the public class. It is held by shared_ptr, and the pool
// tasks keep their own copy, so work already started can finish after the LocalObjectStorage is
// gone.
struct LocalObjectStorage::Shared {
    QString dataRoot;
    QString root;
    // A tree that mirrors the object paths, with one record per object.
    QString objectsRoot;
    // A flat folder; which object a blob belongs to is known from the records alone.
    QString blobsRoot;
    // One writer at a time: uploads and deletes read-modify-write metadata.
    std::mutex writeLock;
    // Under writeLock: the first write of this process clears what a crash
    // left behind.
    bool swept = false;
    // Under writeLock: the bytes of each owner's objects, worked out from the
    // records the first time someone asks and kept with every write after.
    // The records are what counts, so a crash leaves nothing to put right.
    std::optional<std::map<QString, qint64>> owned;

    // What read() found: the metadata, the name of the blob that holds the bytes, and the owner,
    // empty when the record names none.
    struct Stored {
        ObjectMetadata meta;
        QString blob;
        QString owner;
    };

    // The segments must come from validatePath(), as nothing is checked here: {"a", "b.png"}
    // becomes objects/a/b.png.meta.json.
    QString metaFile(const QStringList& segments) const
    {
        return objectsRoot + QLatin1Char('/') + segments.join(QLatin1Char('/')) + kMetaSuffix;
    }
    QString blobFile(const QString& blob) const { return blobsRoot + QLatin1Char('/') + blob; }

    // Guards against symbolic links inside the store: the deepest part of
    // `target` that exists must resolve to a place inside `base`.
    static void ensureInside(const QString& base, const QString& target)
    {
        // Both sides are compared in resolved form, so a data folder that is itself reached
        // through a link still matches.
        const QString canonicalBase = QFileInfo(base).canonicalFilePath();
        if (canonicalBase.isEmpty())
            throw ioError(QStringLiteral("The object store folder is missing."));
        // A path that does not exist has no canonical form, so the probe climbs to a parent that
        // does. With only objects/a present, objects/a/b/c.meta.json is judged by objects/a.
        QString probe = target;
        while (!QFileInfo::exists(probe) && probe.size() > base.size())
            probe = QFileInfo(probe).absolutePath();
        const QString resolved = QFileInfo(probe).canonicalFilePath();
        // The added slash keeps a sibling out: "/d/objects2" starts with "/d/objects" but not with
        // "/d/objects/".
        if (resolved != canonicalBase && !resolved.startsWith(canonicalBase + QLatin1Char('/')))
            throw invalidPath(QStringLiteral("The path leads outside the object store."));
    }

    // objects/ or blobs/ (or storage/ itself) replaced by a link to a folder
    // elsewhere would send uploads, reads and the clearing of leftovers
    // there, where the paths' own checks cannot see it.
    void ensureRootsInside() const
    {
        const QString canonicalData = QFileInfo(dataRoot).canonicalFilePath();
        for (const QString& folder : {objectsRoot, blobsRoot}) {
            const QFileInfo info(folder);
            // A folder not made yet passes, as before the first upload. A link whose target is
            // missing also reports that it does not exist, hence the second test; it then fails
            // below because it resolves to nothing.
            if (!info.exists() && !info.isSymLink())
                continue;
            const QString resolved = info.canonicalFilePath();
            if (canonicalData.isEmpty() || resolved.isEmpty() || !resolved.startsWith(canonicalData + QLatin1Char('/')))
                throw ioError(QStringLiteral("The object store folder %1 leads outside the data folder; nothing is read or written there.")
                                  .arg(folder));
        }
    }

    // Opens a file of the store for reading: never through a symbolic link
    // (one in place of a blob would hand out a file from elsewhere), never
    // anything but a regular file. False when there is no such file.
    static bool openStored(QFile& file, const QString& path, qint64 maxSize)
    {
        // Missing and refused files both read as absent. A failed open throws instead, so that a
        // passing read error is not taken for a deleted object.
        QString why;
        switch (openRegularFile(file, path, maxSize, &why)) {
        case OpenOutcome::Opened:
            return true;
        case OpenOutcome::Missing:
        case OpenOutcome::Refused:
            return false;
        case OpenOutcome::Failed:
            break;
        }
        throw ioError(QStringLiteral("Cannot read the object: ") + why);
    }

    // Caller holds writeLock, which guards swept. The roots are checked before the sweep because
    // the sweep deletes files in them.
    void ensureFolders()
    {
        if (!makePrivateFolder(objectsRoot) || !makePrivateFolder(blobsRoot))
            throw ioError(QStringLiteral("Cannot create the object store folder."));
        ensureRootsInside();
        if (!swept) {
            // Set before the sweep starts, so a Shared sweeps once at most, whatever comes of it.
            swept = true;
            sweepLeftovers();
        }
    }

    // A crash between writing a blob and renaming its metadata into place,
    // or before an old blob is dropped, leaves a blob nothing names; one in
    // the middle of a save leaves a temporary file. Only files older than a
    // grace period go, so another store object on the same folder can be
    // mid-upload without losing its new blob. Caller holds writeLock.
    void sweepLeftovers() const
    {
        // With the grace period of 3600 seconds, a sweep at 12:00 spares whatever was modified at
        // 11:00 or later.
        const QDateTime cutoff = QDateTime::currentDateTimeUtc().addSecs(-kLeftoverGraceSeconds);
        QSet<QString> referenced;
        // A record that cannot be read now may still name a blob: then no
        // blob goes this time.
        bool allRead = true;
        // Hidden files must be included: the record of an object named ".env" is one, and if it
        // were passed over, its blob would look unreferenced and be deleted.
        QDirIterator metas(objectsRoot, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
        while (metas.hasNext()) {
            const QFileInfo entry(metas.next());
            if (entry.fileName().endsWith(kMetaSuffix)) {
                QFile f;
                const OpenOutcome opened = openRegularFile(f, entry.filePath(), kMaxMetaBytes, nullptr);
                if (opened == OpenOutcome::Opened)
                    referenced.insert(QJsonDocument::fromJson(f.read(kMaxMetaBytes)).object().value(QStringLiteral("blob")).toString());
                else if (opened == OpenOutcome::Failed)
                    allRead = false;
            } else if (entry.lastModified().toUTC() < cutoff) {
                // A file in this tree without the record suffix is no object, so once past the
                // grace period it goes as a leftover of an interrupted save.
                QFile::remove(entry.filePath());
            }
        }
        if (!allRead)
            return;
        const QDir blobs(blobsRoot);
        for (const QFileInfo& entry : blobs.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
            if (!referenced.contains(entry.fileName()) && entry.lastModified().toUTC() < cutoff)
                QFile::remove(entry.filePath());
        }
    }

    // The caller has checked ensureRootsInside().
    std::optional<Stored> read(const QStringList& segments, const QString& fullPath) const
    {
        // Returns nothing when there is no usable object and throws when the path leads outside or
        // the record cannot be opened for another reason. The segments must be validated and not
        // empty, since the last one becomes the name.
        const QString file = metaFile(segments);
        ensureInside(objectsRoot, file);
        QFile f;
        if (!openStored(f, file, kMaxMetaBytes))
            return std::nullopt;
        // Text that does not parse gives an empty object, hence an empty blob name, which
        // isBlobName() refuses below.
        const QJsonObject o = QJsonDocument::fromJson(f.read(kMaxMetaBytes)).object();
        const QString blob = o.value(QStringLiteral("blob")).toString();
        // A damaged record, one naming a file that is not ours or a blob
        // that is not a plain file of the store (a link to a file elsewhere)
        // counts as no object rather than a pointer to somewhere else.
        struct stat st {};
        // lstat looks at the entry itself and not at what a link points to, so a link in place of
        // a blob fails the regular-file test.
        if (!isBlobName(blob) || ::lstat(QFile::encodeName(blobFile(blob)).constData(), &st) != 0 || !S_ISREG(st.st_mode))
            return std::nullopt;
        Stored s;
        s.blob = blob;
        s.meta.fullPath = fullPath;
        s.meta.name = segments.last();
        s.meta.contentType = o.value(QStringLiteral("contentType")).toString(kOctetStream);
        // The size comes from the blob on disk; the record does not hold one.
        s.meta.size = st.st_size;
        // A record without times gives 0, the start of 1970 in UTC, rather than an error.
        s.meta.timeCreated = QDateTime::fromMSecsSinceEpoch(o.value(QStringLiteral("timeCreated")).toInteger(), Qt::UTC);
        s.meta.updated = QDateTime::fromMSecsSinceEpoch(o.value(QStringLiteral("updated")).toInteger(), Qt::UTC);
        s.meta.md5Hash = o.value(QStringLiteral("md5Hash")).toString();
        s.owner = o.value(QStringLiteral("owner")).toString();
        return s;
    }

    // Caller holds writeLock.
    void count(const QString& owner, qint64 bytes)
    {
        // Before the totals exist there is nothing to adjust: the first ownedBytes() reads the
        // records, which already reflect this change.
        if (!owned || owner.isEmpty())
            return;
        qint64& total = (*owned)[owner];
        // Replacing a 300-byte object with one of 500 takes an owner at 1000 to 700 and then to
        // 1200. An owner whose total reaches 0 is dropped from the map, which ownedBytes() reads
        // as 0 all the same.
        total = std::max<qint64>(0, total + bytes);
        if (total == 0)
            owned->erase(owner);
    }

    // Caller holds writeLock.
    std::map<QString, qint64>& ownedBytes()
    {
        if (owned)
            return *owned;
        // If this throws, owned stays unset and the next call starts over.
        ensureRootsInside();
        std::map<QString, qint64> totals;
        // The extra 1 skips the slash after the root, so that objects/a/b.png.meta.json yields the
        // object path a/b.png.
        const qsizetype rootLength = objectsRoot.size() + 1;
        QDirIterator metas(objectsRoot, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
        while (metas.hasNext()) {
            const QString file = metas.next();
            if (!file.endsWith(kMetaSuffix))
                continue;
            const QString path = file.mid(rootLength).chopped(kMetaSuffix.size());
            try {
                if (const auto s = read(path.split(QLatin1Char('/')), path); s && !s->owner.isEmpty())
                    totals[s->owner] += s->meta.size;
            } catch (const StorageError&) {
                // Not an object anyone can reach, so nobody's bytes.
            }
        }
        // Assigned when the walk is complete, so count() cannot adjust half a total. The returned
        // reference is valid while the caller keeps writeLock.
        owned = std::move(totals);
        return *owned;
    }

    // The lookup for calls that need the object to exist: it validates the path, checks the roots
    // as read() demands, and turns an empty answer into "object-not-found". It takes no lock, so
    // remove() can call it while holding writeLock.
    Stored require(const QString& path) const
    {
        const QStringList segments = validatePath(path);
        ensureRootsInside();
        auto s = read(segments, segments.join(QLatin1Char('/')));
        if (!s)
            throw notFound(path);
        return *s;
    }

    // `writeBytes` fills the open blob file and returns the MD5 digest.
    template <typename WriteBytes>
    ObjectMetadata put(const QString& path, QString contentType, WriteBytes writeBytes, const QString& owner = {})
    {
        // The path is checked before the lock is taken or a folder made, so a bad path leaves no
        // trace.
        const QStringList segments = validatePath(path);
        const QString fullPath = segments.join(QLatin1Char('/'));
        // Held to the end, the copying of the bytes included, so a long upload makes other
        // uploads, deletes and owner totals wait.
        std::lock_guard<std::mutex> lock(writeLock);
        ensureFolders();
        const QString file = metaFile(segments);
        // Checked before the folders are made, so that none is created through a link, and again
        // afterwards, when the parts that were missing exist and can be resolved.
        ensureInside(objectsRoot, file);
        if (!makePrivateFolder(QFileInfo(file).absolutePath()))
            throw ioError(QStringLiteral("Cannot create the folder of \"%1\".").arg(fullPath));
        ensureInside(objectsRoot, file);

        const std::optional<Stored> previous = read(segments, fullPath);
        // The suffix is carried over when it is short and plain: "notes.TXT" gives a blob ending
        // in ".txt", and "a.my-ext" gives one without a suffix. isBlobName() must accept whatever
        // is built here, or the new object could not be read back.
        const QString suffix = QFileInfo(segments.last()).suffix().toLower();
        static const QRegularExpression safeSuffix(QStringLiteral("^[a-z0-9]{1,10}$"));
        // A fresh name for each upload leaves the old blob untouched while the new one is written,
        // so readers keep getting the old version.
        const QString blob = QUuid::createUuid().toString(QUuid::Id128)
            + (safeSuffix.match(suffix).hasMatch() ? QLatin1Char('.') + suffix : QString());

        AtomicFile blobOut(blobFile(blob), {.permissions = kPrivateFilePermissions, .makeFolder = false});
        if (!blobOut.open())
            throw ioError(QStringLiteral("Cannot write the object: ") + blobOut.errorString());
        // If this throws, no record has been touched and an object already at the path stays as it
        // was.
        const QByteArray md5 = writeBytes(blobOut);
        if (!blobOut.commit())
            throw ioError(QStringLiteral("Cannot write the object: ") + blobOut.errorString());

        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (contentType.trimmed().isEmpty())
            contentType = kOctetStream;
        // Replacing an object keeps its creation time; updated moves to now.
        const qint64 created = previous ? previous->meta.timeCreated.toMSecsSinceEpoch() : now;
        QJsonObject record{
            {QStringLiteral("blob"), blob},
            {QStringLiteral("contentType"), contentType},
            {QStringLiteral("timeCreated"), created},
            {QStringLiteral("updated"), now},
            {QStringLiteral("md5Hash"), QString::fromLatin1(md5.toBase64())},
        };
        // Without an owner the key is left out. Replacing an owned object through putData() or
        // putFile() therefore leaves it owned by nobody, and its bytes leave the former owner's
        // total.
        if (!owner.isEmpty())
            record.insert(QStringLiteral("owner"), owner);
        // The upload takes effect here. Until the record is replaced, the path still leads to the
        // old blob; on failure the new blob, which no record names, is removed again.
        if (const QString error = writeFileAtomically(file, QJsonDocument(record).toJson(QJsonDocument::Compact),
                {.permissions = kPrivateFilePermissions, .makeFolder = false});
            !error.isEmpty()) {
            QFile::remove(blobFile(blob));
            throw ioError(QStringLiteral("Cannot write the object's metadata: ") + error);
        }
        // The old blob goes after the new record is in place; the other way round, a crash in
        // between would leave a record that names a missing file. If the removal fails, the blob
        // is an unreferenced leftover for a later sweep.
        if (previous) {
            QFile::remove(blobFile(previous->blob));
            count(previous->owner, -previous->meta.size);
        }

        ObjectMetadata meta;
        meta.fullPath = fullPath;
        meta.name = segments.last();
        meta.contentType = contentType;
        meta.size = QFileInfo(blobFile(blob)).size();
        meta.timeCreated = QDateTime::fromMSecsSinceEpoch(created, Qt::UTC);
        meta.updated = QDateTime::fromMSecsSinceEpoch(now, Qt::UTC);
        meta.md5Hash = QString::fromLatin1(md5.toBase64());
        count(owner, meta.size);
        return meta;
    }
};

// Splits a path into its parts or throws "invalid-path". With folder set, one trailing slash is
// allowed and an empty path means the root: "photos/" gives {"photos"} and "/" gives an empty
// list, but "photos//" is refused for its empty part. Without folder, the result has at least one
// part, which read() and put() rely on.
QStringList LocalObjectStorage::validatePath(const QString& path, bool folder)
{
    QString p = path;
    if (folder && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    if (p.isEmpty()) {
        if (folder)
            return {};
        throw invalidPath(QStringLiteral("An object path may not be empty."));
    }
    // Measured in UTF-8 bytes, not characters, so a letter such as "é" counts as two.
    if (p.toUtf8().size() > kMaxPathBytes)
        throw invalidPath(QStringLiteral("The object path is too long."));
    if (p.startsWith(QLatin1Char('/')))
        throw invalidPath(QStringLiteral("An object path may not start with \"/\"."));
    // UTF-8 turns every unpaired half of a UTF-16 pair into the same "?",
    // so two different paths would name one file.
    if (!isValidUtf16(p))
        throw invalidPath(QStringLiteral("An object path must be valid Unicode (it holds an unpaired surrogate)."));
    for (const QChar c : p) {
        if (c == QLatin1Char('\\'))
            throw invalidPath(QStringLiteral("An object path may not contain \"\\\"."));
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            throw invalidPath(QStringLiteral("An object path may not contain control characters."));
    }
    const QStringList segments = p.split(QLatin1Char('/'));
    for (const QString& s : segments) {
        if (s.isEmpty())
            throw invalidPath(QStringLiteral("An object path may not contain empty parts."));
        // The parts are joined into a file path as they stand, so ".." would climb out of the
        // folder.
        if (s == QLatin1String(".") || s == QLatin1String(".."))
            throw invalidPath(QStringLiteral("An object path may not contain \".\" or \"..\"."));
        // 245 bytes pass: with the ten of the suffix they make a file name of 255.
        if (s.toUtf8().size() > kMaxSegmentBytes)
            throw invalidPath(QStringLiteral("A part of the object path is too long."));
    }
    return segments;
}

LocalObjectStorage::LocalObjectStorage(const QString& dataDirectory)
    : shared_(std::make_shared<Shared>())
{
    // The constructor works out paths and does not touch the disk; the folders are made by the
    // first upload. Absolute paths keep the store in place if the working directory changes later.
    shared_->dataRoot = QDir::cleanPath(QDir(dataDirectory).absolutePath());
    shared_->root = QDir(dataDirectory).absoluteFilePath(QStringLiteral("storage"));
    shared_->objectsRoot = shared_->root + QStringLiteral("/objects");
    shared_->blobsRoot = shared_->root + QStringLiteral("/blobs");
}

QString LocalObjectStorage::rootDirectory() const { return shared_->root; }

QCoro::Task<ObjectMetadata> LocalObjectStorage::putData(const QString& path, const QByteArray& data, const QString& contentType)
{
    auto shared = shared_;
    // Everything is captured by value: the reference parameters may be gone while the pool thread
    // still runs, and the task uses shared instead of this.
    auto future = offThread([shared, path, data, contentType] {
        return shared->put(path, contentType, [&data](AtomicFile& out) {
            if (!out.write(data))
                throw ioError(QStringLiteral("Cannot write the object: ") + out.errorString());
            return QCryptographicHash::hash(data, QCryptographicHash::Md5);
        });
    });
    co_return unwrap<ObjectMetadata>(co_await future);
}

QCoro::Task<ObjectMetadata> LocalObjectStorage::putFile(const QString& path, const QString& localFile, const QString& contentType)
{
    // An empty owner means the bytes count toward nobody's total.
    co_return co_await putFileAs(QString(), path, localFile, contentType);
}

QCoro::Task<ObjectMetadata> LocalObjectStorage::putFileAs(
    const QString& owner, const QString& path, const QString& localFile, const QString& contentType)
{
    auto shared = shared_;
    QString type = contentType;
    // Guessed from the local file's extension, not from its content or the object path, so
    // "photo.png" gives image/png. A type that the caller names is kept.
    if (type.trimmed().isEmpty())
        type = QMimeDatabase().mimeTypeForFile(localFile, QMimeDatabase::MatchExtension).name();
    auto future = offThread([shared, owner, path, localFile, type] {
        // Opened before put() is called, so an unreadable source fails without taking the lock or
        // making a folder.
        QFile in(localFile);
        if (!in.open(QIODevice::ReadOnly))
            throw StorageError(QStringLiteral("file-not-found"), QStringLiteral("Cannot read the file to upload: ") + in.errorString());
        return shared->put(path, type, [&in](AtomicFile& out) {
            QCryptographicHash md5(QCryptographicHash::Md5);
            // Copied in pieces of 65536 bytes, hashing along the way, so memory use does not grow
            // with the file. A file of 150000 bytes takes pieces of 65536, 65536 and 18928.
            while (!in.atEnd()) {
                const QByteArray chunk = in.read(1 << 16);
                // An empty piece counts as a failure when the file also reports an error.
                if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
                    throw ioError(QStringLiteral("Cannot read the file to upload: ") + in.errorString());
                md5.addData(chunk);
                if (!out.write(chunk))
                    throw ioError(QStringLiteral("Cannot write the object: ") + out.errorString());
            }
            return md5.result();
        }, owner);
    });
    co_return unwrap<ObjectMetadata>(co_await future);
}

QCoro::Task<ObjectMetadata> LocalObjectStorage::metadata(const QString& path)
{
    auto shared = shared_;
    auto future = offThread([shared, path] { return shared->require(path).meta; });
    co_return unwrap<ObjectMetadata>(co_await future);
}

QCoro::Task<QString> LocalObjectStorage::downloadUrl(const QString& path)
{
    auto shared = shared_;
    auto future = offThread([shared, path] {
        const Shared::Stored s = shared->require(path);
        // The address names the blob of this version, so it stops working once the object is
        // replaced or removed. The path in the query is what leads back to the object: "a/b" is
        // carried as "YS9i".
        QUrl url = QUrl::fromLocalFile(shared->blobFile(s.blob));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("alt"), QStringLiteral("media"));
        // Base64url: nothing in it needs escaping in a query.
        query.addQueryItem(QStringLiteral("path"),
            QString::fromLatin1(s.meta.fullPath.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)));
        url.setQuery(query);
        return url.toString(QUrl::FullyEncoded);
    });
    co_return unwrap<QString>(co_await future);
}

// The reverse of downloadUrl(). It does its file access on the calling thread, and whatever does
// not fit gives nothing instead of an error.
std::optional<QString> LocalObjectStorage::pathFromDownloadUrl(const QString& address) const
{
    const QUrl url(address);
    if (!url.isValid() || !url.isLocalFile())
        return std::nullopt;
    const QFileInfo file(url.toLocalFile());
    // The file must lie directly in blobs/ under a blob's name, which turns away other local files
    // before the disk is consulted.
    if (file.absolutePath() != shared_->blobsRoot || !isBlobName(file.fileName()))
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(QUrlQuery(url).queryItemValue(QStringLiteral("path")).toLatin1(),
        QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const QString path = QString::fromUtf8(*decoded);
    try {
        const QStringList segments = validatePath(path);
        shared_->ensureRootsInside();
        const auto stored = shared_->read(segments, path);
        // The record must still name this very blob. That refuses an address from before a
        // replacement, and one that pairs the blob of one object with the path of another.
        if (stored && stored->blob == file.fileName())
            return path;
    } catch (const StorageError&) {
    }
    return std::nullopt;
}

QCoro::Task<QByteArray> LocalObjectStorage::getData(const QString& path, qint64 maxSize)
{
    auto shared = shared_;
    auto future = offThread([shared, path, maxSize] {
        const Shared::Stored s = shared->require(path);
        QFile f;
        // The record was read a moment before without the lock, so the blob may have gone since;
        // that is reported as an object that does not exist.
        if (!Shared::openStored(f, shared->blobFile(s.blob), kAnySize))
            throw notFound(path);
        // Tested before reading, so an oversized object is not loaded into memory. One of exactly
        // maxSize bytes passes.
        if (f.size() > maxSize)
            throw StorageError(QStringLiteral("download-size-exceeded"),
                QStringLiteral("The object is larger than %1 bytes.").arg(maxSize));
        return f.readAll();
    });
    co_return unwrap<QByteArray>(co_await future);
}

QCoro::Task<LocalObjectStorage::Chunk> LocalObjectStorage::readChunk(const QString& path, qint64 offset, qint64 length)
{
    auto shared = shared_;
    auto future = offThread([shared, path, offset, length] {
        if (offset < 0 || length < 0)
            throw StorageError(QStringLiteral("invalid-argument"), QStringLiteral("A negative offset or length."));
        const Shared::Stored s = shared->require(path);
        QFile f;
        if (!Shared::openStored(f, shared->blobFile(s.blob), kAnySize))
            throw notFound(path);
        Chunk chunk;
        chunk.meta = s.meta;
        // The open file is the version the metadata names, even if an upload
        // replaces (and unlinks) it while we read.
        chunk.meta.size = f.size();
        // An offset at or past the end gives empty data with the metadata, not an error. For a
        // 10-byte object, offset 8 and length 5 return the last 2 bytes.
        if (offset < f.size()) {
            if (!f.seek(offset))
                throw ioError(QStringLiteral("Cannot read the object: ") + f.errorString());
            chunk.data = f.read(length);
            if (chunk.data.isEmpty() && length > 0 && f.error() != QFileDevice::NoError)
                throw ioError(QStringLiteral("Cannot read the object: ") + f.errorString());
        }
        return chunk;
    });
    co_return unwrap<Chunk>(co_await future);
}

QCoro::Task<> LocalObjectStorage::writeToFile(const QString& path, const QString& localFile)
{
    auto shared = shared_;
    auto future = offThread([shared, path, localFile] {
        const Shared::Stored s = shared->require(path);
        QFile in;
        if (!Shared::openStored(in, shared->blobFile(s.blob), kAnySize))
            throw notFound(path);
        AtomicFile out(localFile, {.makeFolder = false});
        if (!out.open())
            throw ioError(QStringLiteral("Cannot write the file: ") + out.errorString());
        while (!in.atEnd()) {
            const QByteArray chunk = in.read(1 << 16);
            if (!out.write(chunk))
                throw ioError(QStringLiteral("Cannot write the file: ") + out.errorString());
        }
        if (!out.commit())
            throw ioError(QStringLiteral("Cannot write the file: ") + out.errorString());
    });
    unwrap<void>(co_await future);
}

QCoro::Task<> LocalObjectStorage::remove(const QString& path)
{
    auto shared = shared_;
    auto future = offThread([shared, path] {
        // Held from the lookup to the last folder, so that an upload cannot replace the record in
        // between or lose the folder it has just made.
        std::lock_guard<std::mutex> lock(shared->writeLock);
        const QStringList segments = validatePath(path);
        const Shared::Stored s = shared->require(path);
        const QString file = shared->metaFile(segments);
        // The record goes first, and with it the object. If the blob's removal then fails, it is a
        // leftover nothing names, whereas the reverse order could leave a record without its
        // bytes.
        if (!QFile::remove(file))
            throw ioError(QStringLiteral("Cannot delete the object."));
        QFile::remove(shared->blobFile(s.blob));
        shared->count(s.owner, -s.meta.size);
        // Empty folders would otherwise be listed as prefixes.
        QDir dir = QFileInfo(file).absoluteDir();
        // A folder that goes under us (another removal, or the whole store
        // being taken away) ends the walk: a missing folder reads as empty,
        // and climbing from it would never reach the root.
        while (dir.absolutePath().startsWith(shared->objectsRoot + u'/') && dir.isEmpty()) {
            // The name is taken before moving up because rmdir() works from the parent. It removes
            // empty folders alone, so one that gained an entry ends the walk. After a/b/c.txt, a/b
            // goes and then a, but not objects/ itself.
            const QString name = dir.dirName();
            if (!dir.cdUp() || !dir.rmdir(name))
                break;
        }
    });
    unwrap<void>(co_await future);
}

QCoro::Task<qint64> LocalObjectStorage::ownedBytes(const QString& owner, const QString& except)
{
    auto shared = shared_;
    auto future = offThread([shared, owner, except] {
        // Needed for reading too: the first call fills the totals, and uploads and deletes change
        // them.
        std::lock_guard<std::mutex> lock(shared->writeLock);
        const auto& owned = shared->ownedBytes();
        const auto it = owned.find(owner);
        qint64 total = it != owned.end() ? it->second : 0;
        // Gives the total as it would be without the object at except, if that object is the
        // owner's: 900 bytes with one of 200 excepted give 700. An except that does not exist
        // changes nothing, and an invalid one throws only when the owner has bytes at all.
        if (!except.isEmpty() && total > 0) {
            const QStringList segments = validatePath(except);
            shared->ensureRootsInside();
            if (const auto s = shared->read(segments, segments.join(QLatin1Char('/'))); s && s->owner == owner)
                total -= s->meta.size;
        }
        return std::max<qint64>(0, total);
    });
    co_return unwrap<qint64>(co_await future);
}

QCoro::Task<ListResult> LocalObjectStorage::list(const QString& folder)
{
    auto shared = shared_;
    auto future = offThread([shared, folder] {
        const QStringList segments = validatePath(folder, true);
        // Put before each name to make full paths: "a/b" becomes "a/b/", and the root gives an
        // empty prefix.
        const QString prefix = segments.isEmpty() ? QString() : segments.join(QLatin1Char('/')) + QLatin1Char('/');
        const QString dirPath = segments.isEmpty() ? shared->objectsRoot : shared->objectsRoot + QLatin1Char('/') + segments.join(QLatin1Char('/'));
        ListResult result;
        shared->ensureRootsInside();
        // A folder that does not exist gives an empty list, the same as one with nothing in it.
        if (!QFileInfo(dirPath).isDir())
            return result;
        Shared::ensureInside(shared->objectsRoot, dirPath);
        const QDir dir(dirPath);
        for (const QFileInfo& entry : dir.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
            if (entry.isSymLink())
                continue;
            if (entry.isDir()) {
                // Prefixes are given without a trailing slash: listing "a" with a subfolder b
                // yields "a/b".
                if (!QDir(entry.filePath()).isEmpty())
                    result.prefixes << prefix + entry.fileName();
            } else if (entry.fileName().endsWith(kMetaSuffix) && entry.fileName().size() > kMetaSuffix.size()) {
                const QString name = entry.fileName().chopped(kMetaSuffix.size());
                // The record is read, not just seen, so an object whose record is damaged or whose
                // blob is gone is left out, as it would be for metadata(). This costs opening one
                // record per object listed.
                if (shared->read(segments + QStringList{name}, prefix + name))
                    result.items << prefix + name;
            }
        }
        return result;
    });
    co_return unwrap<ListResult>(co_await future);
}

} // namespace platform
