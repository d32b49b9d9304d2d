/*
 * Converts the five flags to and from a document map. A plain bool has no unset state, so a
 * missing flag and a stored false read alike, and the next toMap writes both as false.
 */
#include "app/features/trip_admin/models/trip_document_checklist.h"

#include "app/shared/models/document_fields.h"

namespace orvello {

using namespace Qt::StringLiterals;

docstore::Map TripDocumentChecklist::toMap() const
{
    // False is written too: under a merge write, leaving it out would keep an earlier true after
    // the member unticks it.
    return {
        {u"passportCopyStored"_s, passportCopyStored},
        {u"visaCopyStored"_s, visaCopyStored},
        {u"insuranceCopyStored"_s, insuranceCopyStored},
        {u"ticketsCopyStored"_s, ticketsCopyStored},
        {u"physicalBackupPrepared"_s, physicalBackupPrepared},
    };
}

TripDocumentChecklist TripDocumentChecklist::fromMap(const docstore::Map& map)
{
    TripDocumentChecklist d;
    d.passportCopyStored = fields::boolean(map, "passportCopyStored");
    d.visaCopyStored = fields::boolean(map, "visaCopyStored");
    d.insuranceCopyStored = fields::boolean(map, "insuranceCopyStored");
    d.ticketsCopyStored = fields::boolean(map, "ticketsCopyStored");
    d.physicalBackupPrepared = fields::boolean(map, "physicalBackupPrepared");
    return d;
}

} // namespace orvello
