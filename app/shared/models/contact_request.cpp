/*
 * Builds a contact request from its parts or from a stored document, leaving the sender fields to
 * the UserRequest base and handling only the requester's email itself.
 */
#include "app/shared/models/contact_request.h"

#include "app/shared/models/document_fields.h"

namespace orvello {

ContactRequest::ContactRequest(QString id, QString requesterId, QString requesterName, QString requesterEmail,
    QString requesterContactId, std::optional<QString> requesterPhotoUrl)
    : UserRequest(std::move(id), std::move(requesterId), std::move(requesterName), std::move(requesterContactId),
        std::move(requesterPhotoUrl))
    , requesterEmail(std::move(requesterEmail))
{
}

ContactRequest ContactRequest::fromFirestore(const QString& id, const docstore::Map& data)
{
    ContactRequest r;
    // The base fills the id and the sender fields.
    r.readSender(id, data);
    r.requesterEmail = fields::string(data, "requesterEmail");
    return r;
}

} // namespace orvello
