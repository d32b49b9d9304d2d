/*
 * Converts one insurance policy between its typed record and a map of plain values. Neither
 * direction encrypts; sensitiveKeys only names the values for the walk, which has to run after
 * toMap when storing and before fromMap when loading.
 */
#include "app/features/trip_admin/models/travel_insurance.h"

#include "app/features/trip_admin/models/record_fields.h"

#include <array>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {
// SensitiveKeys holds just a span over this array, so the array needs static lifetime. The entries
// have to match the keys in toMap: the walk skips a name it cannot find without reporting it.
constexpr std::array<const char*, 2> kTravelInsuranceEncrypted {"policyNumber", "certificateStoragePath"};
} // namespace

docstore::Map TravelInsurance::toMap() const
{
    // These three are written even when empty. A blank policy number is stored as "", which the
    // sensitive walk passes over.
    docstore::Map map {
        {u"id"_s, id},
        {u"provider"_s, provider},
        {u"policyNumber"_s, policyNumber},
    };
    fields::put(map, "coverageStart", coverageStart);
    fields::put(map, "coverageEnd", coverageEnd);
    fields::put(map, "emergencyPhone", emergencyPhone);
    fields::put(map, "emergencyClaimPhone", emergencyClaimPhone);
    fields::put(map, "coverageDetails", coverageDetails);
    fields::put(map, "certificateStoragePath", certificateStoragePath);
    return map;
}

TravelInsurance TravelInsurance::fromMap(const docstore::Map& map)
{
    TravelInsurance p;
    p.id = fields::string(map, "id");
    p.provider = fields::string(map, "provider");
    p.policyNumber = fields::string(map, "policyNumber");
    p.coverageStart = fields::optTimestamp(map, "coverageStart");
    p.coverageEnd = fields::optTimestamp(map, "coverageEnd");
    p.emergencyPhone = fields::optString(map, "emergencyPhone");
    p.emergencyClaimPhone = fields::optString(map, "emergencyClaimPhone");
    p.coverageDetails = fields::optString(map, "coverageDetails");
    p.certificateStoragePath = fields::optString(map, "certificateStoragePath");
    return p;
}

// The empty second span means that a policy has no encrypted lists of texts.
SensitiveKeys TravelInsurance::sensitiveKeys() { return {kTravelInsuranceEncrypted, {}}; }

} // namespace orvello
