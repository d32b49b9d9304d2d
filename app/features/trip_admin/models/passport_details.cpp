/*
 * Converts the passport to and from its stored map and names the keys whose values are encrypted.
 * The number is a plain string, so an empty one is still written, while the other five fields
 * appear in the map only when set.
 */
#include "app/features/trip_admin/models/passport_details.h"

#include "app/features/trip_admin/models/record_fields.h"

#include <array>

namespace orvello {

using namespace Qt::StringLiterals;

namespace {
// These are all single texts, so sensitiveKeys leaves its list part empty. The two dates and
// countryOfIssue are not named and stay as toMap writes them.
constexpr std::array<const char*, 3> kPassportDetailsEncrypted {"number", "mrz", "scanStoragePath"};
} // namespace

docstore::Map PassportDetails::toMap() const
{
    docstore::Map map {{u"number"_s, number}};
    fields::put(map, "mrz", mrz);
    fields::put(map, "issueDate", issueDate);
    fields::put(map, "expiryDate", expiryDate);
    fields::put(map, "countryOfIssue", countryOfIssue);
    fields::put(map, "scanStoragePath", scanStoragePath);
    return map;
}

PassportDetails PassportDetails::fromMap(const docstore::Map& map)
{
    PassportDetails p;
    p.number = fields::string(map, "number");
    p.mrz = fields::optString(map, "mrz");
    p.issueDate = fields::optTimestamp(map, "issueDate");
    p.expiryDate = fields::optTimestamp(map, "expiryDate");
    p.countryOfIssue = fields::optString(map, "countryOfIssue");
    p.scanStoragePath = fields::optString(map, "scanStoragePath");
    return p;
}

SensitiveKeys PassportDetails::sensitiveKeys() { return {kPassportDetailsEncrypted, {}}; }

} // namespace orvello
