#include "app/features/trip_admin/repositories/traveller_profile_repository.h"

#include "platform/docstore/field_value.h"

#include <utility>

namespace orvello {

TravellerProfileRepository::TravellerProfileRepository(CurrentUserId currentUserId)
    : currentUserId_(std::move(currentUserId))
{
}

QCoro::Task<> TravellerProfileRepository::removeGroupFromSharing(QString groupId) const
{
    const QString uid = requireSignedInUser(u"TravellerProfileRepository.removeGroupFromSharing", currentUserId_);
    // The id becomes a key of a dotted path: a dot in it would reach into
    // another group's entry.
    checkId(groupId);
    const docstore::DocumentReference doc = defaultStore()->doc(QStringLiteral("users/") + uid
        + QStringLiteral("/traveller_profile/data"));
    const docstore::Map fields
        = fieldsOf(QStringLiteral("sharedWithGroups.") + groupId, docstore::FieldValue::deleteField());
    co_await doc.update(fields);
}

} // namespace orvello
