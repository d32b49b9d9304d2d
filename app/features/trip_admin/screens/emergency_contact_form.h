#pragma once

// What the emergency contact cards and dialogs show of a contact and how
// the add and edit forms turn their text into a contact, apart from the
// widgets so that the rules are tried on their own.

#include "app/features/trip_admin/models/emergency_contact.h"
#include "app/features/trip_admin/repositories/traveller_profile_repository.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

namespace orvello {

// The five fields of the add and edit dialogs, as typed.
struct EmergencyContactFormText {
    QString fullName;
    QString relationship;
    QString phoneNumbers;
    QString email;
    QString country;

    friend bool operator==(const EmergencyContactFormText&, const EmergencyContactFormText&) = default;
};

// "Add" and "Save" need a name and a relationship, as typed: a name of
// blanks passes and is stored trimmed.
bool emergencyContactFormAcceptable(const EmergencyContactFormText& text);

// The phone field split at ",", each part trimmed, empty parts dropped.
QStringList emergencyContactPhonesFromText(const QString& text);

// Where an unreadable phone number of the contact lies in UnreadableValues.
QString emergencyContactPhoneKey(const QString& contactId, int index);
// The indexes of the contact's phone numbers this computer could not read.
QList<int> emergencyContactUnreadablePhones(const EmergencyContact& contact, const UnreadableValues& unreadable);

// The numbers as cards and the view dialog show them, unlocked: each in its
// order, an unreadable one as "Could not decrypt"; empty entries (kept only
// to hold an unreadable number at its place) are left out.
QStringList emergencyContactShownPhones(const EmergencyContact& contact, const UnreadableValues& unreadable);

// The card's second line: the relationship, " · " and the country when set,
// " · " and the first number (masked while locked) when there is one.
QString emergencyContactCardLine(const EmergencyContact& contact, bool unlocked, const UnreadableValues& unreadable);

// The edit dialog's fields filled from the contact: its readable numbers
// joined with ", " (an unreadable one is not shown there), a missing e-mail
// or country as empty text.
EmergencyContactFormText emergencyContactFormTextOf(const EmergencyContact& contact, const UnreadableValues& unreadable);

// A new contact from the add dialog's fields, with the id `id`.
EmergencyContact newEmergencyContact(const EmergencyContactFormText& text, const QString& id);

// The contact as the edit dialog leaves it: the five fields replaced, its
// id, alternate contact and time zone kept. A phone field left as it was
// shown keeps the stored list as it is; one that was changed gives the new
// numbers, with every unreadable number still at its index (empty there, so
// that the save writes its stored text back) and, only where one is needed
// to keep that index, an empty entry in front of it.
EmergencyContact editedEmergencyContact(const EmergencyContact& contact, const EmergencyContactFormText& text,
    const UnreadableValues& unreadable);

// The contacts' ids, for a new id that none of them has.
QStringList emergencyContactIds(const std::vector<EmergencyContact>& contacts);

} // namespace orvello
