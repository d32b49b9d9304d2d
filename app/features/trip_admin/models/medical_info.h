#pragma once

#include "app/features/trip_admin/models/sensitive_fields.h"
#include "platform/docstore/value.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace orvello {

// The traveller's medical record: the whole of traveller_medical/data, and
// a trip's copy of it. Every value is stored encrypted, list elements each
// on their own.
class MedicalInfo {
public:
    QStringList conditions;
    QStringList allergies;
    // With their dosage.
    QStringList medications;
    std::optional<QString> specialRequirements;
    std::optional<QString> bloodType;
    // The traveller's doctor.
    std::optional<QString> gpContact;
    QStringList vaccinations;

    // The four lists are always written, unset texts never.
    docstore::Map toMap() const;
    // Never fails: a missing key, or a value of another kind, reads as the
    // default (lists empty, texts unset); list entries that are not texts
    // are skipped.
    static MedicalInfo fromMap(const docstore::Map& map);
    static SensitiveKeys sensitiveKeys();
    // Applies `transform` to every encrypted value of a stored medical map.
    static void transformSensitive(docstore::Map& map, const SensitiveTransform& transform);

    friend bool operator==(const MedicalInfo&, const MedicalInfo&) = default;
};

} // namespace orvello
