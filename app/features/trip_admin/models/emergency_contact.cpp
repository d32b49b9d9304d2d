/*
 * Creates, edits and stores emergency contacts. A new contact is an empty one with an id, passed
 * through editedWith, so new and edited contacts get their form fields from the same code. toMap
 * and fromMap use the same keys and handle the values as they are; which of them are encrypted is
 * only declared, by sensitiveKeys.
 */
#include "app/features/trip_admin/models/emergency_contact.h"

#include "app/features/trip_admin/models/record_fields.h"
#include "app/shared/utils/clock.h"

#include <array>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {
constexpr std::array<const char*, 1> kEncryptedLists {"phoneNumbers"};
} // namespace

EmergencyContact EmergencyContact::create(QString fullName, QString relationship, QStringList phoneNumbers,
    std::optional<QString> email, std::optional<QString> country)
{
    EmergencyContact c;
    // Set before the call to editedWith, which carries the id over and never makes one.
    c.id = QString::number(Clock::now().toMSecsSinceEpoch());
    return c.editedWith(
        std::move(fullName), std::move(relationship), std::move(phoneNumbers), std::move(email), std::move(country));
}

EmergencyContact EmergencyContact::editedWith(QString newFullName, QString newRelationship, QStringList newPhoneNumbers,
    std::optional<QString> newEmail, std::optional<QString> newCountry) const
{
    // Starting from a copy keeps id, alternateContact and timezone, which have no parameter here.
    // An unset newEmail or newCountry clears the old value.
    EmergencyContact c = *this;
    c.fullName = std::move(newFullName);
    c.relationship = std::move(newRelationship);
    c.phoneNumbers = std::move(newPhoneNumbers);
    c.email = std::move(newEmail);
    c.country = std::move(newCountry);
    return c;
}

docstore::Map EmergencyContact::toMap() const
{
    docstore::Map map {
        {u"id"_s, id},
        {u"fullName"_s, fullName},
        {u"relationship"_s, relationship},
        {u"phoneNumbers"_s, fields::stringArray(phoneNumbers)},
    };
    fields::put(map, "email", email);
    fields::put(map, "alternateContact", alternateContact);
    fields::put(map, "country", country);
    fields::put(map, "timezone", timezone);
    return map;
}

EmergencyContact EmergencyContact::fromMap(const docstore::Map& map)
{
    EmergencyContact c;
    c.id = fields::string(map, "id");
    c.fullName = fields::string(map, "fullName");
    c.relationship = fields::string(map, "relationship");
    c.phoneNumbers = fields::stringList(map, "phoneNumbers");
    c.email = fields::optString(map, "email");
    c.alternateContact = fields::optString(map, "alternateContact");
    c.country = fields::optString(map, "country");
    c.timezone = fields::optString(map, "timezone");
    return c;
}

// The first part names single values, of which there are none here, the second names lists.
SensitiveKeys EmergencyContact::sensitiveKeys() { return {{}, kEncryptedLists}; }

} // namespace orvello
