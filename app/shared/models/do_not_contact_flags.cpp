/*
 * Converts the do-not-contact flags to and from a stored map and makes changed copies. The flags
 * stay independent: `all` neither sets nor clears the others.
 */
#include "app/shared/models/do_not_contact_flags.h"

#include "app/shared/models/document_fields.h"

namespace orvello {

DoNotContactFlags DoNotContactFlags::copyWith(const Changes& c) const
{
    return DoNotContactFlags(c.all.value_or(all), c.email.value_or(email), c.phone.value_or(phone),
        c.whatsapp.value_or(whatsapp), c.messaging.value_or(messaging), c.social.value_or(social));
}

DoNotContactFlags DoNotContactFlags::fromJson(const docstore::Map& map)
{
    // Values that are not booleans read as false. The arguments are positional and all bool, so
    // their order must follow the constructor's.
    return DoNotContactFlags(fields::boolean(map, "all"), fields::boolean(map, "email"), fields::boolean(map, "phone"),
        fields::boolean(map, "whatsapp"), fields::boolean(map, "messaging"), fields::boolean(map, "social"));
}

docstore::Map DoNotContactFlags::toJson() const
{
    docstore::Map m;
    m[QStringLiteral("all")] = all;
    m[QStringLiteral("email")] = email;
    m[QStringLiteral("phone")] = phone;
    m[QStringLiteral("whatsapp")] = whatsapp;
    m[QStringLiteral("messaging")] = messaging;
    m[QStringLiteral("social")] = social;
    return m;
}

} // namespace orvello
