/*
 * Turns one kit entry into a document map and back. The document id travels beside the map:
 * reading takes it as a parameter and writing leaves it out, so the caller has to address the
 * document itself.
 */
#include "app/features/trip_admin/models/personal_kit_item.h"

#include "app/shared/models/document_fields.h"

namespace orvello {

using namespace Qt::StringLiterals;

docstore::Map PersonalKitItem::toMap() const
{
    docstore::Map map {
        {u"title"_s, title},
        {u"isChecked"_s, isChecked},
        {u"source"_s, source},
        {u"sortOrder"_s, qint64(sortOrder)},
    };
    fields::put(map, "category", category);
    fields::put(map, "notes", notes);
    return map;
}

PersonalKitItem PersonalKitItem::fromMap(const QString& id, const docstore::Map& map)
{
    PersonalKitItem item;
    item.id = id;
    item.title = fields::string(map, "title");
    item.category = fields::optString(map, "category");
    item.notes = fields::optString(map, "notes");
    item.isChecked = fields::boolean(map, "isChecked");
    // A map without a usable source reads as "personal", the default a new item also carries.
    item.source = fields::string(map, "source", kSourcePersonal);
    // Entries lacking a sortOrder read as 0 and so tie in an ordering by this field alone.
    item.sortOrder = fields::optInt(map, "sortOrder").value_or(0);
    return item;
}

} // namespace orvello
