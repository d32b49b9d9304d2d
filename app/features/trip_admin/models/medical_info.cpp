/*
 * Converts the medical record to and from its stored map and names the values in it that are
 * encrypted. toMap and fromMap do no encryption themselves; transformSensitive works on the map,
 * between these conversions and the store.
 */
#include "app/features/trip_admin/models/medical_info.h"

#include "app/features/trip_admin/models/record_fields.h"

#include <array>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {
// Together the two tables cover all seven keys toMap writes. A new field needs its key in the
// table for its kind, single text or list, or transformSensitive passes over it.
constexpr std::array<const char*, 3> kMedicalInfoEncrypted {"specialRequirements", "bloodType", "gpContact"};
constexpr std::array<const char*, 4> kEncryptedLists {"conditions", "allergies", "medications", "vaccinations"};
} // namespace

docstore::Map MedicalInfo::toMap() const
{
    docstore::Map map {
        {u"conditions"_s, fields::stringArray(conditions)},
        {u"allergies"_s, fields::stringArray(allergies)},
        {u"medications"_s, fields::stringArray(medications)},
        {u"vaccinations"_s, fields::stringArray(vaccinations)},
    };
    fields::put(map, "specialRequirements", specialRequirements);
    fields::put(map, "bloodType", bloodType);
    fields::put(map, "gpContact", gpContact);
    return map;
}

MedicalInfo MedicalInfo::fromMap(const docstore::Map& map)
{
    MedicalInfo m;
    m.conditions = fields::stringList(map, "conditions");
    m.allergies = fields::stringList(map, "allergies");
    m.medications = fields::stringList(map, "medications");
    m.specialRequirements = fields::optString(map, "specialRequirements");
    m.bloodType = fields::optString(map, "bloodType");
    m.gpContact = fields::optString(map, "gpContact");
    m.vaccinations = fields::stringList(map, "vaccinations");
    return m;
}

SensitiveKeys MedicalInfo::sensitiveKeys() { return {kMedicalInfoEncrypted, kEncryptedLists}; }

void MedicalInfo::transformSensitive(docstore::Map& map, const SensitiveTransform& transform)
{
    // The qualification is needed: inside the class the plain name finds this two-parameter
    // member, which hides the free function taking three.
    orvello::transformSensitive(map, sensitiveKeys(), transform);
}

} // namespace orvello
