/*
 * Runs the vehicle repository against the fixture's store and checks what ends up in the
 * documents. Tests change records through repo_, then read them back raw or through
 * VehicleEntry::fromFirestore, so a fault in the repository's own reading cannot hide one in its
 * writing. The repository acts for whoever is signed in, which makes the order of the signIn calls
 * part of each test. Time comes from the fixed clock, which some tests move forward to tell a
 * creation from a refresh or to order records.
 */
#include "app/features/vehicles/repositories/vehicle_repository.h"
#include "app/features/vehicles/screens/vehicles_screen_state.h"
#include "app/shared/services/user_data_functions.h"
#include "app/shared/utils/clock.h"
#include "platform/core/service_error.h"

#include "tests/support/app_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace vehicle_repository_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using docstore::Map;
using docstore::Value;
using testing_support::await;
using testing_support::s;
using testing_support::waitUntil;

namespace {

const QDateTime kVehicleRepoNow(QDate(2026, 6, 1), QTime(12, 0));

// Equal arguments give equal values, so a test can compare a stored record with a second call. The
// registration is the same in every result; the one a record is filed under is passed to the
// repository separately. motExpiry must be an ISO date.
DvlaVehicleData vehicleRepoData(const char* make, const char* motExpiry)
{
    DvlaVehicleData d;
    d.registrationNumber = s("AB12CDE");
    d.make = s(make);
    d.motExpiryDate = QDateTime(QDate::fromString(s(motExpiry), Qt::ISODate), QTime(0, 0));
    return d;
}

// The code and message a failed task ends with; empty when it succeeds.
QString vehicleRepoFailureOf(QCoro::Task<>&& task)
{
    try {
        // An exception that ends the task surfaces here. One that is not a ServiceError leaves
        // this helper and fails the running test.
        await(std::move(task));
    } catch (const platform::ServiceError& e) {
        // Joined as, for example, "not-found: Vehicle not found", so one comparison covers both
        // parts.
        return e.code() + u": "_s + e.message();
    }
    return {};
}

class VehicleRepositoryTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        Clock::setFixed(kVehicleRepoNow);
        // The order matters: the last account signed up is the one signed in when a test begins,
        // so records added without a further signIn belong to me_.
        other_ = signUp(s("mallory@example.com")).uid;
        me_ = signUp(s("me@example.com")).uid;
    }
    void TearDown() override
    {
        Clock::reset();
        AppFixture::TearDown();
    }

    Map stored(const QString& id) { return read(u"vehicles/"_s + id); }

    // Reads the whole collection without filtering by user, so records of both accounts count.
    // Tests use it to show that nothing extra was created or left behind.
    std::vector<QString> vehicleIds()
    {
        const docstore::QuerySnapshot all = await(store().collection(s("vehicles")).get());
        std::vector<QString> ids;
        for (const docstore::DocumentSnapshot& doc : all.docs())
            ids.push_back(doc.id());
        return ids;
    }

    QString me_;
    QString other_;
    VehicleRepository repo_;
};

} // namespace

TEST_F(VehicleRepositoryTest, AddingStoresTheNormalisedRegistrationAndATrimmedNickname)
{
    struct Case {
        std::optional<QString> nickname;
        // No value means that the customName key must be absent, not stored as empty text.
        std::optional<QString> stored;
    };
    // A nickname of spaces only is treated like none at all, while " The van " loses just its
    // outer spaces.
    const std::vector<Case> cases = {
        {s("  "), std::nullopt},
        {std::nullopt, std::nullopt},
        {s(" The van "), s("The van")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nickname.value_or(s("(none)")).toStdString());
        const QString id = await(repo_.addVehicle(c.nickname, vehicleRepoData("FORD", "2027-03-14"), s("ab12 cde")));
        // The raw map is checked first, because a reading through VehicleEntry could not tell an
        // absent key from one of the wrong kind.
        const Map m = stored(id);
        EXPECT_EQ(m.at(s("vrn")).toString(), s("AB12CDE"));
        EXPECT_EQ(m.at(s("uid")).toString(), me_);
        if (c.stored)
            EXPECT_EQ(m.at(s("customName")).toString(), *c.stored);
        else
            EXPECT_EQ(m.count(s("customName")), 0u);
        const VehicleEntry v = VehicleEntry::fromFirestore(id, m);
        // Both times are taken from the clock at the moment of adding, so they are equal here.
        EXPECT_EQ(v.createdAt, kVehicleRepoNow);
        EXPECT_EQ(v.dvlaFetchedAt, kVehicleRepoNow);
        EXPECT_EQ(v.dvlaData, vehicleRepoData("FORD", "2027-03-14"));
        EXPECT_FALSE(v.linkedNetWorthItemId);
        EXPECT_FALSE(v.insuranceExpiryDate);
    }
}

// The first upsert creates a record linked to the item; the second finds it by that link and
// renews only the registry data and its fetch time.
TEST_F(VehicleRepositoryTest, ASecondLookUpOfANetWorthVehicleRefreshesItsOneLinkedRecord)
{
    EXPECT_FALSE(await(repo_.findByNetWorthItemId(s("car-1"))));
    await(repo_.upsertForNetWorthItem(vehicleRepoData("FORD", "2027-03-14"), s("car-1"), s("ab12 cde")));
    const std::optional<VehicleEntry> first = await(repo_.findByNetWorthItemId(s("car-1")));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->vrn, s("AB12CDE"));
    EXPECT_EQ(first->linkedNetWorthItemId, s("car-1"));
    // Insurance is entered between the two look-ups so that the end of the test can show that a
    // refresh keeps it.
    await(repo_.updateInsuranceDetails(
        s("Harbour Mutual"), 300.0, first->id, QDateTime(QDate(2027, 1, 1), QTime(0, 0)), std::nullopt, std::nullopt));

    // The item's registration has changed since; the record keeps its own.
    Clock::setFixed(kVehicleRepoNow.addDays(2));
    await(repo_.upsertForNetWorthItem(vehicleRepoData("FORD", "2028-03-14"), s("car-1"), s("zz99 zzz")));
    // The same single id means that the second call updated the record and did not add another.
    ASSERT_EQ(vehicleIds(), std::vector<QString> {first->id});
    const VehicleEntry again = VehicleEntry::fromFirestore(first->id, stored(first->id));
    EXPECT_EQ(again.vrn, s("AB12CDE"));
    EXPECT_EQ(again.dvlaData, vehicleRepoData("FORD", "2028-03-14"));
    // The clock moved two days between the calls: the fetch time follows it to 3 June, while
    // createdAt stays at 1 June.
    EXPECT_EQ(again.dvlaFetchedAt, kVehicleRepoNow.addDays(2));
    EXPECT_EQ(again.createdAt, kVehicleRepoNow);
    EXPECT_EQ(again.insuranceCompany, s("Harbour Mutual"));

    // Another user's record for the same item is not this user's.
    signIn(s("mallory@example.com"));
    EXPECT_FALSE(await(repo_.findByNetWorthItemId(s("car-1"))));
}

// The rule is the earliest createdAt, then the lowest id on a tie. The repository and the screen
// must choose alike, or a look-up could refresh a record other than the one on display.
TEST_F(VehicleRepositoryTest, OfSeveralRecordsLinkedToOneItemTheOldestIsFoundAsTheVehiclesScreenKeepsIt)
{
    struct Record {
        const char* id;
        // Relative to the fixed time; a negative number is earlier, so -60 is 11:00.
        int minutesAfter;
    };
    // In the first case z, from 11:00, wins although a and m sort before it. In the second, p and
    // q share 12:00 and p has the lower id; b is lower still but dates from 12:30, so id alone
    // does not decide.
    const struct {
        const char* name;
        std::vector<Record> records;
        const char* found;
    } cases[] = {
        {"the oldest has the last id", {{"a", 60}, {"m", 0}, {"z", -60}}, "z"},
        {"created together, the first id", {{"q", 0}, {"p", 0}, {"b", 30}}, "p"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one store, so records of the previous case have to go before the next
        // are written.
        for (const QString& id : vehicleIds())
            await(store().doc(u"vehicles/"_s + id).remove());
        for (const Record& r : c.records) {
            VehicleEntry v;
            v.uid = me_;
            v.vrn = s("AB12CDE");
            v.linkedNetWorthItemId = s("car-1");
            v.createdAt = kVehicleRepoNow.addSecs(60 * r.minutesAfter);
            // Written directly to the store, because the test has to choose the ids itself.
            put(u"vehicles/"_s + s(r.id), v.toFirestore());
        }
        const std::optional<VehicleEntry> found = await(repo_.findByNetWorthItemId(s("car-1")));
        ASSERT_TRUE(found);
        EXPECT_EQ(found->id, s(c.found));

        VehiclesScreenState screen;
        screen.start();
        // The screen receives its records some time after start(), so the test waits for the item
        // to appear, for 5000 ms at most.
        ASSERT_TRUE(waitUntil([&] { return screen.linkedRecords().contains(s("car-1")); }, 5000));
        EXPECT_EQ(screen.linkedRecords().value(s("car-1")).id, s(c.found));
    }
}

// An update replaces the insurance details as a set: a detail passed without a value has its key
// deleted, and the old value is not kept.
TEST_F(VehicleRepositoryTest, InsuranceDetailsNotGivenAreRemoved)
{
    const QString id = await(repo_.addVehicle(std::nullopt, vehicleRepoData("FORD", "2027-03-14"), s("AB12CDE")));
    const QDateTime start(QDate(2026, 1, 1), QTime(0, 0));
    const QDateTime expiry(QDate(2027, 1, 1), QTime(0, 0));
    await(repo_.updateInsuranceDetails(s("Harbour Mutual"), 412.5, id, expiry, s("HM-1"), start));
    VehicleEntry v = VehicleEntry::fromFirestore(id, stored(id));
    EXPECT_EQ(v.insuranceStartDate, start);
    EXPECT_EQ(v.insuranceCost, 412.5);
    EXPECT_EQ(v.insurancePolicyNumber, s("HM-1"));

    const QDateTime later(QDate(2028, 1, 1), QTime(0, 0));
    // Only the expiry is given this time, so the four other details stored above must disappear.
    await(repo_.updateInsuranceDetails(std::nullopt, std::nullopt, id, later, std::nullopt, std::nullopt));
    const Map m = stored(id);
    for (const char* gone : {"insuranceCompany", "insuranceCost", "insurancePolicyNumber", "insuranceStartDate"})
        EXPECT_EQ(m.count(s(gone)), 0u) << gone;
    v = VehicleEntry::fromFirestore(id, m);
    EXPECT_EQ(v.insuranceExpiryDate, later);
    // Registry data is outside the insurance set and must survive both updates.
    EXPECT_EQ(v.dvlaData, vehicleRepoData("FORD", "2027-03-14"));
}

// A record of another user gives permission-denied for all three changes. For an id that does not
// exist, the two updates give not-found, but deleting succeeds since there is nothing left to do.
TEST_F(VehicleRepositoryTest, ChangesToAMissingOrAnotherUsersRecordAreRefusedAndWriteNothing)
{
    signIn(s("mallory@example.com"));
    // Added while the other account is signed in, which is what makes it the owner.
    const QString theirs = await(repo_.addVehicle(s("Mine"), vehicleRepoData("FORD", "2027-03-14"), s("XY99ZZZ")));
    signIn(s("me@example.com"));
    const Map before = stored(theirs);
    const QDateTime expiry(QDate(2027, 1, 1), QTime(0, 0));

    const QString refused = s("permission-denied: Not authorised to change this vehicle");
    EXPECT_EQ(vehicleRepoFailureOf(repo_.updateInsuranceDetails(
                  s("X"), 1.0, theirs, expiry, std::nullopt, std::nullopt)), refused);
    EXPECT_EQ(vehicleRepoFailureOf(repo_.cacheDvlaData(vehicleRepoData("KIA", "2030-01-01"), theirs)), refused);
    EXPECT_EQ(vehicleRepoFailureOf(repo_.deleteVehicle(theirs)), refused);
    // The whole document is compared, so even a partial write before the refusal would show.
    EXPECT_EQ(stored(theirs), before);

    const QString missing = s("not-found: Vehicle not found");
    EXPECT_EQ(vehicleRepoFailureOf(repo_.updateInsuranceDetails(
                  s("X"), 1.0, s("gone"), expiry, std::nullopt, std::nullopt)), missing);
    EXPECT_EQ(vehicleRepoFailureOf(repo_.cacheDvlaData(vehicleRepoData("KIA", "2030-01-01"), s("gone"))), missing);
    // Empty text from the helper means that the task ended without an error.
    EXPECT_EQ(vehicleRepoFailureOf(repo_.deleteVehicle(s("gone"))), QString());
    // A refused update must not create the record it failed to find.
    EXPECT_FALSE(exists(s("vehicles/gone")));
    // A slash would split the id into further path segments, so it is refused as an argument. Only
    // the code is checked, not the message.
    EXPECT_TRUE(vehicleRepoFailureOf(repo_.deleteVehicle(s("a/b"))).startsWith(u"invalid-argument"_s));
    EXPECT_EQ(vehicleIds(), std::vector<QString> {theirs});
}

TEST_F(VehicleRepositoryTest, TheLiveListHoldsTheUsersVehiclesNewestFirstAndReadsADamagedOne)
{
    signIn(s("mallory@example.com"));
    (void)await(repo_.addVehicle(std::nullopt, vehicleRepoData("FORD", "2027-03-14"), s("XY99ZZZ")));
    signIn(s("me@example.com"));
    const QString older = await(repo_.addVehicle(s("Old"), vehicleRepoData("FORD", "2027-03-14"), s("AA11AAA")));
    // A minute apart, so that the two creation times differ and newest first has one possible
    // answer.
    Clock::setFixed(kVehicleRepoNow.addSecs(60));
    const QString newer = await(repo_.addVehicle(s("New"), vehicleRepoData("KIA", "2027-03-14"), s("BB22BBB")));

    // The callbacks hold references to these two variables, so they are declared before the
    // registration and outlive it.
    std::vector<VehicleEntry> latest;
    int errors = 0;
    const docstore::ListenerRegistration live = repo_.streamAllVehicles(
        [&](const std::vector<VehicleEntry>& vehicles) { latest = vehicles; },
        [&](const docstore::StoreError&) { ++errors; });
    // Delivery is asynchronous, and the size is tested before the elements are used. The other
    // account's vehicle would make it three.
    ASSERT_TRUE(waitUntil([&] { return latest.size() == 2; }, 5000));
    EXPECT_EQ(latest[0].id, newer);
    EXPECT_EQ(latest[1].id, older);

    // Text where a cost belongs: the record still lists, without a cost.
    Map damaged = stored(older);
    damaged[s("insuranceCost")] = s("a lot");
    put(u"vehicles/"_s + older, damaged);
    ASSERT_TRUE(waitUntil([&] { return latest.size() == 2 && latest[1].customName == s("Old") && !latest[1].insuranceCost; }, 5000));

    await(repo_.deleteVehicle(newer));
    ASSERT_TRUE(waitUntil([&] { return latest.size() == 1; }, 5000));
    EXPECT_EQ(latest[0].id, older);
    // Neither the record with a damaged cost nor the deletion may reach the error callback.
    EXPECT_EQ(errors, 0);
}

TEST_F(VehicleRepositoryTest, SignedOutTheLiveListDeliversNothing)
{
    (void)await(repo_.addVehicle(std::nullopt, vehicleRepoData("FORD", "2027-03-14"), s("AA11AAA")));
    signOut();
    bool delivered = false;
    const docstore::ListenerRegistration live
        = repo_.streamAllVehicles([&](const std::vector<VehicleEntry>&) { delivered = true; });
    // With nobody signed in the call still returns a registration, but an inactive one.
    EXPECT_FALSE(live.isActive());
    // This wait is meant to run out: a passing test spends the full 200 ms here to give a stray
    // delivery time to arrive.
    EXPECT_FALSE(waitUntil([&] { return delivered; }, 200));
}

TEST_F(VehicleRepositoryTest, DeletingMyDataTakesMyVehiclesAndLeavesOthersAlone)
{
    // The functions have to be registered before clearUserData can be called by name below.
    registerUserDataFunctions(*functions_);
    const QString mine = await(repo_.addVehicle(std::nullopt, vehicleRepoData("FORD", "2027-03-14"), s("AA11AAA")));
    signIn(s("mallory@example.com"));
    const QString theirs = await(repo_.addVehicle(std::nullopt, vehicleRepoData("FORD", "2027-03-14"), s("BB22BBB")));
    // Back to the first account, because the call clears the data of the user who is signed in.
    signIn(s("me@example.com"));
    (void)await(functions_->call(s("clearUserData")));
    // Exactly one id may remain, which shows both that the caller's vehicle went and that the
    // other user's stayed.
    EXPECT_EQ(vehicleIds(), std::vector<QString> {theirs});
    EXPECT_FALSE(exists(u"vehicles/"_s + mine));
}

} // namespace vehicle_repository_test
