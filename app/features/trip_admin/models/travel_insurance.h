#pragma once

#include "app/features/trip_admin/models/sensitive_fields.h"
#include "platform/docstore/value.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace orvello {

// One travel insurance policy (an element of `insurance`). The policy
// number and the certificate's storage path are stored encrypted.
class TravelInsurance {
public:
    // Unique within the list; a new policy's is the creation time in
    // milliseconds since the epoch, as decimal text.
    QString id;
    QString provider;
    QString policyNumber;
    std::optional<QDateTime> coverageStart;
    std::optional<QDateTime> coverageEnd;
    std::optional<QString> emergencyPhone;
    std::optional<QString> emergencyClaimPhone;
    std::optional<QString> coverageDetails;
    std::optional<QString> certificateStoragePath;

    // Unset fields write no key.
    docstore::Map toMap() const;
    // Never fails: a missing key, or a value of another kind, reads as unset
    // (texts "").
    static TravelInsurance fromMap(const docstore::Map& map);
    static SensitiveKeys sensitiveKeys();

    friend bool operator==(const TravelInsurance&, const TravelInsurance&) = default;
};

} // namespace orvello
