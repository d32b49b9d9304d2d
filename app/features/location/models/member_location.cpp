/*
 * Reads and writes a member's sharing record and decides who may see it and when it has ended.
 * Reading fills in defaults for missing keys and rejects the document at the end if any value had
 * the wrong type. Both time checks take the current time as an argument, so one moment can be used
 * for several records.
 */
#include "app/features/location/models/member_location.h"

#include "app/features/location/models/strict_fields.h"
#include "platform/docstore/field_value.h"

#include <cmath>

namespace orvello {

namespace {
QString key(const char* name) { return QString::fromLatin1(name); }
// As the default for both ends it makes an empty window, so a record without times is not active
// for anyone.
const QDateTime& epoch()
{
    static const QDateTime e = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC).toLocalTime();
    return e;
}
} // namespace

bool isUsableFix(double lat, double lng, double accuracy)
{
    // The finite test matters most for accuracy, where infinity would pass the check for 0 or
    // more.
    return std::isfinite(lat) && std::isfinite(lng) && std::isfinite(accuracy) && std::abs(lat) <= 90
        && std::abs(lng) <= 180 && accuracy >= 0;
}

bool MemberLocation::isActiveFor(const QString& viewerUid, const QStringList& groupMembers, const QDateTime& now) const
{
    if (!sharingEnabled || viewerUid.isEmpty() || !groupMembers.contains(viewerUid))
        return false;
    if (!(now > shareFrom) || !(now < shareUntil))
        return false;
    return shareWithUids.isEmpty() || shareWithUids.contains(viewerUid);
}

// At exactly shareUntil this is still false, although isActiveFor already refuses the viewer.
bool MemberLocation::hasRunOut(const QDateTime& now) const { return !sharingEnabled || now > shareUntil; }

MemberLocation MemberLocation::withSharingOff() const
{
    MemberLocation copy = *this;
    copy.sharingEnabled = false;
    return copy;
}

std::optional<MemberLocation> MemberLocation::fromFirestore(const QString& documentId, const docstore::Map& data)
{
    location_fields::StrictReader r(data);
    MemberLocation m;
    m.uid = documentId;
    const std::optional<double> lat = r.number("lat");
    const std::optional<double> lng = r.number("lng");
    m.lat = lat.value_or(0);
    m.lng = lng.value_or(0);
    m.accuracy = r.number("accuracy").value_or(0);
    // Both keys must be present: with lat alone, lng has become 0 and the pair would pass as a
    // usable fix.
    m.hasPosition = lat && lng && isUsableFix(m.lat, m.lng, m.accuracy);
    m.sharingEnabled = r.boolean("sharingEnabled").value_or(false);
    m.shareWithUids = r.ids("shareWithUids").value_or(QStringList {});
    m.shareFrom = r.time("shareFrom").value_or(epoch());
    m.shareUntil = r.time("shareUntil").value_or(epoch());
    m.updatedAt = r.time("updatedAt").value_or(Clock::now());
    m.displayName = r.text("displayName");
    m.photoUrl = r.text("photoUrl");
    (void)r.text("uid");
    // The stored uid was read for its type alone: the document id is used instead, but a uid that
    // is not text still rejects the record.
    if (r.bad())
        return std::nullopt;
    return m;
}

docstore::Map MemberLocation::toFirestore() const
{
    docstore::Map out;
    out[key("uid")] = uid;
    if (hasPosition) {
        out[key("lat")] = lat;
        out[key("lng")] = lng;
        out[key("accuracy")] = accuracy;
    }
    out[key("sharingEnabled")] = sharingEnabled;
    out[key("shareWithUids")] = fields::stringArray(shareWithUids);
    out[key("shareFrom")] = fields::timestamp(shareFrom);
    out[key("shareUntil")] = fields::timestamp(shareUntil);
    out[key("updatedAt")] = docstore::FieldValue::serverTimestamp();
    return out;
}

} // namespace orvello
