#include "app/shared/models/contact_request.h"

#include "app/shared/models/document_fields.h"

namespace orvello {

ContactRequest::ContactRequest(QString id, QString requesterId, QString requesterName, QString requesterEmail,
    QString requesterContactId, std::optional<QString> requesterPhotoUrl)
    : id(std::move(id))
    , requesterId(std::move(requesterId))
    , requesterName(std::move(requesterName))
    , requesterEmail(std::move(requesterEmail))
    , requesterContactId(std::move(requesterContactId))
    , requesterPhotoUrl(std::move(requesterPhotoUrl))
{
}

ContactRequest ContactRequest::fromFirestore(const QString& id, const docstore::Map& data)
{
    ContactRequest r;
    r.id = id;
    r.requesterId = fields::string(data, "requesterId");
    r.requesterName = fields::string(data, "requesterName");
    r.requesterEmail = fields::string(data, "requesterEmail");
    r.requesterContactId = fields::string(data, "requesterContactId");
    r.requesterPhotoUrl = fields::optString(data, "requesterPhotoUrl");
    return r;
}

} // namespace orvello
