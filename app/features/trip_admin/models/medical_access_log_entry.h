#pragma once

#include "platform/docstore/value.h"

#include <QDateTime>
#include <QString>

namespace orvello {

// One look by a group admin at a member's trip medical record, in
// groups/{gid}/medical_access_log. Only written: the log is the member's
// evidence, nothing reads it back.
class MedicalAccessLogEntry {
public:
    QString memberUid;
    QString accessedByUid;
    // The device's time of the reading.
    QDateTime accessedAt;
    bool emergency = true;

    // All four keys, always.
    docstore::Map toMap() const;
};

} // namespace orvello
