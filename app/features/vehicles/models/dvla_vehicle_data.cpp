/*
 * Carries a vehicle's registry record between three shapes: the look-up's variant map, the stored
 * document map and the typed object. A look-up answer is first copied into a store map and then
 * read by the same code as a stored record, so both follow one set of kind rules. Reading checks
 * each key by itself, and one that doesn't fit leaves only its own field unset. The key names are
 * spelled out once for reading and once for writing; they must stay the same in both, or a value
 * is lost between saving and loading.
 */
#include "app/features/vehicles/models/dvla_vehicle_data.h"

#include "app/shared/models/document_fields.h"
#include "platform/functions/vehicle_registry_functions.h"

#include <cmath>

namespace orvello {

namespace {

QString dvlaKey(const char* name) { return QString::fromLatin1(name); }

// A day written as text; a full ISO date-time is taken for its own day.
std::optional<QDateTime> dvlaDate(const docstore::Map& map, const char* name)
{
    const std::optional<QString> text = fields::optString(map, name);
    if (!text)
        return std::nullopt;
    // The day is read as the text writes it, with no conversion to local time:
    // 2025-03-01T23:30:00Z gives 1 March in whatever zone the device is.
    QDate day = QDate::fromString(*text, Qt::ISODate);
    if (!day.isValid()) {
        const QDateTime moment = QDateTime::fromString(*text, Qt::ISODate);
        if (!moment.isValid())
            return std::nullopt;
        day = moment.date();
    }
    // Only the day carries meaning. Writing takes date() of this same local time, so the day comes
    // back unchanged.
    return QDateTime(day, QTime(0, 0));
}

// A count stored by a client that writes every number as a double is still
// a count, below the look-up's own limit; a fraction is not one.
std::optional<qint64> dvlaWhole(const docstore::Map& map, const char* name)
{
    const docstore::Value* v = fields::find(map, name);
    if (!v)
        return std::nullopt;
    if (v->isInteger())
        return v->toInteger();
    // Infinity equals its own truncation, so the equality test alone would let it through. The
    // limit is tested before the cast, because casting a double outside the range of qint64 is
    // undefined. 1598.5 differs from its truncation 1598 and is left unset.
    if (v->isDouble()) {
        const double d = v->toDouble();
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < platform::vehicle_registry::kWholeLimit)
            return qint64(d);
    }
    return std::nullopt;
}

std::optional<bool> dvlaFlag(const docstore::Map& map, const char* name)
{
    // Only a real flag counts. A number 1 or the text "true" gives unset, not false, so "not
    // known" stays apart from "no".
    const docstore::Value* v = fields::find(map, name);
    if (v && v->isBool())
        return v->toBool();
    return std::nullopt;
}

// The overload follows from the field's type, so toJson names each key without saying its kind. An
// unset value writes no key at all, which is what reading takes for unset.
void dvlaPut(docstore::Map& map, const char* name, const std::optional<QString>& value)
{
    if (value)
        map[dvlaKey(name)] = *value;
}

// Drops the time of day. A date that is set but invalid becomes empty text, which dvlaDate reads
// back as unset.
void dvlaPut(docstore::Map& map, const char* name, const std::optional<QDateTime>& value)
{
    if (value)
        map[dvlaKey(name)] = value->date().toString(Qt::ISODate);
}

void dvlaPut(docstore::Map& map, const char* name, const std::optional<qint64>& value)
{
    if (value)
        map[dvlaKey(name)] = *value;
}

// The test is on the optional, not on the flag inside it, so a known false is written.
void dvlaPut(docstore::Map& map, const char* name, const std::optional<bool>& value)
{
    if (value)
        map[dvlaKey(name)] = *value;
}

} // namespace

QString normalisedRegistration(const QString& registration)
{
    // "ab12 cde" becomes "AB12CDE".
    QString vrn = registration.toUpper();
    vrn.remove(u' ');
    return vrn;
}

namespace {

// Text, whole numbers, reals and flags: what a checked look-up holds.
docstore::Map dvlaLookupStoreMap(const QVariantMap& record)
{
    docstore::Map map;
    for (auto it = record.constBegin(); it != record.constEnd(); ++it) {
        const QVariant& value = it.value();
        // Goes by the type the variant holds, not by what it could be converted to: the text
        // "1998" stays text, and dvlaWhole then leaves a year given that way unset.
        switch (value.typeId()) {
        case QMetaType::QString:
            map[it.key()] = value.toString();
            break;
        case QMetaType::Bool:
            map[it.key()] = value.toBool();
            break;
        // The integer widths are brought together as qint64, the type dvlaWhole returns.
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            map[it.key()] = value.toLongLong();
            break;
        case QMetaType::Double:
            map[it.key()] = value.toDouble();
            break;
        // Lists, nested maps and null values are left out, so their keys read as missing.
        default:
            break;
        }
    }
    return map;
}

} // namespace

DvlaVehicleData DvlaVehicleData::fromLookup(const QVariantMap& record) { return fromJson(dvlaLookupStoreMap(record)); }

DvlaVehicleData DvlaVehicleData::fromJson(const docstore::Map& map)
{
    DvlaVehicleData d;
    // Kept as the record spells it; normalising is left to the code that makes a vehicle record.
    d.registrationNumber = fields::string(map, "registrationNumber");
    d.taxStatus = fields::optString(map, "taxStatus");
    d.taxDueDate = dvlaDate(map, "taxDueDate");
    d.artEndDate = dvlaDate(map, "artEndDate");
    d.motStatus = fields::optString(map, "motStatus");
    d.motExpiryDate = dvlaDate(map, "motExpiryDate");
    d.make = fields::optString(map, "make");
    d.monthOfFirstDvlaRegistration = fields::optString(map, "monthOfFirstDvlaRegistration");
    d.monthOfFirstRegistration = fields::optString(map, "monthOfFirstRegistration");
    d.yearOfManufacture = dvlaWhole(map, "yearOfManufacture");
    d.engineCapacity = dvlaWhole(map, "engineCapacity");
    d.co2Emissions = dvlaWhole(map, "co2Emissions");
    d.fuelType = fields::optString(map, "fuelType");
    d.markedForExport = dvlaFlag(map, "markedForExport");
    d.colour = fields::optString(map, "colour");
    d.typeApproval = fields::optString(map, "typeApproval");
    d.wheelplan = fields::optString(map, "wheelplan");
    d.revenueWeight = dvlaWhole(map, "revenueWeight");
    d.realDrivingEmissions = fields::optString(map, "realDrivingEmissions");
    d.dateOfLastV5CIssued = dvlaDate(map, "dateOfLastV5CIssued");
    d.euroStatus = fields::optString(map, "euroStatus");
    d.automatedVehicle = dvlaFlag(map, "automatedVehicle");
    return d;
}

docstore::Map DvlaVehicleData::toJson() const
{
    docstore::Map m;
    // Written without a test, even when empty, since the field is not an optional.
    m[dvlaKey("registrationNumber")] = registrationNumber;
    dvlaPut(m, "taxStatus", taxStatus);
    dvlaPut(m, "taxDueDate", taxDueDate);
    dvlaPut(m, "artEndDate", artEndDate);
    dvlaPut(m, "motStatus", motStatus);
    dvlaPut(m, "motExpiryDate", motExpiryDate);
    dvlaPut(m, "make", make);
    dvlaPut(m, "monthOfFirstDvlaRegistration", monthOfFirstDvlaRegistration);
    dvlaPut(m, "monthOfFirstRegistration", monthOfFirstRegistration);
    dvlaPut(m, "yearOfManufacture", yearOfManufacture);
    dvlaPut(m, "engineCapacity", engineCapacity);
    dvlaPut(m, "co2Emissions", co2Emissions);
    dvlaPut(m, "fuelType", fuelType);
    dvlaPut(m, "markedForExport", markedForExport);
    dvlaPut(m, "colour", colour);
    dvlaPut(m, "typeApproval", typeApproval);
    dvlaPut(m, "wheelplan", wheelplan);
    dvlaPut(m, "revenueWeight", revenueWeight);
    dvlaPut(m, "realDrivingEmissions", realDrivingEmissions);
    dvlaPut(m, "dateOfLastV5CIssued", dateOfLastV5CIssued);
    dvlaPut(m, "euroStatus", euroStatus);
    dvlaPut(m, "automatedVehicle", automatedVehicle);
    return m;
}

} // namespace orvello
