#pragma once

#include "app/features/trip_admin/models/sensitive_fields.h"
#include "platform/docstore/value.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace orvello {

// The traveller's passport (the map under `passport`). The number, the
// machine-readable zone and the scan's storage path are stored encrypted.
class PassportDetails {
public:
    QString number;
    std::optional<QString> mrz;
    std::optional<QDateTime> issueDate;
    std::optional<QDateTime> expiryDate;
    std::optional<QString> countryOfIssue;
    std::optional<QString> scanStoragePath;

    // The number is always written, unset fields never.
    docstore::Map toMap() const;
    // Never fails: a missing key, or a value of another kind, reads as unset
    // (the number as "").
    static PassportDetails fromMap(const docstore::Map& map);
    static SensitiveKeys sensitiveKeys();

    friend bool operator==(const PassportDetails&, const PassportDetails&) = default;
};

} // namespace orvello
