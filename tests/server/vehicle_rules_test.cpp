/*
 * Checks that the access policy gives a vehicle to the account in its "uid" field and to nobody
 * else, for reads, listings, creates, updates and deletes. The fixture stores one van and builds
 * on the shared rules world, which supplies the requests and runs the table of cases. The denied
 * rows cover both a stranger's access and a change of owner, whichever side asks for it.
 */
#include "tests/server/rules_test_world.h"

#include <gtest/gtest.h>

#include <map>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace vehicle_rules_test {

using orvello::server::AccessPolicy;
using docstore::Map;
using docstore::Value;
using Op = AccessPolicy::Operation;
using V = AccessPolicy::Verdict;

namespace {

using VehicleRuleCase = rules_test_world::RuleCase;

// Olga's van is hers alone; Sam is anybody else with an account.
class VehicleRules : public ::testing::Test, protected rules_test_world::RulesTestWorld {
protected:
    VehicleRules()
    {
        // Update cases start from this same map, so the stored van and the written one differ only
        // in the field a case changes.
        van_ = Map {{QStringLiteral("uid"), Value("olga")}, {QStringLiteral("vrn"), Value("AB12CDE")},
            {QStringLiteral("createdAt"), Value(1.0)}};
        stored[QStringLiteral("vehicles/van")] = van_;
    }

    // A listing of vehicles filtered on "uid" == `owner`, or unfiltered.
    AccessPolicy::Request list(const char* owner) const
    {
        // Needs the qualified name: this one-argument list() hides the base's, so a plain call
        // with three arguments wouldn't compile.
        return RulesTestWorld::list("vehicles", "uid", owner);
    }

    Map van_;
};

} // namespace

TEST_F(VehicleRules, AVehicleIsItsOwnersAloneForEveryOperation)
{
    const char* van = "vehicles/van";
    const Map insured = rules_test_world::withField(van_, "insuranceCompany", Value("Harbour Mutual"));
    // Belongs to Sam as it stands; the rows that add a vehicle for Olga replace "uid" first, so
    // the same data is allowed or denied by caller alone.
    const Map newCar {{QStringLiteral("uid"), Value("sam")}, {QStringLiteral("vrn"), Value("XY99ZZZ")}};
    // Changing "uid" from olga to sam is denied to both: Olga can't give the van away and Sam
    // can't take it. The last row shows that owning the van doesn't open paths beneath it, even
    // with her own uid in the data.
    const std::vector<VehicleRuleCase> cases = {
        {"olga", "reads her van", request(van, std::nullopt, Op::Get), V::Allow},
        {"olga", "lists her vehicles", list("olga"), V::Allow},
        {"olga", "adds a vehicle", request("vehicles/car", rules_test_world::withField(newCar, "uid", Value("olga")), Op::Create),
            V::Allow},
        {"olga", "sets the insurance", request(van, insured, Op::Update), V::Allow},
        {"olga", "deletes her van", request(van, std::nullopt, Op::Delete), V::Allow},
        {"olga", "hands her van to Sam", request(van, rules_test_world::withField(van_, "uid", Value("sam")), Op::Update), V::Deny},
        {"sam", "reads Olga's van", request(van, std::nullopt, Op::Get), V::Deny},
        {"sam", "lists Olga's vehicles", list("olga"), V::Deny},
        {"sam", "lists every vehicle", list(nullptr), V::Deny},
        {"sam", "adds a vehicle in Olga's name",
            request("vehicles/car", rules_test_world::withField(newCar, "uid", Value("olga")), Op::Create), V::Deny},
        {"sam", "sets Olga's insurance", request(van, insured, Op::Update), V::Deny},
        {"sam", "takes the van over", request(van, rules_test_world::withField(van_, "uid", Value("sam")), Op::Update), V::Deny},
        {"sam", "deletes Olga's van", request(van, std::nullopt, Op::Delete), V::Deny},
        {"sam", "adds his own", request("vehicles/car", newCar, Op::Create), V::Allow},
        {"olga", "writes under her van", request("vehicles/van/notes/n1", van_, Op::Create), V::Deny},
    };
    expectAll(cases);
}

} // namespace vehicle_rules_test
