#pragma once

// The add dialog's suggestions: the people of the signed-in user's contact
// book who have an account and are their spouse, civil partner, partner or
// child.

#include "app/features/trip_admin/screens/emergency_contact_form.h"
#include "app/shared/models/contact.h"
#include "app/shared/models/user.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace orvello {

// Where the suggestions come from. Either may fail; a failure only takes
// the suggestions, or the phone number of one, away.
struct EmergencyContactSources {
    // The contact book, archived contacts included.
    std::function<QCoro::Task<std::vector<Contact>>()> contactBook;
    // The linked account's profile; none when it cannot be read in time.
    std::function<QCoro::Task<std::optional<User>>(QString uid)> linkedUser;
};

// How long a suggestion waits for its linked account's profile.
inline constexpr std::chrono::milliseconds kEmergencyLinkedUserLimit {5000};

// The signed-in user's contact book and the accounts' profiles, the latter
// within kEmergencyLinkedUserLimit.
EmergencyContactSources appEmergencyContactSources();

// The one profile `fetch` gives for `uid`, or none when it fails, gives
// nothing or takes longer than `limit` (then its late answer is dropped).
using EmergencyUsersFetch = std::function<QCoro::Task<std::vector<User>>(QStringList uids)>;
QCoro::Task<std::optional<User>> emergencyLinkedUserWithin(
    EmergencyUsersFetch fetch, QString uid, std::chrono::milliseconds limit);

// The label a suggestion gives its relationship ("Spouse", "Civil
// Partner", "Partner", "Child"); none for every other relationship.
std::optional<QString> emergencySuggestionRelationship(const std::optional<Relationship>& relationship);

// The book's contacts that are suggested, in the book's order.
std::vector<Contact> emergencyContactSuggestions(const std::vector<Contact>& book);

// A chip's label: the display name, " · " and the relationship's label.
QString emergencySuggestionChipLabel(const Contact& contact);
// What a chip without a photo shows: the name's first character in
// capitals, "?" for an empty name.
QString emergencySuggestionChipLetter(const Contact& contact);

// What a chip fills in. The number is the contact's phone, else its
// WhatsApp number; without either, the linked account's phone, else its
// WhatsApp number, else nothing.
QCoro::Task<EmergencyContactFormText> emergencySuggestionFormText(Contact contact, EmergencyContactSources sources);

} // namespace orvello
