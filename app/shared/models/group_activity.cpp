/*
 * Reads and writes an entry of a group's activity log. The reader fills gaps with defaults and
 * returns an entry in every case, while the writer leaves out optional keys that are not set.
 */
#include "app/shared/models/group_activity.h"

#include "app/shared/models/document_fields.h"
#include "app/shared/utils/clock.h"
#include "platform/docstore/field_value.h"

namespace orvello {

GroupActivity GroupActivity::fromFirestore(const QString& id, const docstore::Map& data)
{
    GroupActivity a;
    a.id = id;
    // A missing type and an unknown name end the same way, since activityTypeFromName falls back
    // to expenseAdded as well.
    a.type = activityTypeFromName(fields::string(data, "type", QStringLiteral("expenseAdded")));
    a.actorId = fields::string(data, "actorId");
    a.description = fields::string(data, "description");
    // A server time not yet resolved in a local snapshot arrives as null.
    a.timestamp = fields::optTimestamp(data, "timestamp").value_or(Clock::now());
    a.expenseId = fields::optString(data, "expenseId");
    a.paymentId = fields::optString(data, "paymentId");
    a.isPrivate = fields::privacyFlag(data, "isPrivate");
    return a;
}

docstore::Map GroupActivity::toFirestore() const
{
    docstore::Map m;
    m[QStringLiteral("type")] = activityTypeName(type);
    m[QStringLiteral("actorId")] = actorId;
    m[QStringLiteral("description")] = description;
    m[QStringLiteral("timestamp")] = docstore::FieldValue::serverTimestamp();
    // Unset ids produce no key at all rather than a null or an empty text. The privacy flag below
    // follows the same pattern: a public entry has no isPrivate key instead of a false one.
    if (expenseId)
        m[QStringLiteral("expenseId")] = *expenseId;
    if (paymentId)
        m[QStringLiteral("paymentId")] = *paymentId;
    if (isPrivate)
        m[QStringLiteral("isPrivate")] = true;
    return m;
}

} // namespace orvello
