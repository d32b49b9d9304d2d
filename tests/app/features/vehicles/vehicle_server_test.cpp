// A vehicle record on a real server on 127.0.0.1, with its own rules: Bob
// (the app under test) keeps his vehicle through the repository; Ada, with
// an account of her own, is refused every operation on it, straight at the
// server and through her own repository.

#include "app/features/vehicles/repositories/vehicle_repository.h"
#include "platform/core/service_error.h"
#include "tests/support/two_people_on_a_server.h"

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace vehicle_server_test {

using namespace orvello;
using namespace Qt::StringLiterals;
using docstore::Map;
using testing_support::await;
using testing_support::waitUntil;

namespace {

// The code of a refusal; empty when the call went through.
template <typename T>
QString vehicleServerRefusalOf(QCoro::Task<T>&& task)
{
    try {
        await(std::move(task));
    } catch (const platform::ServiceError& e) {
        return e.code().isEmpty() ? e.message() : e.code();
    }
    return {};
}

DvlaVehicleData vehicleServerData()
{
    DvlaVehicleData d;
    d.registrationNumber = u"AB12CDE"_s;
    d.make = u"FORD"_s;
    d.motExpiryDate = QDateTime(QDate(2027, 3, 14), QTime(0, 0));
    return d;
}

class VehicleServerTest : public TwoPeopleOnAServer {
protected:
    Map onServer(const QString& path) { return await(bobStore().doc(path).get(docstore::Source::Server)).data(); }

    VehicleRepository repo;
};

} // namespace

TEST_F(VehicleServerTest, TheOwnerKeepsTheirVehicleAndAnotherAccountIsRefusedEveryOperation)
{
    const QString id = await(repo.addVehicle(u"Van"_s, vehicleServerData(), u"ab12 cde"_s));
    std::vector<VehicleEntry> listed;
    const docstore::ListenerRegistration live
        = repo.streamAllVehicles([&](const std::vector<VehicleEntry>& vehicles) { listed = vehicles; });
    ASSERT_TRUE(waitUntil([&] { return listed.size() == 1; }, 10000));
    EXPECT_EQ(listed[0].vrn, u"AB12CDE"_s);
    const QDateTime expiry(QDate(2027, 1, 1), QTime(0, 0));
    await(repo.updateInsuranceDetails(u"Harbour Mutual"_s, 300.0, id, expiry, std::nullopt, std::nullopt));
    await(repo.cacheDvlaData(vehicleServerData(), id));
    await(repo.upsertForNetWorthItem(vehicleServerData(), u"car-1"_s, u"XY99ZZZ"_s));
    ASSERT_TRUE(await(repo.findByNetWorthItemId(u"car-1"_s)));

    const QString path = u"vehicles/"_s + id;
    const Map before = onServer(path);
    EXPECT_EQ(before.at(u"insuranceCompany"_s).toString(), u"Harbour Mutual"_s);

    // Straight at the server.
    const docstore::DocumentReference doc = adaStore().doc(path);
    EXPECT_EQ(vehicleServerRefusalOf(doc.get(docstore::Source::Server)), u"permission-denied"_s);
    const docstore::Query bobs
        = adaStore().collection(u"vehicles"_s).where(u"uid"_s, docstore::Op::Equal, bob());
    EXPECT_EQ(vehicleServerRefusalOf(bobs.get(docstore::Source::Server)), u"permission-denied"_s);
    Map forged = before;
    forged[u"insuranceCompany"_s] = u"Ada's"_s;
    EXPECT_EQ(vehicleServerRefusalOf(doc.update(forged)), u"permission-denied"_s);
    EXPECT_EQ(vehicleServerRefusalOf(adaStore().doc(u"vehicles/planted"_s).set(before)), u"permission-denied"_s);
    EXPECT_EQ(vehicleServerRefusalOf(doc.remove()), u"permission-denied"_s);

    // Through her own repository, which reads the record first.
    onAdasComputer([&] {
        EXPECT_EQ(vehicleServerRefusalOf(repo.updateInsuranceDetails(
                      std::nullopt, std::nullopt, id, std::nullopt, std::nullopt, std::nullopt)),
            u"permission-denied"_s);
        EXPECT_EQ(vehicleServerRefusalOf(repo.deleteVehicle(id)), u"permission-denied"_s);
        EXPECT_FALSE(await(repo.findByNetWorthItemId(u"car-1"_s)));
    });
    EXPECT_EQ(onServer(path), before);
    EXPECT_FALSE(await(bobStore().doc(u"vehicles/planted"_s).get(docstore::Source::Server)).exists());

    await(repo.deleteVehicle(id));
    ASSERT_TRUE(waitUntil([&] { return listed.size() == 1 && listed[0].id != id; }, 10000));
}

} // namespace vehicle_server_test
