#pragma once

#include "app/shared/services/encryption_key_service.h"
#include "platform/docstore/value.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace orvello {

// What reading one stored value gave. An unreadable value (damaged, under
// a key the reader does not hold, or in a form this computer cannot read)
// has an empty `plain` and keeps its `stored` text, so the screen shows
// "Could not decrypt" and a save puts the stored text back instead of "".
struct DecryptedField {
    QString plain;
    bool unreadable = false;
    QString stored;
};

// The older values of one document the server read back: stored text ->
// plain text.
using LegacyPlainTexts = QHash<QString, QString>;

// Turns one sensitive text value of a traveller profile or trip record into
// its stored form and back, under the key of its owner (FieldKeyRef). The
// stored form is "enc:v2:" + Base64(nonce || ciphertext), XChaCha20-Poly1305
// with a random 24-byte nonce for each value, so the same text never
// stores the same twice and any change to a stored value is refused. No
// associated data: a key already belongs to one owner, and only that owner
// writes the documents its values are in, so there is nothing to bind a
// value to that the key does not already.
//
// Values written under the operators' one key ("enc:<iv>:<ct>") are read
// through the server (readLegacyValues), which alone holds that key; the
// next save writes them in the new form.
class TripEncryptionService {
public:
    static TripEncryptionService& instance();

    static QString prefix() { return QStringLiteral("enc:v2:"); }
    // A value of the older, operator-keyed form.
    static bool isLegacyValue(const QString& stored);

    // Loads `ref`'s key (see EncryptionKeyService::load); the operations
    // below need it loaded, and throw or read "unreadable" without it.
    QCoro::Task<> ready(FieldKeyRef ref) const;

    // The stored form of `value`; the empty text stays empty (no key
    // needed). Throws std::logic_error when `ref`'s key is not loaded.
    QString encryptField(const QString& value, const FieldKeyRef& ref) const;
    // What a save writes for a value read as `read` and now `value`: the
    // stored text unchanged while an unreadable value was left as it was
    // shown (empty), else encryptField(value).
    QString encryptForSave(const DecryptedField& read, const QString& value, const FieldKeyRef& ref) const;

    // Never throws. Empty gives empty; the new form is decrypted with
    // `ref`'s key; an older value is looked up in `legacy`. Text without a
    // prefix is plain text from before encryption and is returned as it is,
    // except when the whole of it is valid Base64 of 17 or more bytes:
    // that was ciphertext of an even older form, and reads as unreadable.
    DecryptedField decryptField(const QString& stored, const FieldKeyRef& ref, const LegacyPlainTexts& legacy = {}) const;

    // The older values in `fields` (top-level names, or dotted paths into
    // maps) of `data`, the document at `documentPath` as read, read back by
    // the server function "decryptLegacyFields". Asks nothing when there is
    // none. A failure of the call is logged and gives none read: those
    // values then stay unreadable and are saved back as they were.
    QCoro::Task<LegacyPlainTexts> readLegacyValues(QString documentPath, docstore::Map data, QStringList fields) const;

    // The key is never handed out: always completes with none.
    QCoro::Task<std::optional<QString>> exportKey() const;
};

} // namespace orvello
