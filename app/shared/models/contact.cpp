/*
 * Turns a stored contact document into a Contact and back, and derives the initials and birthday
 * text shown for it. fromJson and toJson mirror each other key by key, so a new field needs a line
 * in both or it is lost when a contact is read and saved. The id travels beside the map, never in
 * it. Edits go through copyWith, which returns a changed copy and leaves `updatedAt` as it was, so
 * stamping that is up to the caller.
 */
#include "app/shared/models/contact.h"

#include "app/shared/models/document_fields.h"
#include "app/shared/utils/person_initials.h"

#include <array>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {

// In the order of ContactRequestStatus, since position is the only link between a name and its
// enumerator.
constexpr std::array<const char*, 3> statusNames {"pending", "accepted", "rejected"};
// Fixed English names, whatever the locale; month 1 is at index 0.
constexpr std::array<const char*, 12> monthNames {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Picks the first usable name: `displayName`, then `fullName`, then the email. A blank name counts
// as missing, so a `displayName` of two spaces with a `fullName` of "Ana Li" gives "Ana Li". The
// chosen name is returned untrimmed; trimming serves only the blank test.
QString displayNameFrom(const docstore::Map& map)
{
    for (const char* key : {"displayName", "fullName"}) {
        const auto name = fields::optString(map, key);
        if (name && !name->trimmed().isEmpty())
            return *name;
    }
    if (const auto email = fields::optString(map, "email"))
        return email->trimmed();
    return u"Unknown"_s;
}

} // namespace

QString contactRequestStatusName(ContactRequestStatus status) { return fields::enumName(statusNames, status); }

QString toString(ContactRequestStatus status) { return u"ContactRequestStatus."_s + contactRequestStatusName(status); }

std::optional<ContactRequestStatus> contactRequestStatusFromString(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    return fields::enumFromName<ContactRequestStatus>(statusNames, *text);
}

QString Contact::initials() const
{
    // Letters only: "Cat (guest)" is a "C", not a "C(".
    const QStringList marks = nameMarks(displayName);
    if (marks.isEmpty())
        return u"?"_s;
    if (marks.size() < 2)
        return marks.first().toUpper();
    // Words between the first and last are ignored: "Ana Maria Li" gives "AL".
    return (marks.first() + marks.last()).toUpper();
}

std::optional<QString> Contact::birthdayDisplay() const
{
    // The month is checked before it indexes monthNames, where 0 or 13 would read outside the
    // array. A birth year on its own yields no text.
    if (!birthdayDay || !birthdayMonth || *birthdayMonth < 1 || *birthdayMonth > 12)
        return std::nullopt;
    QString text = QString::number(*birthdayDay) + u' ' + QLatin1String(monthNames[std::size_t(*birthdayMonth - 1)]);
    if (birthYear)
        text += u' ' + QString::number(*birthYear);
    return text;
}

// Works on a full copy, so fields that Changes doesn't offer, such as `displayName` or `consent`,
// carry over untouched.
Contact Contact::copyWith(const Changes& c) const
{
    Contact out = *this;
    if (c.id)
        out.id = *c.id;
    // Has no clear flag, so a copy can gain or replace a link but not drop one.
    if (c.linkedUid)
        out.linkedUid = c.linkedUid;
    // The clear flag is tested first in each of these pairs, which is what makes it win over a
    // value.
    if (c.clearRelationship)
        out.relationship.reset();
    else if (c.relationship)
        out.relationship = c.relationship;
    // An empty list is still a value here, so passing one removes all the tags; only an unset
    // option keeps them.
    if (c.tags)
        out.tags = *c.tags;
    if (c.clearNotes)
        out.notes.reset();
    else if (c.notes)
        out.notes = c.notes;
    if (c.clearPreferredContactMethod)
        out.preferredContactMethod.reset();
    else if (c.preferredContactMethod)
        out.preferredContactMethod = c.preferredContactMethod;
    if (c.clearTimeZone)
        out.timeZone.reset();
    else if (c.timeZone)
        out.timeZone = c.timeZone;
    if (c.doNotContact)
        out.doNotContact = *c.doNotContact;
    return out;
}

Contact Contact::fromJson(const docstore::Map& map, const QString& id)
{
    Contact c;
    c.id = id;
    c.linkedUid = fields::optString(map, "linkedUid");
    // May be a fallback rather than the stored name. toJson writes `displayName` and no
    // `fullName`, so saving the contact makes the fallback its stored name.
    c.displayName = displayNameFrom(map);
    c.email = fields::optString(map, "email");
    c.phoneNumber = fields::optString(map, "phoneNumber");
    c.homeAddress = fields::optRecord<PostalAddress>(map, "homeAddress");
    c.workAddress = fields::optRecord<PostalAddress>(map, "workAddress");
    c.whatsappNumber = fields::optString(map, "whatsappNumber");
    c.messagingHandles = fields::records<MessagingHandle>(map, "messagingHandles");
    c.socialHandles = fields::records<SocialHandle>(map, "socialHandles");
    c.birthdayDay = fields::optInt(map, "birthdayDay");
    c.birthdayMonth = fields::optInt(map, "birthdayMonth");
    c.birthYear = fields::optInt(map, "birthYear");
    c.photoUrl = fields::optString(map, "photoUrl");
    c.company = fields::optString(map, "company");
    c.jobTitle = fields::optString(map, "jobTitle");
    c.department = fields::optString(map, "department");
    c.website = fields::optString(map, "website");
    // Converted only when the key holds text, so a contact without one keeps `relationship` unset
    // instead of taking whatever the conversion gives for no name.
    if (const auto name = fields::optString(map, "relationship"))
        c.relationship = relationshipFromFirestore(name);
    c.tags = fields::stringList(map, "tags");
    c.notes = fields::optString(map, "notes");
    c.preferredContactMethod = preferredContactMethodFromFirestore(fields::optString(map, "preferredContactMethod"));
    c.timeZone = fields::optString(map, "timeZone");
    // Without the map the flags keep the defaults of a new contact.
    if (const docstore::Map* m = fields::optMap(map, "doNotContact"))
        c.doNotContact = DoNotContactFlags::fromJson(*m);
    if (const docstore::Map* m = fields::optMap(map, "visibility"))
        c.visibility = ContactFieldVisibility::fromJson(*m);
    c.consent = fields::optRecord<ConsentRecord>(map, "consent");
    c.retention = fields::optRecord<RetentionPolicy>(map, "retention");
    c.invitedAt = fields::optDateTime(map, "invitedAt");
    // Text that names no status leaves this unset, and toJson then writes no `contactStatus` at
    // all.
    c.contactStatus = contactRequestStatusFromString(fields::optString(map, "contactStatus"));
    c.contactRequestId = fields::optString(map, "contactRequestId");
    c.relationshipRequestStatus = fields::optString(map, "relationshipRequestStatus");
    c.archived = fields::boolean(map, "archived");
    c.archivedAt = fields::optDateTime(map, "archivedAt");
    // A document without a creation time gets the moment of reading, so two reads can differ until
    // one is saved.
    c.createdAt = fields::optDateTime(map, "createdAt").value_or(Clock::now());
    c.updatedAt = fields::optDateTime(map, "updatedAt");
    return c;
}

docstore::Map Contact::toJson() const
{
    docstore::Map m;
    fields::put(m, "linkedUid", linkedUid);
    m[u"displayName"_s] = displayName;
    fields::put(m, "email", email);
    // A trimmed, lower-cased copy for matching; `email` itself is stored as typed.
    m[u"emailNormalised"_s] = email ? email->trimmed().toLower() : QString();
    fields::put(m, "phoneNumber", phoneNumber);
    fields::put(m, "homeAddress", homeAddress);
    fields::put(m, "workAddress", workAddress);
    fields::put(m, "whatsappNumber", whatsappNumber);
    m[u"messagingHandles"_s] = fields::recordArray(messagingHandles);
    m[u"socialHandles"_s] = fields::recordArray(socialHandles);
    fields::put(m, "birthdayDay", birthdayDay);
    fields::put(m, "birthdayMonth", birthdayMonth);
    fields::put(m, "birthYear", birthYear);
    fields::put(m, "photoUrl", photoUrl);
    fields::put(m, "company", company);
    fields::put(m, "jobTitle", jobTitle);
    fields::put(m, "department", department);
    fields::put(m, "website", website);
    // Enums are stored by name, not number, so their stored form doesn't depend on the order of
    // the enumerators.
    if (relationship)
        m[u"relationship"_s] = relationshipName(*relationship);
    m[u"tags"_s] = fields::stringArray(tags);
    fields::put(m, "notes", notes);
    if (preferredContactMethod)
        m[u"preferredContactMethod"_s] = preferredContactMethodName(*preferredContactMethod);
    fields::put(m, "timeZone", timeZone);
    m[u"doNotContact"_s] = doNotContact.toJson();
    m[u"visibility"_s] = visibility.toJson();
    fields::put(m, "consent", consent);
    fields::put(m, "retention", retention);
    fields::put(m, "invitedAt", invitedAt);
    if (contactStatus)
        m[u"contactStatus"_s] = contactRequestStatusName(*contactStatus);
    fields::put(m, "contactRequestId", contactRequestId);
    fields::put(m, "relationshipRequestStatus", relationshipRequestStatus);
    // Written only when true; an unarchived contact has no such key.
    if (archived)
        m[u"archived"_s] = true;
    fields::put(m, "archivedAt", archivedAt);
    // Written from the contact's own value, so saving an edited copy keeps the original creation
    // time.
    m[u"createdAt"_s] = fields::timestamp(createdAt);
    fields::put(m, "updatedAt", updatedAt);
    return m;
}

} // namespace orvello
