/*
 * Turns a vehicle document into a typed record and back. The id travels beside the map when
 * reading and is left out when writing, and the nested registry data is handed to its own class in
 * both directions. Both functions must use the same key names, or a saved value is not found
 * again.
 */
#include "app/features/vehicles/models/vehicle_entry.h"

#include "app/shared/models/document_fields.h"
#include "app/shared/utils/clock.h"

namespace orvello {

namespace {

QString vehicleKey(const char* name) { return QString::fromLatin1(name); }

void vehiclePut(docstore::Map& map, const char* name, const std::optional<QString>& value)
{
    if (value)
        map[vehicleKey(name)] = *value;
}

// Stored as a timestamp with its time of day, unlike the dates inside "dvlaData", which are text
// holding only a day.
void vehiclePut(docstore::Map& map, const char* name, const std::optional<QDateTime>& value)
{
    if (value)
        map[vehicleKey(name)] = fields::timestamp(*value);
}

} // namespace

VehicleEntry VehicleEntry::fromFirestore(const QString& id, const docstore::Map& map)
{
    VehicleEntry v;
    v.id = id;
    v.uid = fields::string(map, "uid");
    v.vrn = fields::string(map, "vrn");
    v.customName = fields::optString(map, "customName");
    v.linkedNetWorthItemId = fields::optString(map, "linkedNetWorthItemId");
    v.insuranceStartDate = fields::optTimestamp(map, "insuranceStartDate");
    v.insuranceExpiryDate = fields::optTimestamp(map, "insuranceExpiryDate");
    v.insuranceCompany = fields::optString(map, "insuranceCompany");
    v.insurancePolicyNumber = fields::optString(map, "insurancePolicyNumber");
    v.insuranceCost = fields::optDouble(map, "insuranceCost");
    // Without a map under this key the field stays unset instead of becoming an empty record;
    // buildRenewalAlerts relies on that to skip MOT and tax.
    if (const docstore::Map* dvla = fields::optMap(map, "dvlaData"))
        v.dvlaData = DvlaVehicleData::fromJson(*dvla);
    v.dvlaFetchedAt = fields::optTimestamp(map, "dvlaFetchedAt");
    // The fallback is the moment of reading, so two reads of the same record without a creation
    // time can compare unequal.
    v.createdAt = fields::optTimestamp(map, "createdAt").value_or(Clock::now());
    return v;
}

docstore::Map VehicleEntry::toFirestore() const
{
    docstore::Map m;
    m[vehicleKey("uid")] = uid;
    m[vehicleKey("vrn")] = vrn;
    vehiclePut(m, "customName", customName);
    vehiclePut(m, "linkedNetWorthItemId", linkedNetWorthItemId);
    vehiclePut(m, "insuranceStartDate", insuranceStartDate);
    vehiclePut(m, "insuranceExpiryDate", insuranceExpiryDate);
    vehiclePut(m, "insuranceCompany", insuranceCompany);
    vehiclePut(m, "insurancePolicyNumber", insurancePolicyNumber);
    // A cost of 0 is set and therefore written; only an unset one is left out.
    if (insuranceCost)
        m[vehicleKey("insuranceCost")] = *insuranceCost;
    if (dvlaData)
        m[vehicleKey("dvlaData")] = dvlaData->toJson();
    vehiclePut(m, "dvlaFetchedAt", dvlaFetchedAt);
    m[vehicleKey("createdAt")] = fields::timestamp(createdAt);
    return m;
}

} // namespace orvello
