/*
 * Builds the stored map of one access to a member's medical record, with the time converted to a
 * docstore timestamp.
 */
#include "app/features/trip_admin/models/medical_access_log_entry.h"

#include "app/shared/models/document_fields.h"

namespace orvello {

using namespace Qt::StringLiterals;

docstore::Map MedicalAccessLogEntry::toMap() const
{
    return {
        {u"memberUid"_s, memberUid},
        {u"accessedByUid"_s, accessedByUid},
        {u"accessedAt"_s, fields::timestamp(accessedAt)},
        {u"emergency"_s, emergency},
    };
}

} // namespace orvello
