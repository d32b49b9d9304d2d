#pragma once

#include "platform/docstore/value.h"

#include <QString>

#include <optional>

namespace orvello {

// Entry and customs formalities (the map under `destinationRequirements`).
// Stored plain.
class TripDestinationRequirements {
public:
    // Each unset: not answered.
    std::optional<bool> entryFormCompleted;
    std::optional<bool> customsDeclarationCompleted;
    std::optional<bool> healthDeclarationCompleted;
    std::optional<bool> localLawsAcknowledged;
    std::optional<QString> powerAdapterType;
    std::optional<QString> notes;

    // At least one of the four formalities answered, yes or no; the adapter
    // and the notes alone do not count.
    bool anyAnswered() const;

    // Unset fields write no key.
    docstore::Map toMap() const;
    // Never fails: a missing key, or a value of another kind, reads as unset.
    static TripDestinationRequirements fromMap(const docstore::Map& map);

    friend bool operator==(const TripDestinationRequirements&, const TripDestinationRequirements&) = default;
};

} // namespace orvello
