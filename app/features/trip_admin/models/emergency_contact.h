#pragma once

#include "app/features/trip_admin/models/sensitive_fields.h"
#include "platform/docstore/value.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace orvello {

// Someone to call when something happens to the traveller (an element of
// `emergencyContacts`). Each phone number is stored encrypted on its own.
class EmergencyContact {
public:
    // Unique within the list; a new contact's is the creation time in
    // milliseconds since the epoch, as decimal text.
    QString id;
    QString fullName;
    QString relationship;
    QStringList phoneNumbers;
    std::optional<QString> email;
    // Kept as stored: the profile's contact form does not show it.
    std::optional<QString> alternateContact;
    // The contact's country or time zone, as typed in one field.
    std::optional<QString> country;
    // Kept as stored: the profile's contact form does not show it.
    std::optional<QString> timezone;

    // A new contact with the current time as its id.
    static EmergencyContact create(QString fullName, QString relationship, QStringList phoneNumbers,
        std::optional<QString> email, std::optional<QString> country);

    // This contact as the contact form leaves it: the fields the form shows
    // replaced, the id and the fields it does not show kept.
    EmergencyContact editedWith(QString newFullName, QString newRelationship, QStringList newPhoneNumbers,
        std::optional<QString> newEmail, std::optional<QString> newCountry) const;

    // Unset fields write no key; the phone list is always written.
    docstore::Map toMap() const;
    // Never fails: a missing key, or a value of another kind, reads as unset
    // (texts "", the phone list empty); phone entries that are not texts
    // are skipped.
    static EmergencyContact fromMap(const docstore::Map& map);
    static SensitiveKeys sensitiveKeys();

    friend bool operator==(const EmergencyContact&, const EmergencyContact&) = default;
};

} // namespace orvello
