/*
 * Implements the visitors that read and seal encrypted text fields, and the key loading that goes
 * between them. A read walks the record with the scan, loads the key if needed and walks again
 * with the reader; a save does the same with the need check and the sealer. The reader files
 * unreadable values under their place in the record and the sealer looks them up there, so both
 * walks must name places alike.
 */
#include "app/features/trip_admin/repositories/field_secret_walk.h"

#include "app/shared/utils/log.h"

#include <exception>

namespace orvello {

void FieldSecretScan::text(QString& value, const QString&)
{
    // Flags only ever turn on, so one visitor can gather over a whole record; the value itself is
    // left unchanged.
    anyNew = anyNew || value.startsWith(TripEncryptionService::prefix());
    anyLegacy = anyLegacy || TripEncryptionService::isLegacyValue(value);
}

void FieldSecretScan::optional(std::optional<QString>& value, const QString& where)
{
    if (value)
        text(*value, where);
}

void FieldSecretReader::text(QString& value, const QString& where)
{
    const DecryptedField field = TripEncryptionService::instance().decryptField(value, key, legacy);
    // The stored text is kept before the value is overwritten below, since nothing else in the
    // record holds it.
    if (field.unreadable)
        unreadable.insert(where, field.stored);
    value = field.plain;
}

void FieldSecretReader::optional(std::optional<QString>& value, const QString& where)
{
    if (value)
        text(*value, where);
}

void FieldSecretNeed::text(QString& value, const QString&) { any = any || !value.isEmpty(); }

void FieldSecretNeed::optional(std::optional<QString>& value, const QString& where)
{
    if (value)
        text(*value, where);
}

void FieldSecretSealer::text(QString& value, const QString& where)
{
    const TripEncryptionService& crypto = TripEncryptionService::instance();
    const auto it = unreadable.constFind(where);
    if (it == unreadable.constEnd()) {
        value = crypto.encryptField(value, key);
        return;
    }
    // Rebuilds what the reader met here, an empty plain text marked unreadable plus its stored
    // form, so that encryptForSave can choose between that and newly typed text.
    const DecryptedField read {QString(), true, *it};
    value = crypto.encryptForSave(read, value, key);
}

void FieldSecretSealer::optional(std::optional<QString>& value, const QString& where)
{
    // An unset value would skip text() and with it the lookup, so it is made empty first.
    if (!value && unreadable.contains(where))
        value = QString();
    if (value)
        text(*value, where);
}

QCoro::Task<> fieldSecretKeyForSave(bool needed, FieldKeyRef key)
{
    if (!needed)
        co_return;
    co_await TripEncryptionService::instance().ready(key);
}

QCoro::Task<> fieldSecretKeyForRead(bool needed, FieldKeyRef key, const QLoggingCategory& category, QString where)
{
    if (!needed)
        co_return;
    try {
        co_await TripEncryptionService::instance().ready(key);
    } catch (const std::exception& e) {
        // The failure ends here, so the caller goes on to its reader walk without the key.
        log::logFailure(category, where, e);
    }
}

} // namespace orvello
