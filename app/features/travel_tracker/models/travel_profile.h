#pragma once

#include "app/features/travel_tracker/models/travel_entry.h"
#include "platform/docstore/value.h"

#include <QtGlobal>

#include <optional>

namespace orvello {

// A user's sharing switch and status colours (ARGB), travelProfiles/{uid}.
class TravelProfile {
public:
    bool isPublic = false;
    quint32 visitedColor = 0xFF4CAF50;
    quint32 bucketListColor = 0xFF2196F3;
    quint32 neverVisitColor = 0xFFF44336;
    quint32 livedInColor = 0xFF9C27B0;
    quint32 workedInColor = 0xFFFF9800;
    quint32 wishListColor = 0xFF009688;

    // The colour the status is drawn in.
    quint32 colorOf(TravelStatus status) const;
    // A copy with one status's colour changed (the others and isPublic kept).
    TravelProfile withColor(TravelStatus status, quint32 color) const;

    // The seven fields, colours as plain non-negative integers, plus
    // updatedAt as the server's time of the write (never read back).
    docstore::Map toJson() const;
    // Absent or null keys take the defaults; none for a value of the wrong kind.
    static std::optional<TravelProfile> fromJson(const docstore::Map& map);
};

} // namespace orvello
