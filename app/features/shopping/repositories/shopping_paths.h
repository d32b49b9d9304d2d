#pragma once

// Where the shopping records live in the app's store:
//     shoppingLists/{listId}
//     shoppingLists/{listId}/items/{itemId}
//     shoppingTemplates/{templateId}
//     shoppingTemplates/{templateId}/items/{itemId}
//     users/{uid}/shopLayouts/{shopLayoutKey(shopName)}
// and the item photos in the object store:
//     shoppingItems/{uploaderUid}/{listOrTemplateId}/{itemId}_{epochMs}.jpg
// Each id must be one path segment ("invalid-argument" otherwise).

#include "app/features/shopping/models/shopping_list.h"
#include "app/shared/services/store_access.h"
#include "app/shared/services/user_paths.h"

#include <QString>
#include <QStringList>

#include <algorithm>

namespace orvello::shopping {

inline docstore::CollectionReference lists() { return defaultStore()->collection(QStringLiteral("shoppingLists")); }
inline docstore::DocumentReference list(const QString& listId) { return lists().doc(listId); }
inline docstore::CollectionReference listItems(const QString& listId)
{
    return list(listId).collection(QStringLiteral("items"));
}

inline docstore::CollectionReference templates()
{
    return defaultStore()->collection(QStringLiteral("shoppingTemplates"));
}
inline docstore::DocumentReference templateDoc(const QString& templateId) { return templates().doc(templateId); }
inline docstore::CollectionReference templateItems(const QString& templateId)
{
    return templateDoc(templateId).collection(QStringLiteral("items"));
}

inline docstore::DocumentReference shopLayout(const QString& uid, const QString& shopName)
{
    return users::doc(uid).collection(QStringLiteral("shopLayouts")).doc(shopLayoutKey(shopName));
}

inline const QString kPhotoFolder = QStringLiteral("shoppingItems");

inline QString photoPath(const QString& uid, const QString& holderId, const QString& itemId, qint64 epochMs)
{
    return QStringLiteral("%1/%2/%3/%4_%5.jpg").arg(kPhotoFolder, uid, holderId, itemId).arg(epochMs);
}

// Whether `path` is a photo of this one item of this list or template,
// whoever uploaded it. Only such objects are ever deleted for an item, so
// an address copied from elsewhere (another item's photo, a receipt) never
// costs its owner the object.
inline bool isItemPhoto(const QString& path, const QString& holderId, const QString& itemId)
{
    const QStringList parts = path.split(u'/');
    if (parts.size() != 4 || parts[0] != kPhotoFolder || parts[1].isEmpty() || parts[2] != holderId)
        return false;
    const QString prefix = itemId + u'_';
    const QString& file = parts[3];
    if (itemId.isEmpty() || !file.startsWith(prefix) || !file.endsWith(QLatin1String(".jpg")))
        return false;
    const QStringView stamp = QStringView(file).mid(prefix.size(), file.size() - prefix.size() - 4);
    return !stamp.isEmpty() && std::all_of(stamp.begin(), stamp.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; });
}

} // namespace orvello::shopping
