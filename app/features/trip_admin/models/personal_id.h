#pragma once

#include "platform/docstore/value.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace orvello {

// Who the traveller is, as bookings ask for it (the map under `personalId`).
// Stored plain.
class PersonalId {
public:
    QString fullLegalName;
    std::optional<QDateTime> dateOfBirth;
    std::optional<QString> nationality;
    std::optional<QString> gender;
    std::optional<QString> phone;
    std::optional<QString> email;

    // Unset fields write no key.
    docstore::Map toMap() const;
    // Never fails: a missing key, or a value of another kind, reads as unset
    // (the name as "").
    static PersonalId fromMap(const docstore::Map& map);

    friend bool operator==(const PersonalId&, const PersonalId&) = default;
};

} // namespace orvello
