/*
 * Turns a stored idea document into an Idea, reading field by field and falling back to a default
 * where a value is missing or of another kind.
 */
#include "app/features/ideas/models/idea.h"

#include "app/shared/models/document_fields.h"
#include "app/shared/utils/clock.h"

namespace orvello {

Idea Idea::fromJson(const QString& id, const docstore::Map& data)
{
    Idea idea;
    idea.id = id;
    idea.idea = fields::string(data, "idea");
    idea.context = fields::optString(data, "context");
    idea.tag = fields::optString(data, "tag");
    // The fallback is the member's own initial value, so "Unknown" is defined in the class alone.
    idea.addedByName = fields::string(data, "addedByName", idea.addedByName);
    idea.createdAt = fields::optTimestamp(data, "createdAt").value_or(Clock::now());
    idea.thumbsUp = fields::stringList(data, "thumbsUp");
    idea.thumbsDown = fields::stringList(data, "thumbsDown");
    idea.convertedToTaskListId = fields::optString(data, "convertedToTaskListId");
    return idea;
}

} // namespace orvello
