/*
 * Encrypts single text fields with XChaCha20-Poly1305 and reads back each form a stored field can
 * have. New values are the prefix followed by base64 of nonce, ciphertext and tag. Keys come from
 * EncryptionKeyService and must be loaded through ready() first, since encryptField and
 * decryptField are synchronous. Values in the legacy "enc:" form are not decrypted here:
 * readLegacyValues asks a server function for their plain texts, and the caller hands that map to
 * decryptField. Whatever cannot be read comes back marked unreadable with its stored text, which
 * encryptForSave uses to avoid overwriting it.
 */
#include "app/shared/services/trip_encryption_service.h"

#include "app/shared/services/platform_services.h"
#include "app/shared/utils/log.h"
#include "platform/core/plugin_names.h"
#include "platform/functions/functions.h"

#include <sodium.h>

#include <QVariantList>

#include <stdexcept>

namespace orvello {

namespace {

constexpr qsizetype kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr qsizetype kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;
// How long the even older, prefix-less ciphertext was at the least.
constexpr qsizetype kOldestCiphertextBytes = 17;
// A field's own value is depth 0, so strings inside up to eight nested arrays or maps are
// examined; anything deeper counts as holding no legacy value.
constexpr int kMaxDepth = 8;

void initialiseSodium()
{
    // Runs once, and its outcome holds for the rest of the process. sodium_init returns 1 when the
    // library was already set up, so only a negative result is a failure.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("The encryption library could not be set up.");
}

// Standard alphabet, "=" padding, nothing else: what the older form wrote.
bool isStrictBase64(const QString& text)
{
    if (text.isEmpty() || text.size() % 4 != 0)
        return false;
    qsizetype padding = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'=') {
            ++padding;
            continue;
        }
        // Padding may only end the text: "YQ=a" has a valid length but is refused here.
        if (padding > 0)
            return false;
        const bool alphabet = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'+' || c == u'/';
        if (!alphabet)
            return false;
    }
    // Catches text such as "====", which passes the checks in the loop.
    return padding <= 2;
}

DecryptedField readable(QString plain, const QString& stored) { return DecryptedField {std::move(plain), false, stored}; }
DecryptedField unreadable(const QString& stored) { return DecryptedField {QString(), true, stored}; }

bool hasLegacy(const docstore::Value& value, int depth)
{
    if (depth > kMaxDepth)
        return false;
    if (value.isString())
        return TripEncryptionService::isLegacyValue(value.toString());
    if (value.isArray()) {
        for (const docstore::Value& element : value.toArray()) {
            if (hasLegacy(element, depth + 1))
                return true;
        }
    } else if (value.isMap()) {
        for (const auto& [name, element] : value.toMap()) {
            if (hasLegacy(element, depth + 1))
                return true;
        }
    }
    return false;
}

docstore::Value valueAt(const docstore::Map& data, const QString& fieldPath)
{
    // Walks a dotted path one map at a time: "a.b" looks up "a", which must be a map, then "b"
    // inside it. A missing name or a non-map on the way gives an empty value, which hasLegacy
    // treats as nothing to decrypt.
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
        map = &it->second.toMap();
    }
    return {};
}

QVariantMap legacyRequest(const QString& path, const QStringList& fields)
{
    // Only the document path and field names are sent, not the stored values.
    QVariantMap data;
    data.insert(QStringLiteral("path"), path);
    data.insert(QStringLiteral("fields"), fields);
    return data;
}

} // namespace

TripEncryptionService& TripEncryptionService::instance()
{
    static TripEncryptionService service;
    return service;
}

bool TripEncryptionService::isLegacyValue(const QString& stored)
{
    // The current prefix is excluded explicitly, so a value in the current form is never taken for
    // a legacy one.
    return stored.startsWith(u"enc:") && !stored.startsWith(prefix());
}

QCoro::Task<> TripEncryptionService::ready(FieldKeyRef ref) const
{
    co_await EncryptionKeyService::instance().load(std::move(ref));
}

QString TripEncryptionService::encryptField(const QString& value, const FieldKeyRef& ref) const
{
    // Empty text stays empty and needs no key; decryptField maps it back to readable empty text.
    if (value.isEmpty())
        return {};
    initialiseSodium();
    QByteArray key = EncryptionKeyService::instance().key(ref);
    const QByteArray plain = value.toUtf8();
    // Sized for nonce, ciphertext and tag in that order: 5 bytes of text need 24 + 5 + 16 = 45
    // bytes, or 60 base64 characters after the prefix.
    QByteArray out(kNonceBytes + plain.size() + kTagBytes, Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    // Each call draws a new nonce, because reusing one under the same key would break the cipher.
    // Encrypting the same text twice therefore gives different results, so stored values cannot be
    // compared for equality.
    randombytes_buf(nonce, kNonceBytes);
    unsigned long long written = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(nonce + kNonceBytes, &written, reinterpret_cast<const unsigned char*>(plain.constData()),
        static_cast<unsigned long long>(plain.size()), nullptr, 0, nullptr, nonce, reinterpret_cast<const unsigned char*>(key.constData()));
    sodium_memzero(key.data(), static_cast<size_t>(key.size()));
    out.truncate(kNonceBytes + static_cast<qsizetype>(written));
    return prefix() + QString::fromLatin1(out.toBase64());
}

QString TripEncryptionService::encryptForSave(const DecryptedField& read, const QString& value, const FieldKeyRef& ref) const
{
    // An unreadable field is shown as empty text. If it is still empty on saving, the stored
    // ciphertext is written back unchanged, so saving other edits does not erase it; new text
    // replaces it.
    if (read.unreadable && value == read.plain)
        return read.stored;
    return encryptField(value, ref);
}

DecryptedField TripEncryptionService::decryptField(const QString& stored, const FieldKeyRef& ref, const LegacyPlainTexts& legacy) const
{
    if (stored.isEmpty())
        return readable(QString(), stored);
    if (stored.startsWith(prefix())) {
        const QByteArray sealed = QByteArray::fromBase64(stored.mid(prefix().size()).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        // Invalid base64 decodes to an empty array and fails the size test too. At least 40 bytes
        // are required, which is an empty text's nonce and tag; fewer would make the size of
        // `plain` below negative.
        if (sealed.size() < kNonceBytes + kTagBytes || !EncryptionKeyService::instance().isLoaded(ref))
            return unreadable(stored);
        try {
            // Reading reports a library failure as an unreadable field, whereas encryptField lets
            // the exception out so that no value is saved.
            initialiseSodium();
        } catch (const std::exception&) {
            return unreadable(stored);
        }
        QByteArray key = EncryptionKeyService::instance().key(ref);
        QByteArray plain(sealed.size() - kNonceBytes - kTagBytes, Qt::Uninitialized);
        unsigned long long written = 0;
        const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.constData());
        const int result = crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char*>(plain.data()), &written,
            nullptr, nonce + kNonceBytes, static_cast<unsigned long long>(sealed.size() - kNonceBytes), nullptr, 0, nonce,
            reinterpret_cast<const unsigned char*>(key.constData()));
        sodium_memzero(key.data(), static_cast<size_t>(key.size()));
        // The tag did not match, from a wrong key or altered bytes, so nothing in `plain` may be
        // used.
        if (result != 0)
            return unreadable(stored);
        plain.truncate(static_cast<qsizetype>(written));
        return readable(QString::fromUtf8(plain), stored);
    }
    if (isLegacyValue(stored)) {
        // Looked up by the whole stored text, so a value readLegacyValues did not get an answer
        // for is unreadable.
        const auto it = legacy.constFind(stored);
        return it == legacy.constEnd() ? unreadable(stored) : readable(*it, stored);
    }
    // Text without a prefix is either plain or the oldest ciphertext, told apart by shape and
    // length. Twenty base64 letters decode to 15 bytes and stay plain text; 24 characters ending
    // in one "=" decode to 17 and count as ciphertext.
    if (isStrictBase64(stored)
        && QByteArray::fromBase64(stored.toLatin1(), QByteArray::AbortOnBase64DecodingErrors).size() >= kOldestCiphertextBytes)
        return unreadable(stored);
    return readable(stored, stored);
}

QCoro::Task<LegacyPlainTexts> TripEncryptionService::readLegacyValues(QString documentPath, docstore::Map data, QStringList fields) const
{
    // The fields are scanned first, so a document without legacy values costs no server call.
    bool any = false;
    for (const QString& field : std::as_const(fields))
        any = any || hasLegacy(valueAt(data, field), 0);
    LegacyPlainTexts read;
    if (!any)
        co_return read;
    try {
        const std::shared_ptr<platform::Functions> functions
            = PlatformServices::get<platform::Functions>(platform::plugins::kFunctions);
        // Thrown inside the try, so a missing service is logged and handled like a failed call.
        if (!functions)
            throw platform::FunctionsError(QStringLiteral("unavailable"), QStringLiteral("The server functions are not available."));
        const QVariantMap request = legacyRequest(documentPath, fields);
        const QVariantMap answer = co_await functions->call(QStringLiteral("decryptLegacyFields"), request);
        for (const QVariant& v : answer.value(QStringLiteral("values")).toList()) {
            const QVariantMap entry = v.toMap();
            const QString stored = entry.value(QStringLiteral("stored")).toString();
            // Entries without a legacy "stored" text are dropped, including those where it is
            // missing and reads as empty.
            if (isLegacyValue(stored))
                read.insert(stored, entry.value(QStringLiteral("plain")).toString());
        }
    } catch (const std::exception& e) {
        // The error names the document at most, never a value.
        log::logFailure(log::user(), u"TripEncryptionService.readLegacyValues", e);
    }
    // After a failure the map lacks the plain texts, and decryptField marks those fields
    // unreadable, so the rest of the document can still be shown.
    co_return read;
}

QCoro::Task<std::optional<QString>> TripEncryptionService::exportKey() const { co_return std::nullopt; }

} // namespace orvello
