/*
 * Turns a stored list document into an IdeaList, with a default for each field that is missing or
 * of another kind.
 */
#include "app/features/ideas/models/idea_list.h"

#include "app/shared/models/document_fields.h"
#include "app/shared/utils/clock.h"

namespace orvello {

IdeaList IdeaList::fromJson(const QString& id, const docstore::Map& data)
{
    IdeaList list;
    list.id = id;
    list.name = fields::string(data, "name", list.name);
    list.description = fields::optString(data, "description");
    list.createdBy = fields::string(data, "createdBy");
    list.members = fields::stringList(data, "members");
    list.colorValue = fields::optInteger(data, "colorValue").value_or(kDefaultColorValue);
    // Lists without a stored position share 0, and IdeaRepository::listsFromSnapshot then orders
    // them by createdAt.
    list.sortOrder = fields::optInteger(data, "sortOrder").value_or(0);
    list.createdAt = fields::optTimestamp(data, "createdAt").value_or(Clock::now());
    list.linkedGroupId = fields::optString(data, "linkedGroupId");
    return list;
}

} // namespace orvello
