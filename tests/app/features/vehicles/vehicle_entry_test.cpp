/*
 * Checks how a vehicle record, and the registry data nested in it, is read from a stored map and
 * written back, and how a registration is normalised. One helper builds the registry map and the
 * other embeds it under dvlaData; tests copy either map, change a key or two and read the result.
 * The fixture holds the clock still because a record without a usable createdAt takes the current
 * time.
 */
#include "app/features/vehicles/models/dvla_vehicle_data.h"
#include "app/features/vehicles/models/vehicle_entry.h"
#include "app/shared/utils/clock.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace vehicle_entry_test {

using namespace orvello;
using docstore::Map;
using docstore::Value;
using testing_support::s;

namespace {

const QDateTime kVehicleEntryNow(QDate(2026, 6, 1), QTime(12, 0));

// The round-trip tests compare whole maps, so this holds only keys that DvlaVehicleData writes
// back, in the form it writes them: dates as text, counts as whole numbers. A key it drops, or
// writes differently, would break them.
Map storedDvla()
{
    Map m;
    m[s("registrationNumber")] = s("AB12CDE");
    m[s("taxStatus")] = s("Taxed");
    m[s("taxDueDate")] = s("2026-11-01");
    m[s("motStatus")] = s("Valid");
    m[s("motExpiryDate")] = s("2027-03-14");
    m[s("make")] = s("FORD");
    m[s("monthOfFirstRegistration")] = s("2019-03");
    m[s("yearOfManufacture")] = qint64(2019);
    m[s("engineCapacity")] = qint64(1998);
    m[s("markedForExport")] = false;
    m[s("colour")] = s("BLUE");
    m[s("dateOfLastV5CIssued")] = s("2021-05-20");
    m[s("automatedVehicle")] = true;
    return m;
}

// The wrong-kind test has one case for each key set here. Its last check fails for a key that is
// missing from this map, so add a new field in both places. createdAt differs from the fixed clock
// so that a stored time can be told from the default.
Map storedVehicle()
{
    Map m;
    m[s("uid")] = s("olga");
    m[s("vrn")] = s("AB12CDE");
    m[s("customName")] = s("The van");
    m[s("linkedNetWorthItemId")] = s("item-1");
    m[s("insuranceStartDate")] = docstore::Timestamp::fromDateTime(QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
    m[s("insuranceExpiryDate")] = docstore::Timestamp::fromDateTime(QDateTime(QDate(2026, 12, 31), QTime(0, 0)));
    m[s("insuranceCompany")] = s("Harbour Mutual");
    m[s("insurancePolicyNumber")] = s("HM-1");
    m[s("insuranceCost")] = 412.5;
    m[s("dvlaData")] = storedDvla();
    m[s("dvlaFetchedAt")] = docstore::Timestamp::fromDateTime(QDateTime(QDate(2026, 5, 30), QTime(9, 15)));
    m[s("createdAt")] = docstore::Timestamp::fromDateTime(QDateTime(QDate(2025, 4, 2), QTime(8, 0)));
    return m;
}

class VehicleEntryTest : public ::testing::Test {
protected:
    void SetUp() override { Clock::setFixed(kVehicleEntryNow); }
    // Without the reset the fixed time would carry over into later tests of the same binary.
    void TearDown() override { Clock::reset(); }
};

} // namespace

TEST_F(VehicleEntryTest, AStoredRecordReadsBackAndWritesTheSameMap)
{
    const VehicleEntry v = VehicleEntry::fromFirestore(s("van"), storedVehicle());
    EXPECT_EQ(v.id, s("van"));
    EXPECT_EQ(v.uid, s("olga"));
    EXPECT_EQ(v.customName, s("The van"));
    EXPECT_EQ(v.insuranceCost, 412.5);
    // An assertion that stops the test, because the next lines dereference the optional.
    ASSERT_TRUE(v.dvlaData);
    EXPECT_EQ(v.dvlaData->engineCapacity, 1998);
    EXPECT_EQ(v.dvlaData->motExpiryDate, QDateTime(QDate(2027, 3, 14), QTime(0, 0)));
    EXPECT_EQ(v.createdAt, QDateTime(QDate(2025, 4, 2), QTime(8, 0)));
    // Comparing the whole map also covers the fields that have no check of their own above.
    EXPECT_EQ(v.toFirestore(), storedVehicle());
}

// Each key holding a value of the wrong kind, or null, reads as if it were
// missing; the rest of the record still reads.
TEST_F(VehicleEntryTest, AKeyOfTheWrongKindTakesItsDefault)
{
    struct Case {
        const char* key;
        Value wrong;
    };
    const std::vector<Case> cases = {
        {"uid", Value(qint64(7))},
        {"vrn", Value(true)},
        {"customName", Value(Map {})},
        {"linkedNetWorthItemId", Value(1.5)},
        {"insuranceStartDate", Value(s("2026-01-01"))},
        {"insuranceExpiryDate", Value(qint64(1767225600000))},
        {"insuranceCompany", Value(docstore::Array {})},
        {"insurancePolicyNumber", Value()},
        {"insuranceCost", Value(s("412.50"))},
        {"dvlaData", Value(s("not a map"))},
        {"dvlaFetchedAt", Value(s("yesterday"))},
        {"createdAt", Value(s("2025-04-02"))},
    };
    // The undamaged reading, used below to prove that each case really changes something.
    const VehicleEntry complete = VehicleEntry::fromFirestore(s("van"), storedVehicle());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Map damaged = storedVehicle();
        damaged[s(c.key)] = c.wrong;
        const VehicleEntry v = VehicleEntry::fromFirestore(s("van"), damaged);
        Map missing = storedVehicle();
        missing.erase(s(c.key));
        // Two readings are compared, one with the key damaged and one with it erased. For
        // createdAt, both give the fixed 2026-06-01 12:00 in place of the stored 2025-04-02 08:00.
        EXPECT_EQ(v, VehicleEntry::fromFirestore(s("van"), missing));
        // If a key were ignored altogether, both readings would match and the check above would
        // pass for nothing; this one would then fail.
        EXPECT_NE(v, complete);
    }
    // A map with no keys still gives a record: required text is empty, optional fields are unset
    // and createdAt comes from the clock.
    const VehicleEntry empty = VehicleEntry::fromFirestore(s("x"), Map {});
    EXPECT_EQ(empty.uid, QString());
    EXPECT_EQ(empty.vrn, QString());
    EXPECT_FALSE(empty.dvlaData);
    EXPECT_FALSE(empty.insuranceCost);
    EXPECT_EQ(empty.createdAt, kVehicleEntryNow);
}

TEST_F(VehicleEntryTest, AWholeCostIsACostAndOnlySetKeysAreWritten)
{
    Map m = storedVehicle();
    // A cost may be stored as an integer; 400 must read as 400.0 and not be dropped as the wrong
    // kind.
    m[s("insuranceCost")] = qint64(400);
    EXPECT_EQ(VehicleEntry::fromFirestore(s("van"), m).insuranceCost, 400.0);

    VehicleEntry bare;
    bare.uid = s("olga");
    bare.vrn = s("AB12CDE");
    bare.createdAt = kVehicleEntryNow;
    const Map written = bare.toFirestore();
    // Unset optionals are left out, not written as null, so only uid, vrn and createdAt remain.
    EXPECT_EQ(written.size(), 3u);
    EXPECT_EQ(written.count(s("createdAt")), 1u);
}

// The registry's dates are days: text that is not one, or no text at all,
// is no date and no failure.
TEST_F(VehicleEntryTest, RegistryDatesAndCountsOfTheWrongShapeAreUnset)
{
    struct Case {
        const char* what;
        Value taxDueDate;
        // No value means that the date must come back unset.
        std::optional<QDate> expected;
    };
    // The time of day is cut off: 2026-11-01T10:30:00 gives midnight on 2026-11-01. The 30th of
    // February is rejected, not rolled over into March.
    const std::vector<Case> cases = {
        {"a day", Value(s("2026-11-01")), QDate(2026, 11, 1)},
        {"a date-time keeps its day", Value(s("2026-11-01T10:30:00")), QDate(2026, 11, 1)},
        {"not a date", Value(s("soon")), std::nullopt},
        {"no such day", Value(s("2026-02-30")), std::nullopt},
        {"a number", Value(qint64(20261101)), std::nullopt},
        {"empty text", Value(s("")), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Map m = storedDvla();
        m[s("taxDueDate")] = c.taxDueDate;
        const DvlaVehicleData d = DvlaVehicleData::fromJson(m);
        if (c.expected)
            EXPECT_EQ(d.taxDueDate, QDateTime(*c.expected, QTime(0, 0)));
        else
            EXPECT_FALSE(d.taxDueDate);
        // One bad date must not cost the rest of the registry data.
        EXPECT_EQ(d.make, s("FORD"));
    }

    // A count stored as a double is accepted when it is whole, so 1998.0 gives 1998, while 120.5
    // is left unset and not rounded. The text "no" is not taken for a flag, and a missing
    // registration reads as empty text.
    Map counts = storedDvla();
    counts[s("engineCapacity")] = 1998.0;
    counts[s("co2Emissions")] = 120.5;
    counts[s("markedForExport")] = s("no");
    counts.erase(s("registrationNumber"));
    const DvlaVehicleData d = DvlaVehicleData::fromJson(counts);
    EXPECT_EQ(d.engineCapacity, 1998);
    EXPECT_FALSE(d.co2Emissions);
    EXPECT_FALSE(d.markedForExport);
    EXPECT_EQ(d.registrationNumber, QString());
}

TEST_F(VehicleEntryTest, RegistryDataWrittenAgainIsTheStoredMapLessUnknownKeys)
{
    Map withExtra = storedDvla();
    // Reading keeps known keys only, so this one is gone by the time toJson() writes the map.
    withExtra[s("vin")] = s("not ours to keep");
    EXPECT_EQ(DvlaVehicleData::fromJson(withExtra).toJson(), storedDvla());
}

TEST_F(VehicleEntryTest, ARegistrationLosesItsSpacesAndCaseOnly)
{
    EXPECT_EQ(normalisedRegistration(s("ab12 cde")), s("AB12CDE"));
    EXPECT_EQ(normalisedRegistration(s(" ab 12  cde ")), s("AB12CDE"));
    // Only the space character is removed; other white space, such as this tab, stays.
    EXPECT_EQ(normalisedRegistration(s("ab12\tcde")), s("AB12\tCDE"));
}

} // namespace vehicle_entry_test
