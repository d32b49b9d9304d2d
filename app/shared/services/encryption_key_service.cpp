/*
 * Fetches the signed-in user's field keys and holds them in memory for synchronous use. load looks
 * in memory, then in secure storage, then asks the server; key only reads memory, so load must
 * have finished first. An index in secure storage lists the stored entries, which lets clear
 * remove those that memory does not hold. clear also raises a generation counter, by which a load
 * that was waiting notices that its key is no longer wanted.
 */
#include "app/shared/services/encryption_key_service.h"

#include "app/shared/services/platform_services.h"
#include "app/shared/services/store_access.h"
#include "platform/core/plugin_names.h"
#include "platform/functions/functions.h"
#include "platform/secure_storage/secure_storage.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <stdexcept>

namespace orvello {

namespace {

constexpr qsizetype kKeyBytes = 32;

std::shared_ptr<platform::SecureStorage> secureStorage()
{
    std::shared_ptr<platform::SecureStorage> storage
        = PlatformServices::get<platform::SecureStorage>(platform::plugins::kSecureStorage);
    if (!storage)
        throw platform::SecureStorageError(QStringLiteral("unavailable"),
                                           QStringLiteral("No secure storage on this device"));
    return storage;
}

std::shared_ptr<platform::Functions> functions()
{
    std::shared_ptr<platform::Functions> f = PlatformServices::get<platform::Functions>(platform::plugins::kFunctions);
    if (!f)
        throw platform::FunctionsError(QStringLiteral("unavailable"), QStringLiteral("The server functions are not available."));
    return f;
}

// The key bytes of a Base64 text, or empty when it is not a key.
QByteArray keyBytes(const QString& text)
{
    // With this flag a bad character makes the whole result empty instead of being skipped. A text
    // that decodes to 31 bytes gives empty as well, so callers need to test only isEmpty().
    const QByteArray bytes = QByteArray::fromBase64(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return bytes.size() == kKeyBytes ? bytes : QByteArray();
}

QStringList entriesIn(const std::optional<QString>& index)
{
    QStringList entries;
    if (!index)
        return entries;
    // An index that is not a JSON array reads as an empty list, and values other than strings are
    // passed over.
    for (const QJsonValue& v : QJsonDocument::fromJson(index->toUtf8()).array()) {
        if (v.isString())
            entries << v.toString();
    }
    return entries;
}

QString indexText(const QStringList& entries)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(entries)).toJson(QJsonDocument::Compact));
}

QVariantMap refArgument(const FieldKeyRef& ref)
{
    QVariantMap data;
    data.insert(QStringLiteral("ref"), ref.name());
    return data;
}

} // namespace

EncryptionKeyService& EncryptionKeyService::instance()
{
    static EncryptionKeyService service;
    return service;
}

QString EncryptionKeyService::storageKey(const QString& uid, const FieldKeyRef& ref)
{
    // Used both in memory and in secure storage. With uid "u1" and a ref named "r" it is
    // "orva_field_key/u1/r", so accounts on one device do not share entries.
    return QStringLiteral("orva_field_key/") + uid + u'/' + ref.name();
}

bool EncryptionKeyService::isLoaded(const FieldKeyRef& ref) const
{
    const QString uid = signedInUserId();
    return !uid.isEmpty() && keys_.contains(storageKey(uid, ref));
}

QByteArray EncryptionKeyService::key(const FieldKeyRef& ref) const
{
    const QString uid = signedInUserId();
    const auto it = uid.isEmpty() ? keys_.constEnd() : keys_.constFind(storageKey(uid, ref));
    // Nobody signed in and a key not yet loaded end the same way: both are a caller's error in the
    // order of calls.
    if (it == keys_.constEnd())
        throw std::logic_error("Encryption key not loaded \u2014 ensure the field key is loaded after login.");
    return *it;
}

QCoro::Task<> EncryptionKeyService::load(FieldKeyRef ref)
{
    const QString uid = requireSignedInUser(u"EncryptionKeyService.load");
    // Fixed before the first wait, so a change of account meanwhile cannot file the key under
    // another user.
    const QString entry = storageKey(uid, ref);
    if (keys_.contains(entry))
        co_return;
    // A sign-out while this waits must not leave the key in memory or on
    // the device for whoever signs in next.
    const quint64 generation = generation_;
    const std::shared_ptr<platform::SecureStorage> storage = secureStorage();
    const std::optional<QString> cached = co_await storage->read(entry);
    if (generation != generation_)
        co_return;
    if (cached) {
        const QByteArray bytes = keyBytes(*cached);
        // A stored text that is not a key is no error: the server is asked, and its answer
        // overwrites the entry.
        if (!bytes.isEmpty()) {
            keys_.insert(entry, bytes);
            co_return;
        }
    }

    const std::shared_ptr<platform::Functions> f = functions();
    const QVariantMap data = refArgument(ref);
    const QVariantMap answer = co_await f->call(QStringLiteral("fieldKey"), data);
    if (generation != generation_)
        co_return;
    const QString text = answer.value(QStringLiteral("key")).toString();
    const QByteArray bytes = keyBytes(text);
    if (bytes.isEmpty())
        throw platform::FunctionsError(QStringLiteral("internal"), QStringLiteral("The server sent no usable field key."));
    // Listed before it is written: a sign-out after a crash in between
    // still finds it.
    co_await list(entry, true);
    // A clear ran while the index was being written. The key is not stored yet, so taking it off
    // the list is enough.
    if (generation != generation_) {
        co_await list(entry, false);
        co_return;
    }
    // In memory before the write, so the key is usable even if the write then fails; that error
    // still reaches the caller.
    keys_.insert(entry, bytes);
    co_await storage->write(entry, text);
    // A clear during the write may have removed the entry before it landed;
    // unless a later sign-in has loaded the key again, it goes now.
    if (generation != generation_ && !keys_.contains(entry)) {
        // Removed first, then unlisted: if the removal fails, the index still names the entry for
        // a later clear.
        co_await storage->remove(entry);
        co_await list(entry, false);
    }
}

QCoro::Task<> EncryptionKeyService::list(QString entry, bool listed)
{
    const std::shared_ptr<platform::SecureStorage> storage = secureStorage();
    const QString index = indexKey();
    const std::optional<QString> stored = co_await storage->read(index);
    QStringList entries = entriesIn(stored);
    // Already in the wanted state, so nothing is written. Listing "b" when the index holds ["a"]
    // writes ["a","b"]; listing it again stops here.
    if (entries.contains(entry) == listed)
        co_return;
    if (listed)
        entries << entry;
    else
        entries.removeAll(entry);
    if (entries.isEmpty())
        co_await storage->remove(index);
    else
        co_await storage->write(index, indexText(entries));
}

QCoro::Task<> EncryptionKeyService::clear()
{
    QStringList entries = keys_.keys();
    // Memory is emptied and the generation raised before the first wait, so key fails at once and
    // a waiting load sees the change, even if secure storage then throws.
    keys_.clear();
    ++generation_;
    const std::shared_ptr<platform::SecureStorage> storage = secureStorage();
    const QString index = indexKey();
    const std::optional<QString> listed = co_await storage->read(index);
    // The index adds entries stored in earlier runs or for other accounts, which memory need not
    // hold.
    for (const QString& entry : entriesIn(listed)) {
        if (!entries.contains(entry))
            entries << entry;
    }
    // The one app-wide key earlier versions cached goes with them.
    entries << QStringLiteral("orva_app_enc_key");
    for (const QString& entry : std::as_const(entries))
        co_await storage->remove(entry);
    // Last, so that a failed removal above leaves the index in place and the next clear can find
    // what remains.
    co_await storage->remove(index);
}

} // namespace orvello
