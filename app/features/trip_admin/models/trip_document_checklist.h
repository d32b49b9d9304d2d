#pragma once

#include "platform/docstore/value.h"

namespace orvello {

// Which copies of the travel documents the member has made (the map under
// `documents`). Stored plain.
class TripDocumentChecklist {
public:
    bool passportCopyStored = false;
    bool visaCopyStored = false;
    bool insuranceCopyStored = false;
    bool ticketsCopyStored = false;
    bool physicalBackupPrepared = false;

    // All five flags, always.
    docstore::Map toMap() const;
    // Never fails: a flag that is missing or not a boolean reads as false.
    static TripDocumentChecklist fromMap(const docstore::Map& map);

    friend bool operator==(const TripDocumentChecklist&, const TripDocumentChecklist&) = default;
};

} // namespace orvello
