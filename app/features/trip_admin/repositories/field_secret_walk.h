#pragma once

#include "app/features/trip_admin/models/medical_info.h"
#include "app/features/trip_admin/repositories/traveller_profile_repository.h"
#include "app/shared/services/encryption_key_service.h"
#include "app/shared/services/trip_encryption_service.h"

#include <QHash>
#include <QLoggingCategory>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace orvello {

// The visitors a record's walk over its encrypted text fields takes: the
// traveller's own profile (under the user's key) and a member's trip record
// (under the group's) are read and sealed alike.

// Whether a read needs the key (new values) or the server's older values.
struct FieldSecretScan {
    bool anyNew = false;
    bool anyLegacy = false;
    void text(QString& value, const QString&);
    void optional(std::optional<QString>& value, const QString& where);
};

// Replaces each stored value by its plain text; what cannot be read becomes
// "" and its stored text is kept by where it lies.
struct FieldSecretReader {
    FieldKeyRef key;
    const LegacyPlainTexts& legacy;
    UnreadableValues& unreadable;
    void text(QString& value, const QString& where);
    void optional(std::optional<QString>& value, const QString& where);
};

// Whether a save has anything to encrypt, which is when it needs the key.
struct FieldSecretNeed {
    bool any = false;
    void text(QString& value, const QString&);
    void optional(std::optional<QString>& value, const QString& where);
};

// Every value is plain here, so each is encrypted, whatever it looks like:
// a passport note typed as "enc:…" is its owner's text, not ciphertext. Only
// a value that could not be read and is still empty goes back as it was
// stored, even where the editor dropped the optional value altogether: the
// list it is in, or the medical document, is replaced whole, and "" would
// lose it.
struct FieldSecretSealer {
    FieldKeyRef key;
    const UnreadableValues& unreadable;
    void text(QString& value, const QString& where);
    void optional(std::optional<QString>& value, const QString& where);
};

template <class Visit>
void eachMedicalSecret(MedicalInfo& medical, Visit& visit)
{
    const auto list = [&](QStringList& values, const QString& key) {
        for (qsizetype i = 0; i < values.size(); ++i)
            visit.text(values[i], key + u'.' + QString::number(i));
    };
    list(medical.conditions, QStringLiteral("conditions"));
    list(medical.allergies, QStringLiteral("allergies"));
    list(medical.medications, QStringLiteral("medications"));
    list(medical.vaccinations, QStringLiteral("vaccinations"));
    visit.optional(medical.specialRequirements, QStringLiteral("specialRequirements"));
    visit.optional(medical.bloodType, QStringLiteral("bloodType"));
    visit.optional(medical.gpContact, QStringLiteral("gpContact"));
}

// The key is loaded only when something is encrypted: a save of names and
// dates alone works while it cannot be had. Its failure is the save's.
QCoro::Task<> fieldSecretKeyForSave(bool needed, FieldKeyRef key);

// A read still shows everything stored plain when the key cannot be had;
// the encrypted values then read as unreadable, and a save puts them back.
// The failure is logged under `category` as `where`.
QCoro::Task<> fieldSecretKeyForRead(bool needed, FieldKeyRef key, const QLoggingCategory& category, QString where);

} // namespace orvello
