#pragma once

#include "app/features/trip_admin/models/sensitive_fields.h"
#include "platform/docstore/value.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace orvello {

// The member's visa for the trip (the map under `visa`). The number and the
// uploaded document's storage path are stored encrypted.
class TripVisa {
public:
    std::optional<QString> type;
    std::optional<QString> number;
    std::optional<QDateTime> expiryDate;
    std::optional<QString> entryExitRequirements;
    std::optional<QString> storagePath;

    // No type, no number and no expiry: the requirements and the document
    // alone do not make a visa.
    bool isEmpty() const;

    // Unset fields write no key.
    docstore::Map toMap() const;
    // Never fails: a missing key, or a value of another kind, reads as unset.
    static TripVisa fromMap(const docstore::Map& map);
    static SensitiveKeys sensitiveKeys();

    friend bool operator==(const TripVisa&, const TripVisa&) = default;
};

} // namespace orvello
