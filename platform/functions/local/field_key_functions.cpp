/*
 * Hands out the keys that protect encrypted fields and reads back values in the older encrypted
 * form. "fieldKey" turns the caller's ref into a path, checks group membership where needed, and
 * fetches or creates the key there in a transaction. "decryptLegacyFields" has the reader decide
 * whether the caller may see a document, collects the old-form texts from the named fields and
 * decrypts them with the key in _config/encryption. Registration has to come first, as it sets up
 * libsodium, whose random source makes the new keys.
 */
#include "platform/functions/local/field_key_functions.h"

#include "platform/docstore/document_store.h"
#include "platform/functions/functions.h"

#include <openssl/evp.h>
#include <sodium.h>

#include <QSet>
#include <QStringList>
#include <QVariantList>

#include <algorithm>
#include <array>
#include <memory>

namespace platform {

namespace {

// The raw length. Keys are stored and sent as Base64, which makes 44 characters of 32 bytes.
constexpr int kKeyBytes = 32;
// A document holds a few dozen encrypted values; these bound what one call
// may make the server walk and decrypt.
constexpr qsizetype kMaxFields = 64;
// Counts distinct texts, because they are gathered in a set.
constexpr int kMaxValues = 2000;
// The value a field names is depth 0, so elements down to depth 8 are looked at and anything
// deeper is passed over.
constexpr int kMaxDepth = 8;

QString key(const char* name) { return QString::fromLatin1(name); }

FunctionsError refused(const char* code, const QString& message) { return FunctionsError(key(code), message); }

// Turns the store's exception into a bool, so that it can serve as a predicate in
// documentPathOrThrow.
bool isSegment(const QString& text)
{
    if (text.isEmpty())
        return false;
    try {
        docstore::DocumentStore::checkSegment(text);
        return true;
    } catch (const docstore::StoreError&) {
        return false;
    }
}

QStringList idList(const docstore::DocumentSnapshot& doc, const char* field)
{
    QStringList ids;
    for (const docstore::Value& v : doc.get(field).toArray()) {
        if (v.isString())
            ids << v.toString();
    }
    return ids;
}

// As the access rules read a group: its administrators are `admins`, else
// its creator. Archived members are not asked for: they have left.
bool mayHoldGroupKey(const docstore::DocumentSnapshot& group, const QString& uid)
{
    if (!group.exists())
        return false;
    if (idList(group, "members").contains(uid))
        return true;
    // The creator counts only while `admins` is empty. With admins ["b"] and createdBy "a", "a" is
    // let in only by being listed in `members`.
    QStringList admins = idList(group, "admins");
    if (admins.isEmpty() && group.get("createdBy").isString())
        admins << group.get("createdBy").toString();
    return admins.contains(uid);
}

QString newKey()
{
    std::array<unsigned char, kKeyBytes> bytes {};
    randombytes_buf(bytes.data(), bytes.size());
    const QString text = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes.data()), kKeyBytes).toBase64());
    // Wipes the raw bytes before the stack slot is reused; a plain memset here could be optimised
    // away.
    sodium_memzero(bytes.data(), bytes.size());
    return text;
}

// Decoding is strict: one illegal character gives an empty array, whose size is not 32, so damaged
// text is not taken for a shorter or different key.
bool isKey(const docstore::Value& value)
{
    return value.isString()
        && QByteArray::fromBase64(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors).size() == kKeyBytes;
}

// Outside the coroutine: GCC 12 rejects a braced map inside one.
docstore::Map keyDocument(const QString& text) { return docstore::Map {{key("key"), docstore::Value(text)}}; }

// Gives the stored key if it is sound, fails if a document exists without a sound key, and makes a
// new one only when there is no document at all.
QCoro::Task<QString> keptOrNew(docstore::Transaction& tx, docstore::DocumentReference doc)
{
    const docstore::DocumentSnapshot current = co_await tx.get(doc);
    const docstore::Value stored = current.get("key");
    if (isKey(stored))
        co_return stored.toString();
    // A damaged entry is not replaced: values written under the key it
    // held would be lost for good, and an operator can still mend it.
    if (current.exists())
        throw refused("internal", QStringLiteral("The stored field key is damaged."));
    // The read above belongs to the same transaction as this write, which is what keeps two
    // callers from each settling on a key of their own.
    const QString made = newKey();
    tx.set(doc, keyDocument(made));
    co_return made;
}

QCoro::Task<QVariantMap> fieldKey(std::shared_ptr<docstore::DocumentStore> store, CallContext context, QVariantMap data)
{
    if (!context.signedIn())
        throw refused("unauthenticated", QStringLiteral("Sign in to read encrypted details."));
    // A ref that is not text becomes empty, and fieldKeyPath answers that with an empty path.
    const QVariant refValue = data.value(key("ref"));
    const QString ref = refValue.typeId() == QMetaType::QString ? refValue.toString() : QString();
    // The account path is built from the signed-in uid and not from the data, so "user" can only
    // mean the caller's own key.
    const QString path = fieldKeyPath(context.uid, ref);
    if (path.isEmpty())
        throw refused("invalid-argument", QStringLiteral("ref must be \"user\" or \"group:\" followed by a group id."));
    if (!store)
        throw refused("unavailable", QStringLiteral("The document store is not available."));

    if (ref != u"user") {
        // Skips the six characters of "group:", so "group:g1" reads groups/g1. fieldKeyPath has
        // already checked that the rest is one segment.
        const docstore::DocumentReference groupRef = store->doc(QStringLiteral("groups/") + ref.mid(6));
        const docstore::DocumentSnapshot group = co_await groupRef.get();
        if (!mayHoldGroupKey(group, context.uid))
            throw refused("permission-denied", QStringLiteral("Only the group's members read its encrypted details."));
    }

    const docstore::DocumentReference doc = store->doc(path);
    // In a transaction: two computers asking at once for a key not made yet
    // must end up with the same one.
    const std::function<QCoro::Task<QString>(docstore::Transaction&)> body
        = [doc](docstore::Transaction& tx) { return keptOrNew(tx, doc); };
    // The result is the key now in force, whether it was found or made by this call.
    const QString made = co_await store->runTransaction<QString>(body);
    QVariantMap answer;
    answer.insert(key("key"), made);
    co_return answer;
}

// The older form: "enc:" Base64(16-byte IV) ":" Base64(AES-CBC, PKCS7).
bool isLegacyValue(const QString& text) { return text.startsWith(u"enc:") && !text.startsWith(u"enc:v2:"); }

// Expects text that isLegacyValue accepts. Every failure gives nullopt, so one unreadable value
// does not stop the others from being decrypted.
std::optional<QString> decryptLegacy(const QByteArray& rawKey, const QString& stored)
{
    // Drops "enc:" and expects exactly two parts, the IV and the ciphertext. A colon cannot occur
    // inside Base64, so splitting on it is unambiguous.
    const QStringList parts = stored.mid(4).split(u':');
    if (parts.size() != 2)
        return std::nullopt;
    const QByteArray iv = QByteArray::fromBase64(parts[0].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray ct = QByteArray::fromBase64(parts[1].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // AES works in 16-byte blocks: CBC needs an IV of one block, and padded ciphertext is at least
    // one whole block.
    if (iv.size() != 16 || ct.isEmpty() || ct.size() % 16 != 0)
        return std::nullopt;
    // The key's length picks the AES variant. Any other length, including 0 for a missing key,
    // leaves no cipher and the value is given up.
    const EVP_CIPHER* cipher = rawKey.size() == 16 ? EVP_aes_128_cbc()
        : rawKey.size() == 24                      ? EVP_aes_192_cbc()
        : rawKey.size() == 32                      ? EVP_aes_256_cbc()
                                                   : nullptr;
    if (!cipher)
        return std::nullopt;
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx)
        return std::nullopt;
    // The spare block is room OpenSSL may need, since an update can write up to one block more
    // than it was given.
    QByteArray plain(ct.size() + 16, Qt::Uninitialized);
    int written = 0;
    int tail = 0;
    const auto* in = reinterpret_cast<const unsigned char*>(ct.constData());
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    // The steps run in this order and stop at the first failure. The last one checks and strips
    // the padding, and usually fails when the key is wrong.
    if (EVP_DecryptInit_ex(ctx.get(), cipher, nullptr, reinterpret_cast<const unsigned char*>(rawKey.constData()),
            reinterpret_cast<const unsigned char*>(iv.constData()))
            != 1
        || EVP_DecryptUpdate(ctx.get(), out, &written, in, static_cast<int>(ct.size())) != 1
        || EVP_DecryptFinal_ex(ctx.get(), out + written, &tail) != 1) {
        // Blocks may already have been decrypted by the time a later step fails, so the buffer is
        // wiped on this way out too.
        sodium_memzero(plain.data(), static_cast<size_t>(plain.size()));
        return std::nullopt;
    }
    // For a 20-byte text the ciphertext has 32 bytes: the update writes 16 and holds back the last
    // block, the final step adds 4, and the length becomes 20.
    plain.truncate(written + tail);
    // Malformed UTF-8 reads with replacement characters, as it always has.
    const QString text = QString::fromUtf8(plain);
    // `text` is a separate copy, so it survives the wipe.
    sodium_memzero(plain.data(), static_cast<size_t>(plain.size()));
    return text;
}

// Walks arrays and maps and keeps each old-form text once, however often it occurs. At a limit it
// stops quietly, and what was found so far is still used.
void collectLegacy(const docstore::Value& value, int depth, QSet<QString>& found)
{
    if (depth > kMaxDepth || found.size() >= kMaxValues)
        return;
    if (value.isString()) {
        if (isLegacyValue(value.toString()))
            found.insert(value.toString());
    } else if (value.isArray()) {
        for (const docstore::Value& element : value.toArray())
            collectLegacy(element, depth + 1, found);
    } else if (value.isMap()) {
        for (const auto& [name, element] : value.toMap())
            collectLegacy(element, depth + 1, found);
    }
}

// The value at a dotted path of plain map keys, or null.
docstore::Value valueAt(const docstore::Map& data, const QString& fieldPath)
{
    // "passport.number" looks up "passport", which must be a map, and then "number" inside it.
    const QStringList names = fieldPath.split(u'.');
    const docstore::Map* map = &data;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const auto it = map->find(names[i]);
        if (it == map->end())
            return {};
        if (i + 1 == names.size())
            return it->second;
        if (!it->second.isMap())
            return {};
        // Points into `data` without copying; only the value finally returned is copied.
        map = &it->second.toMap();
    }
    return {};
}

QStringList fieldsOrThrow(const QVariant& value)
{
    // A list as JSON brings it, or as a caller in this process may pass it.
    const bool isList = value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList;
    const QVariantList list = value.toList();
    if (!isList || list.isEmpty() || list.size() > kMaxFields)
        throw refused("invalid-argument", QStringLiteral("fields must list 1 to 64 field names."));
    QStringList fields;
    for (const QVariant& v : list) {
        const QString name = v.typeId() == QMetaType::QString ? v.toString() : QString();
        // Splitting shows empty names anywhere in the path: ".a", "a..b" and "a." each produce an
        // empty part and are refused.
        if (name.isEmpty() || name.size() > 200 || name.split(u'.').contains(QString()))
            throw refused("invalid-argument", QStringLiteral("Each field is a non-empty name."));
        fields << name;
    }
    return fields;
}

QString documentPathOrThrow(const QVariant& value)
{
    const QString path = value.typeId() == QMetaType::QString ? value.toString() : QString();
    const QStringList segments = path.split(u'/');
    // Collections and documents alternate, so a document has an even number of segments: users/u1
    // has two, while users/u1/productGroups has three and names a collection.
    if (path.isEmpty() || path.size() > 1000 || segments.size() % 2 != 0
        || !std::all_of(segments.begin(), segments.end(), isSegment))
        throw refused("invalid-argument", QStringLiteral("path must name a document."));
    return path;
}

QCoro::Task<QVariantMap> decryptLegacyFields(
    std::shared_ptr<docstore::DocumentStore> store, DocumentReader reader, CallContext context, QVariantMap data)
{
    if (!context.signedIn())
        throw refused("unauthenticated", QStringLiteral("Sign in to read encrypted details."));
    const QString path = documentPathOrThrow(data.value(key("path")));
    const QStringList fields = fieldsOrThrow(data.value(key("fields")));
    if (!store)
        throw refused("unavailable", QStringLiteral("The document store is not available."));
    // The operators' key is not under any rule a client passes: the rules
    // of the document are asked here instead, on the caller's behalf, and
    // only what they would show the caller is looked in.
    ReadableDocument doc;
    if (reader)
        doc = co_await reader(context, path);
    // The path may be up to 1000 characters long; the message repeats at most 200 of them.
    if (!doc.allowed)
        throw refused("permission-denied", QStringLiteral("Missing or insufficient permissions to read %1.").arg(path.left(200)));

    QSet<QString> found;
    // A readable document that does not exist has no data, and the answer is then an empty list,
    // not a failure.
    if (doc.data) {
        for (const QString& field : fields)
            collectLegacy(valueAt(*doc.data, field), 0, found);
    }
    QVariantList values;
    // The operators' key is fetched only when there is something to decrypt.
    if (!found.isEmpty()) {
        const docstore::DocumentReference configRef = store->doc(QStringLiteral("_config/encryption"));
        const docstore::DocumentSnapshot config = co_await configRef.get();
        const docstore::Value keyText = config.get("key");
        // A missing or malformed key leaves this empty. decryptLegacy then gives up on each value
        // and the list stays empty.
        QByteArray rawKey = keyText.isString()
            ? QByteArray::fromBase64(keyText.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors)
            : QByteArray();
        for (const QString& stored : std::as_const(found)) {
            if (const std::optional<QString> plain = decryptLegacy(rawKey, stored)) {
                QVariantMap entry;
                // A set has no fixed order and unreadable values are left out, so each entry
                // carries its stored text for the client to match on, not a position.
                entry.insert(key("stored"), stored);
                entry.insert(key("plain"), *plain);
                values << entry;
            }
        }
        if (!rawKey.isEmpty())
            sodium_memzero(rawKey.data(), static_cast<size_t>(rawKey.size()));
    }
    QVariantMap answer;
    answer.insert(key("values"), values);
    co_return answer;
}

QCoro::Task<ReadableDocument> readAsStored(std::shared_ptr<docstore::DocumentStore> store, QString path)
{
    if (!store)
        throw refused("unavailable", QStringLiteral("The document store is not available."));
    const docstore::DocumentReference ref = store->doc(path);
    const docstore::DocumentSnapshot snapshot = co_await ref.get();
    ReadableDocument doc;
    doc.allowed = true;
    if (snapshot.exists())
        doc.data = snapshot.data();
    co_return doc;
}

} // namespace

// Maps a ref to the document holding its key; an empty result means the ref or the id is unusable.
// For example, "group:g1" gives _server/fieldKeys/groupKeys/g1.
QString fieldKeyPath(const QString& ownerUid, const QString& ref)
{
    if (ref == u"user")
        return isSegment(ownerUid) ? QStringLiteral("_server/fieldKeys/accountKeys/") + ownerUid : QString();
    if (ref.startsWith(u"group:") && isSegment(ref.mid(6)))
        return QStringLiteral("_server/fieldKeys/groupKeys/") + ref.mid(6);
    return {};
}

// Ignores who is calling and reports each document as allowed, so installing it is a decision to
// let any signed-in caller have any document looked in.
DocumentReader unruledReader(FieldKeyStoreProvider store)
{
    return [store](CallContext, QString path) { return readAsStored(store ? store() : nullptr, std::move(path)); };
}

void registerFieldKeyFunctions(Functions& functions, FieldKeyStoreProvider store, DocumentReader reader)
{
    // Returns 1 when the library is already set up, so registering again is fine; only a negative
    // result is a failure.
    if (sodium_init() < 0)
        throw refused("internal", QStringLiteral("The random source could not be set up."));
    // The handlers keep copies of the providers and ask for the store on every call, so it need
    // not exist yet at registration.
    functions.registerHandler(QStringLiteral("fieldKey"), [store](CallContext context, QVariantMap data) {
        return fieldKey(store ? store() : nullptr, std::move(context), std::move(data));
    });
    functions.registerHandler(QStringLiteral("decryptLegacyFields"), [store, reader](CallContext context, QVariantMap data) {
        return decryptLegacyFields(store ? store() : nullptr, reader, std::move(context), std::move(data));
    });
}

} // namespace platform
