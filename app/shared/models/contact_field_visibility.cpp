/*
 * Reads, writes and tests a contact's per-field visibility flags, where true means the field is
 * not private. One table pairs each stored key with its member, and fromJson, toJson and
 * allPrivate all loop over it, so they agree on the set of flags. copyWith stands apart and names
 * its members one by one.
 */
#include "app/shared/models/contact_field_visibility.h"

#include "app/shared/models/document_fields.h"

#include <array>
#include <utility>

namespace orvello {

namespace {

using Flag = bool ContactFieldVisibility::*;

// A flag missing here would be neither read nor stored, and allPrivate would overlook it. Keep the
// array size equal to the number of entries: a larger size would leave null keys and null member
// pointers for the loops to use. The day and month of a birthday share one flag, while the year
// has its own.
constexpr std::array<std::pair<const char*, Flag>, 17> flagKeys {{
    {"phoneNumber", &ContactFieldVisibility::phoneNumber},
    {"homeAddress", &ContactFieldVisibility::homeAddress},
    {"workAddress", &ContactFieldVisibility::workAddress},
    {"whatsappNumber", &ContactFieldVisibility::whatsappNumber},
    {"messagingHandles", &ContactFieldVisibility::messagingHandles},
    {"socialHandles", &ContactFieldVisibility::socialHandles},
    {"birthdayDayMonth", &ContactFieldVisibility::birthdayDayMonth},
    {"birthYear", &ContactFieldVisibility::birthYear},
    {"photoUrl", &ContactFieldVisibility::photoUrl},
    {"company", &ContactFieldVisibility::company},
    {"jobTitle", &ContactFieldVisibility::jobTitle},
    {"department", &ContactFieldVisibility::department},
    {"website", &ContactFieldVisibility::website},
    {"tags", &ContactFieldVisibility::tags},
    {"notes", &ContactFieldVisibility::notes},
    {"preferredContactMethod", &ContactFieldVisibility::preferredContactMethod},
    {"timeZone", &ContactFieldVisibility::timeZone},
}};

} // namespace

// One true flag settles the answer, so the loop stops there.
bool ContactFieldVisibility::allPrivate() const
{
    for (const auto& entry : flagKeys) {
        if (this->*entry.second)
            return false;
    }
    return true;
}

ContactFieldVisibility ContactFieldVisibility::copyWith(const Changes& c) const
{
    // Starting from a copy keeps the flags not assigned below, such as `tags` and `notes`.
    ContactFieldVisibility v = *this;
    // An unset change keeps the current flag, while a change holding false turns it off.
    v.phoneNumber = c.phoneNumber.value_or(phoneNumber);
    v.homeAddress = c.homeAddress.value_or(homeAddress);
    v.workAddress = c.workAddress.value_or(workAddress);
    v.whatsappNumber = c.whatsappNumber.value_or(whatsappNumber);
    v.messagingHandles = c.messagingHandles.value_or(messagingHandles);
    v.socialHandles = c.socialHandles.value_or(socialHandles);
    v.birthdayDayMonth = c.birthdayDayMonth.value_or(birthdayDayMonth);
    v.birthYear = c.birthYear.value_or(birthYear);
    v.photoUrl = c.photoUrl.value_or(photoUrl);
    v.company = c.company.value_or(company);
    v.jobTitle = c.jobTitle.value_or(jobTitle);
    v.department = c.department.value_or(department);
    v.website = c.website.value_or(website);
    return v;
}

ContactFieldVisibility ContactFieldVisibility::fromJson(const docstore::Map& map)
{
    ContactFieldVisibility v;
    // Assigns every flag in the table, so none of them keeps its member default.
    for (const auto& [key, flag] : flagKeys)
        v.*flag = fields::boolean(map, key);
    return v;
}

docstore::Map ContactFieldVisibility::toJson() const
{
    docstore::Map m;
    // Writes false flags too, so the stored map always holds the full set of keys.
    for (const auto& [key, flag] : flagKeys)
        m[QString::fromLatin1(key)] = this->*flag;
    return m;
}

} // namespace orvello
