#include "app/features/trip_admin/repositories/traveller_profile_repository.h"

#include "app/shared/services/user_paths.h"
#include "platform/docstore/errors.h"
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

// Filled in by the repository's own change; until then each call says so
// rather than pretending to have read or written anything.
namespace {
[[noreturn]] void travellerRepositoryNotBuiltYet(const char* what)
{
    throw docstore::StoreError::internal(QString::fromLatin1(what) + QStringLiteral(" is not available yet"));
}
} // namespace

QCoro::Task<std::optional<DecryptedProfile>> TravellerProfileRepository::getProfile() const
{
    travellerRepositoryNotBuiltYet("getProfile");
    co_return std::nullopt;
}

docstore::ListenerRegistration TravellerProfileRepository::streamProfile(ProfileHandler, ErrorHandler) const
{
    return {};
}

QCoro::Task<> TravellerProfileRepository::saveProfile(TravellerProfile, UnreadableValues) const
{
    travellerRepositoryNotBuiltYet("saveProfile");
    co_return;
}

QCoro::Task<> TravellerProfileRepository::updateEmergencyContacts(std::vector<EmergencyContact>, UnreadableValues) const
{
    travellerRepositoryNotBuiltYet("updateEmergencyContacts");
    co_return;
}

QCoro::Task<> TravellerProfileRepository::updateSharing(QString, QStringList) const
{
    travellerRepositoryNotBuiltYet("updateSharing");
    co_return;
}

QCoro::Task<> TravellerProfileRepository::saveMedical(MedicalInfo, UnreadableValues) const
{
    travellerRepositoryNotBuiltYet("saveMedical");
    co_return;
}

QCoro::Task<std::optional<DecryptedMedical>> TravellerProfileRepository::getMedical() const
{
    travellerRepositoryNotBuiltYet("getMedical");
    co_return std::nullopt;
}

QCoro::Task<QString> TravellerProfileRepository::uploadPersonalDocument(QByteArray, QString, QString) const
{
    travellerRepositoryNotBuiltYet("uploadPersonalDocument");
    co_return QString();
}

QCoro::Task<QString> TravellerProfileRepository::getDownloadUrl(QString) const
{
    travellerRepositoryNotBuiltYet("getDownloadUrl");
    co_return QString();
}

} // namespace orvello
