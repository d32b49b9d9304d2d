#pragma once

#include "app/features/trip_admin/models/accessibility_info.h"
#include "app/features/trip_admin/models/emergency_contact.h"
#include "app/features/trip_admin/models/passport_details.h"
#include "app/features/trip_admin/models/personal_id.h"
#include "app/features/trip_admin/models/sensitive_fields.h"
#include "app/features/trip_admin/models/travel_insurance.h"
#include "platform/docstore/value.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

namespace orvello {

// The signed-in user's own traveller profile, users/{uid}/traveller_profile/data:
// every section but the medical one (a document of its own), and which
// sections went into which trip group.
class TravellerProfile {
public:
    std::optional<PersonalId> personalId;
    std::optional<PassportDetails> passport;
    // In the order the traveller keeps them.
    std::vector<EmergencyContact> emergencyContacts;
    // In the order they were added.
    std::vector<TravelInsurance> insurance;
    std::optional<AccessibilityInfo> accessibility;
    // Trip group id to the section keys shared into the member's trip record.
    std::map<QString, QStringList> sharedWithGroups;

    // A section that is set is written even when it holds nothing, so that
    // a merge write clears it; an unset one writes no key, so that a merge
    // keeps the stored one. The lists and the sharing map are always written.
    docstore::Map toMap() const;
    // Never fails: a section that is missing or not a map reads as unset,
    // list elements and sharing entries of the wrong kind are skipped.
    static TravellerProfile fromMap(const docstore::Map& map);
    // Applies `transform` to every encrypted value of a stored profile map.
    static void transformSensitive(docstore::Map& map, const SensitiveTransform& transform);

    friend bool operator==(const TravellerProfile&, const TravellerProfile&) = default;
};

} // namespace orvello
