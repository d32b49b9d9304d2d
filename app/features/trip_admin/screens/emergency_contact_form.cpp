/*
 * Converts between a stored contact and the text people see or type: card lines and number lists
 * in one direction, form fields in both. The functions share no state.
 * emergencyContactUnreadablePhones alone decides which numbers count as unreadable, and the shown
 * list, the form text and the edit all ask it, so they agree on the same indexes. An edit is a
 * round trip: emergencyContactFormTextOf fills the form, and editedEmergencyContact calls it again
 * to see whether the phone text changed, so both need the same contact and unreadable values.
 */
#include "app/features/trip_admin/screens/emergency_contact_form.h"

#include "app/features/trip_admin/screens/traveller_profile_form_pieces.h"
#include "app/shared/utils/blank_trim.h"

#include <algorithm>
#include <optional>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

const QString kEmergencyLineSeparator = u" \u00B7 "_s;

// Text of nothing but blanks counts as not given, so an e-mail of spaces is stored as missing, not
// as empty text.
std::optional<QString> emergencyFormOptional(const QString& typed)
{
    const QString trimmed = trimBlanks(typed);
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace

bool emergencyContactFormAcceptable(const EmergencyContactFormText& text)
{
    return !text.fullName.isEmpty() && !text.relationship.isEmpty();
}

QStringList emergencyContactPhonesFromText(const QString& text)
{
    QStringList phones;
    for (const QString& part : text.split(u',')) {
        const QString trimmed = trimBlanks(part);
        if (!trimmed.isEmpty())
            phones.append(trimmed);
    }
    return phones;
}

QString emergencyContactPhoneKey(const QString& contactId, int index)
{
    // The index counts from 0 in the stored list, empty entries included: contact "c1" at index 2
    // gives "emergencyContacts.c1.phoneNumbers.2".
    return u"emergencyContacts.%1.phoneNumbers.%2"_s.arg(contactId).arg(index);
}

QList<int> emergencyContactUnreadablePhones(const EmergencyContact& contact, const UnreadableValues& unreadable)
{
    // Both tests are needed: an empty entry without a key is a mere placeholder, and an entry with
    // text is readable whatever the keys say. The indexes come out ascending, which
    // editedEmergencyContact relies on when it takes the last one.
    QList<int> indexes;
    for (int i = 0; i < contact.phoneNumbers.size(); ++i)
        if (contact.phoneNumbers.at(i).isEmpty() && unreadable.contains(emergencyContactPhoneKey(contact.id, i)))
            indexes.append(i);
    return indexes;
}

QStringList emergencyContactShownPhones(const EmergencyContact& contact, const UnreadableValues& unreadable)
{
    const QList<int> unreadableAt = emergencyContactUnreadablePhones(contact, unreadable);
    QStringList shown;
    for (int i = 0; i < contact.phoneNumbers.size(); ++i) {
        if (unreadableAt.contains(i))
            shown.append(kCouldNotDecryptText);
        else if (!contact.phoneNumbers.at(i).isEmpty())
            shown.append(contact.phoneNumbers.at(i));
    }
    return shown;
}

QString emergencyContactCardLine(const EmergencyContact& contact, bool unlocked, const UnreadableValues& unreadable)
{
    QString line = contact.relationship;
    if (contact.country && !contact.country->isEmpty())
        line += kEmergencyLineSeparator + *contact.country;
    const QStringList phones = emergencyContactShownPhones(contact, unreadable);
    // While locked the mask also covers a first entry that could not be decrypted; a contact with
    // no number to show gets no mask.
    if (!phones.isEmpty())
        line += kEmergencyLineSeparator + (unlocked ? phones.first() : kMaskedValue);
    return line;
}

EmergencyContactFormText emergencyContactFormTextOf(const EmergencyContact& contact, const UnreadableValues& unreadable)
{
    const QList<int> unreadableAt = emergencyContactUnreadablePhones(contact, unreadable);
    QStringList readable;
    for (int i = 0; i < contact.phoneNumbers.size(); ++i)
        if (!unreadableAt.contains(i) && !contact.phoneNumbers.at(i).isEmpty())
            readable.append(contact.phoneNumbers.at(i));
    EmergencyContactFormText text;
    text.fullName = contact.fullName;
    text.relationship = contact.relationship;
    text.phoneNumbers = readable.join(u", "_s);
    text.email = contact.email.value_or(QString());
    text.country = contact.country.value_or(QString());
    return text;
}

EmergencyContact newEmergencyContact(const EmergencyContactFormText& text, const QString& id)
{
    EmergencyContact contact;
    contact.id = id;
    return contact.editedWith(trimBlanks(text.fullName), trimBlanks(text.relationship),
        emergencyContactPhonesFromText(text.phoneNumbers), emergencyFormOptional(text.email),
        emergencyFormOptional(text.country));
}

EmergencyContact editedEmergencyContact(const EmergencyContact& contact, const EmergencyContactFormText& text,
    const UnreadableValues& unreadable)
{
    QStringList phones = contact.phoneNumbers;
    // An untouched field must skip the parsing below, which would lose the empty entries of the
    // stored list.
    if (text.phoneNumbers != emergencyContactFormTextOf(contact, unreadable).phoneNumbers) {
        const QStringList typed = emergencyContactPhonesFromText(text.phoneNumbers);
        const QList<int> unreadableAt = emergencyContactUnreadablePhones(contact, unreadable);
        const int lastUnreadable = unreadableAt.isEmpty() ? -1 : unreadableAt.last();
        phones.clear();
        qsizetype next = 0;
        // Stored "111", unreadable, "333" has its unreadable number at index 1. Typing "444" gives
        // "444", empty; typing "1, 2, 3" gives "1", empty, "2", "3"; clearing the field gives two
        // empty entries, the first only a filler. The loop runs on past the typed numbers until
        // the last unreadable index is filled.
        for (int i = 0; next < typed.size() || i <= lastUnreadable; ++i) {
            if (unreadableAt.contains(i))
                phones.append(QString());
            else if (next < typed.size())
                phones.append(typed.at(next++));
            else
                phones.append(QString());
        }
    }
    return contact.editedWith(trimBlanks(text.fullName), trimBlanks(text.relationship), std::move(phones),
        emergencyFormOptional(text.email), emergencyFormOptional(text.country));
}

QStringList emergencyContactIds(const std::vector<EmergencyContact>& contacts)
{
    QStringList ids;
    for (const EmergencyContact& contact : contacts)
        ids.append(contact.id);
    return ids;
}

} // namespace orvello
