#pragma once

// Where a user's own traveller records live (u = the user's id):
//     users/{u}/traveller_profile/data
//     users/{u}/traveller_medical/data
// and the documents they uploaded, traveller_documents/{u}/{file name}.
// Every reader and writer builds them here. The id and the file name must
// each be one path segment ("invalid-argument" otherwise).

#include "app/shared/services/user_paths.h"
#include "platform/docstore/errors.h"

#include <QString>

namespace orvello::traveller {

inline docstore::DocumentReference profileDoc(const QString& uid)
{
    return users::doc(uid).collection(QStringLiteral("traveller_profile")).doc(QStringLiteral("data"));
}
inline docstore::DocumentReference medicalDoc(const QString& uid)
{
    return users::doc(uid).collection(QStringLiteral("traveller_medical")).doc(QStringLiteral("data"));
}

// The object-storage folder of the user's uploads, with its trailing "/".
inline QString documentsFolder(const QString& uid)
{
    docstore::DocumentStore::checkSegment(uid);
    return QStringLiteral("traveller_documents/") + uid + u'/';
}

// A file name becomes the last segment of an object path: anything that
// could name another folder (a separator of either kind, "." or "..") is
// refused rather than cleaned up, so an upload never lands elsewhere.
inline QString documentPath(const QString& uid, const QString& fileName)
{
    if (fileName.contains(u'\\'))
        throw docstore::StoreError::invalidArgument(QStringLiteral("A file name may not contain \"\\\"."));
    docstore::DocumentStore::checkSegment(fileName);
    return documentsFolder(uid) + fileName;
}

} // namespace orvello::traveller
