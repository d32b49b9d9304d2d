#include "app/features/todo/models/todo_list.h"

#include "app/shared/models/document_fields.h"
#include "app/shared/utils/clock.h"

namespace orvello {

std::optional<TodoList> TodoList::fromJson(const QString& id, const docstore::Map& data)
{
    const std::optional<QString> name = fields::optString(data, "name");
    const std::optional<QString> createdBy = fields::optString(data, "createdBy");
    if (!name || !createdBy)
        return std::nullopt;

    // The id comes from the caller, not from a field inside the data.
    TodoList list;
    list.id = id;
    list.name = *name;
    list.description = fields::optString(data, "description");
    list.createdBy = *createdBy;
    list.householdId = fields::optString(data, "householdId");
    list.colorValue = fields::optInteger(data, "colorValue").value_or(kDefaultColorValue);
    list.sortOrder = fields::optInteger(data, "sortOrder").value_or(0);
    // With no stored time, each parse takes the current moment, so two reads of the same document
    // can compare unequal.
    list.createdAt = fields::optTimestamp(data, "createdAt").value_or(Clock::now());
    // An old list written before sharing existed has no members: its
    // creator is then its only one.
    const std::optional<QStringList> members = fields::optStringList(data, "members");
    // Needs createdBy to be set already. Only an absent value falls back to the creator; an empty
    // list returned by the reader is kept as it is.
    list.members = members ? *members : QStringList{list.createdBy};
    list.linkedGroupId = fields::optString(data, "linkedGroupId");
    list.isTemplate = fields::boolean(data, "isTemplate", false);
    return list;
}

} // namespace orvello
