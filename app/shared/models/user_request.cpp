/*
 * Fills the sender details shared by requests between users, either from ready values or from a
 * stored document.
 */
#include "app/shared/models/user_request.h"

#include "app/shared/models/document_fields.h"

namespace orvello {

UserRequest::UserRequest(QString id, QString requesterId, QString requesterName, QString requesterContactId,
    std::optional<QString> requesterPhotoUrl)
    : id(std::move(id))
    , requesterId(std::move(requesterId))
    , requesterName(std::move(requesterName))
    , requesterContactId(std::move(requesterContactId))
    , requesterPhotoUrl(std::move(requesterPhotoUrl))
{
}

void UserRequest::readSender(const QString& requestId, const docstore::Map& data)
{
    // The id is the caller's and is not looked for among the document's fields, so a sender cannot
    // choose it by writing an "id" field.
    id = requestId;
    requesterId = fields::string(data, "requesterId");
    requesterName = fields::string(data, "requesterName");
    requesterContactId = fields::string(data, "requesterContactId");
    requesterPhotoUrl = fields::optString(data, "requesterPhotoUrl");
}

} // namespace orvello
