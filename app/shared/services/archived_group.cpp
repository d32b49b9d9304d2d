#include "app/shared/services/archived_group.h"

#include "app/shared/models/document_fields.h"

namespace orvello {

namespace {

QString archivedMessage()
{
    return QStringLiteral("This group is archived (read-only). Unarchive it to add expenses or payments.");
}

} // namespace

ArchivedGroupError::ArchivedGroupError()
    : StoreError(QStringLiteral("failed-precondition"), archivedMessage())
    , text_(archivedMessage().toUtf8())
{
}

bool isArchivedGroup(const docstore::Map& groupData) { return fields::boolean(groupData, "archived"); }

void requireGroupNotArchived(const docstore::Map& groupData)
{
    if (isArchivedGroup(groupData))
        throw ArchivedGroupError();
}

} // namespace orvello
