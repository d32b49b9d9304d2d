#include "app/features/trip_admin/repositories/traveller_profile_repository.h"

#include "app/shared/services/user_paths.h"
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
    const docstore::DocumentReference doc
        = users::doc(uid).collection(QStringLiteral("traveller_profile")).doc(QStringLiteral("data"));
    const docstore::Map fields
        = fieldsOf(QStringLiteral("sharedWithGroups.") + groupId, docstore::FieldValue::deleteField());
    co_await doc.update(fields);
}

} // namespace orvello
