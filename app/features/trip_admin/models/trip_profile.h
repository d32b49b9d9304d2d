#pragma once

#include "app/features/trip_admin/models/accessibility_info.h"
#include "app/features/trip_admin/models/emergency_contact.h"
#include "app/features/trip_admin/models/passport_details.h"
#include "app/features/trip_admin/models/personal_id.h"
#include "app/features/trip_admin/models/sensitive_fields.h"
#include "app/features/trip_admin/models/travel_insurance.h"
#include "app/features/trip_admin/models/trip_communication.h"
#include "app/features/trip_admin/models/trip_destination_requirements.h"
#include "app/features/trip_admin/models/trip_document_checklist.h"
#include "app/features/trip_admin/models/trip_financials.h"
#include "app/features/trip_admin/models/trip_legal_forms.h"
#include "app/features/trip_admin/models/trip_visa.h"
#include "app/features/trip_admin/models/validation_status.h"
#include "platform/docstore/value.h"

#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace orvello {

// A member's record for one trip group, groups/{gid}/trip_profiles/{uid}:
// the personal sections of the traveller profile, the trip's own sections,
// and who entered which. The medical copy lives below it
// (medical_data/data); medicalDataOnFile says whether it exists.
class TripProfile {
public:
    // The document id; not part of the map.
    QString uid;
    std::optional<PersonalId> personalId;
    std::optional<PassportDetails> passport;
    std::vector<EmergencyContact> emergencyContacts;
    std::vector<TravelInsurance> insurance;
    std::optional<AccessibilityInfo> accessibility;
    std::optional<TripVisa> visa;
    std::optional<TripFinancials> financials;
    std::optional<TripLegalForms> legalForms;
    std::optional<TripCommunication> communication;
    std::optional<TripDestinationRequirements> destinationRequirements;
    std::optional<TripDocumentChecklist> documents;
    bool medicalDataOnFile = false;
    // Section key to who entered it; a section without an entry was
    // entered by the member.
    std::map<QString, ValidationStatus> dataValidation;
    // Some section entered by an admin still waits for the member.
    bool pendingValidation = false;

    // Of the twelve parts of the record (the eleven sections and the
    // medical copy), how many hold something.
    int completedSections() const;

    // Unset sections write no key, so the merge write that stores the
    // record keeps them; a set one is written even when it holds nothing.
    // updatedAt is the store's time of the write.
    docstore::Map toMap() const;
    // Never fails: a section that is missing or not a map reads as unset,
    // list elements of the wrong kind are skipped.
    static TripProfile fromMap(const QString& uid, const docstore::Map& map);
    // Applies `transform` to every encrypted value of a stored record map
    // (the medical copy is a MedicalInfo map of its own).
    static void transformSensitive(docstore::Map& map, const SensitiveTransform& transform);

    friend bool operator==(const TripProfile&, const TripProfile&) = default;
};

} // namespace orvello
