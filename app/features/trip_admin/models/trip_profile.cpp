/*
 * Turns a member's trip record into a stored map and back, counts how much of it is filled in, and
 * runs a transform over the encrypted values of a stored map. Each section converts itself, while
 * this code decides under which key it lies and what is written when it is absent. The section
 * keys appear in toMap, fromMap and transformSensitive and have to agree across the three.
 */
#include "app/features/trip_admin/models/trip_profile.h"

#include "app/features/trip_admin/models/record_fields.h"
#include "platform/docstore/field_value.h"

namespace orvello {

using namespace Qt::StringLiterals;

int TripProfile::completedSections() const
{
    // Being set is not enough for a section such as the passport, which needs a number, while
    // documents counts as soon as it is set and a list counts from its first element. A passport
    // with a number, one contact and the medical flag give 3.
    const bool filled[] = {
        personalId && !personalId->fullLegalName.isEmpty(),
        passport && !passport->number.isEmpty(),
        !emergencyContacts.empty(),
        !insurance.empty(),
        accessibility && !accessibility->isEmpty(),
        visa && !visa->isEmpty(),
        financials && !financials->isEmpty(),
        legalForms && legalForms->anyAnswered(),
        communication && !communication->isEmpty(),
        destinationRequirements && destinationRequirements->anyAnswered(),
        documents.has_value(),
        medicalDataOnFile,
    };
    int count = 0;
    for (const bool f : filled)
        count += f ? 1 : 0;
    return count;
}

docstore::Map TripProfile::toMap() const
{
    // Statuses are stored by name, so the stored text does not depend on the order of the
    // enumerators.
    docstore::Map validation;
    for (const auto& [section, status] : dataValidation)
        validation[section] = validationStatusName(status);
    // These keys are written even when their lists are empty: under a merge write, a list left out
    // would stay as stored, and removing the last contact would have no effect.
    docstore::Map map {
        {u"emergencyContacts"_s, trip_fields::recordArray(emergencyContacts)},
        {u"insurance"_s, trip_fields::recordArray(insurance)},
        {u"medicalDataOnFile"_s, medicalDataOnFile},
        {u"dataValidation"_s, std::move(validation)},
        {u"pendingValidation"_s, pendingValidation},
        {u"updatedAt"_s, docstore::FieldValue::serverTimestamp()},
    };
    trip_fields::putRecord(map, "personalId", personalId);
    trip_fields::putRecord(map, "passport", passport);
    trip_fields::putRecord(map, "accessibility", accessibility);
    trip_fields::putRecord(map, "visa", visa);
    trip_fields::putRecord(map, "financials", financials);
    trip_fields::putRecord(map, "legalForms", legalForms);
    trip_fields::putRecord(map, "communication", communication);
    trip_fields::putRecord(map, "destinationRequirements", destinationRequirements);
    trip_fields::putRecord(map, "documents", documents);
    return map;
}

// The uid comes in separately because toMap does not store it; it is the document's id.
TripProfile TripProfile::fromMap(const QString& uid, const docstore::Map& map)
{
    TripProfile p;
    p.uid = uid;
    p.personalId = trip_fields::optRecord<PersonalId>(map, "personalId");
    p.passport = trip_fields::optRecord<PassportDetails>(map, "passport");
    p.emergencyContacts = trip_fields::records<EmergencyContact>(map, "emergencyContacts");
    p.insurance = trip_fields::records<TravelInsurance>(map, "insurance");
    p.accessibility = trip_fields::optRecord<AccessibilityInfo>(map, "accessibility");
    p.visa = trip_fields::optRecord<TripVisa>(map, "visa");
    p.financials = trip_fields::optRecord<TripFinancials>(map, "financials");
    p.legalForms = trip_fields::optRecord<TripLegalForms>(map, "legalForms");
    p.communication = trip_fields::optRecord<TripCommunication>(map, "communication");
    p.destinationRequirements = trip_fields::optRecord<TripDestinationRequirements>(map, "destinationRequirements");
    p.documents = trip_fields::optRecord<TripDocumentChecklist>(map, "documents");
    p.medicalDataOnFile = fields::boolean(map, "medicalDataOnFile");
    // Without this map dataValidation stays empty, which counts every section as entered by the
    // member.
    if (const docstore::Map* validation = fields::optMap(map, "dataValidation")) {
        for (const auto& [section, status] : *validation)
            p.dataValidation[section] = validationStatusFrom(status);
    }
    p.pendingValidation = fields::boolean(map, "pendingValidation");
    return p;
}

// Works in place on the stored map, not on a TripProfile. Lists go through the element variant, so
// the keys are applied to each contact or policy. A section that gains an encrypted value needs a
// line here as well as its sensitiveKeys.
void TripProfile::transformSensitive(docstore::Map& map, const SensitiveTransform& transform)
{
    transformSensitiveSection(map, "passport", PassportDetails::sensitiveKeys(), transform);
    transformSensitiveElements(map, "emergencyContacts", EmergencyContact::sensitiveKeys(), transform);
    transformSensitiveElements(map, "insurance", TravelInsurance::sensitiveKeys(), transform);
    transformSensitiveSection(map, "visa", TripVisa::sensitiveKeys(), transform);
    transformSensitiveSection(map, "financials", TripFinancials::sensitiveKeys(), transform);
    transformSensitiveSection(map, "legalForms", TripLegalForms::sensitiveKeys(), transform);
}

} // namespace orvello
