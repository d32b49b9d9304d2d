#pragma once

// Where a trip group's own records live (g = group id, u = member uid):
//     groups/{g}/trip_profiles/{u}
//     groups/{g}/trip_profiles/{u}/bookings/{id}
//     groups/{g}/trip_profiles/{u}/personal_kit/{id}
//     groups/{g}/trip_profiles/{u}/medical_data/data
//     groups/{g}/group_bookings/{id}
//     groups/{g}/trip_info/data
//     groups/{g}/groupKitList/{id}
//     groups/{g}/suggestedKitList/{id}
//     groups/{g}/medical_access_log/{id}
// and the uploaded documents under trip_documents/{g}/{u or "group"}/.
// Every reader and writer builds them here. Each id must be one path
// segment ("invalid-argument" otherwise).

#include "app/shared/services/ledger_paths.h"

#include <QString>

namespace orvello::trip {

inline docstore::CollectionReference profiles(const QString& groupId)
{
    return ledger::group(groupId).collection(QStringLiteral("trip_profiles"));
}
inline docstore::DocumentReference profile(const QString& groupId, const QString& uid)
{
    return profiles(groupId).doc(uid);
}
inline docstore::CollectionReference bookings(const QString& groupId, const QString& uid)
{
    return profile(groupId, uid).collection(QStringLiteral("bookings"));
}
inline docstore::CollectionReference personalKit(const QString& groupId, const QString& uid)
{
    return profile(groupId, uid).collection(QStringLiteral("personal_kit"));
}
inline docstore::DocumentReference medicalData(const QString& groupId, const QString& uid)
{
    return profile(groupId, uid).collection(QStringLiteral("medical_data")).doc(QStringLiteral("data"));
}
inline docstore::CollectionReference groupBookings(const QString& groupId)
{
    return ledger::group(groupId).collection(QStringLiteral("group_bookings"));
}
inline docstore::DocumentReference tripInfo(const QString& groupId)
{
    return ledger::group(groupId).collection(QStringLiteral("trip_info")).doc(QStringLiteral("data"));
}
inline docstore::CollectionReference groupKitList(const QString& groupId)
{
    return ledger::group(groupId).collection(QStringLiteral("groupKitList"));
}
inline docstore::CollectionReference suggestedKitList(const QString& groupId)
{
    return ledger::group(groupId).collection(QStringLiteral("suggestedKitList"));
}
inline docstore::CollectionReference accessLog(const QString& groupId)
{
    return ledger::group(groupId).collection(QStringLiteral("medical_access_log"));
}

// The object-storage folder of the group's uploaded documents, with its
// trailing "/". The caller checks the id first (checkId), as for any path.
inline QString documentsFolder(const QString& groupId)
{
    return QStringLiteral("trip_documents/") + groupId + u'/';
}

// An uploaded document: trip_documents/{g}/{folder}/{file}, the folder a
// member's uid or "group". The caller checks the ids and cleans the name.
inline QString documentPath(const QString& groupId, const QString& folder, const QString& fileName)
{
    return documentsFolder(groupId) + folder + u'/' + fileName;
}

} // namespace orvello::trip
