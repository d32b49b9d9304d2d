/*
 * Converts a group kit item to and from its stored map. The id travels beside the map: fromMap
 * takes it as a parameter and toMap leaves it out, so a caller that writes an item must keep the
 * id itself.
 */
#include "app/features/trip_admin/models/group_kit_item.h"

#include "app/shared/models/document_fields.h"

namespace orvello {

using namespace Qt::StringLiterals;

docstore::Map GroupKitItem::toMap() const
{
    docstore::Map map {
        {u"title"_s, title},
        {u"quantity"_s, qint64(quantity)},
        {u"assignedTo"_s, fields::stringArray(assignedTo)},
        {u"isProvided"_s, isProvided},
        {u"addedBy"_s, addedBy},
        {u"sortOrder"_s, qint64(sortOrder)},
    };
    fields::put(map, "notes", notes);
    return map;
}

GroupKitItem GroupKitItem::fromMap(const QString& id, const docstore::Map& map)
{
    GroupKitItem item;
    item.id = id;
    item.title = fields::string(map, "title");
    item.notes = fields::optString(map, "notes");
    // Only an absent value falls back to 1; a stored 0 stays 0.
    item.quantity = fields::optInt(map, "quantity").value_or(1);
    item.assignedTo = fields::stringList(map, "assignedTo");
    item.isProvided = fields::boolean(map, "isProvided");
    item.addedBy = fields::string(map, "addedBy");
    item.sortOrder = fields::optInt(map, "sortOrder").value_or(0);
    return item;
}

} // namespace orvello
