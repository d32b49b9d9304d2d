#pragma once

#include "platform/docstore/value.h"

#include <QString>

#include <optional>

namespace orvello {

// How the member stays reachable on the trip (the map under
// `communication`). Stored plain.
class TripCommunication {
public:
    std::optional<QString> localSimDetails;
    std::optional<QString> messagingGroupLink;
    std::optional<QString> emergencyPlan;

    bool isEmpty() const;

    // Unset fields write no key.
    docstore::Map toMap() const;
    // Never fails: a missing key, or a value of another kind, reads as unset.
    static TripCommunication fromMap(const docstore::Map& map);

    friend bool operator==(const TripCommunication&, const TripCommunication&) = default;
};

} // namespace orvello
