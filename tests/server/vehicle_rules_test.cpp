#include "server/access_policy.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace vehicle_rules_test {

using orvello::server::AccessPolicy;
using docstore::Map;
using docstore::Value;
using Op = AccessPolicy::Operation;
using V = AccessPolicy::Verdict;

namespace {

Map vehicleWith(Map data, const char* field, Value value)
{
    data[QString::fromUtf8(field)] = std::move(value);
    return data;
}

struct VehicleRuleCase {
    const char* who;
    const char* what;
    AccessPolicy::Request request;
    V expected;
};

// Olga's van is hers alone; Sam is anybody else with an account.
class VehicleRules : public ::testing::Test {
protected:
    VehicleRules()
    {
        van_ = Map {{QStringLiteral("uid"), Value("olga")}, {QStringLiteral("vrn"), Value("AB12CDE")},
            {QStringLiteral("createdAt"), Value(1.0)}};
        stored_[QStringLiteral("vehicles/van")] = van_;
    }

    V decide(const char* uid, const AccessPolicy::Request& request) const
    {
        AccessPolicy::Caller caller;
        caller.uid = QString::fromUtf8(uid);
        AccessPolicy::Documents docs;
        for (int round = 0; round < 6; ++round) {
            const auto d = policy_.decide(caller, request, docs);
            if (d.verdict != V::NeedDocuments)
                return d.verdict;
            if (d.needAccount)
                caller.accountKnown = true;
            for (const QString& path : d.needed) {
                const auto it = stored_.find(path);
                docs[path] = it == stored_.end() ? std::nullopt : std::optional<Map>(it->second);
            }
        }
        return V::NeedDocuments;
    }

    AccessPolicy::Request request(const char* path, std::optional<Map> after, Op op) const
    {
        AccessPolicy::Request r;
        r.operation = op;
        r.path = QString::fromUtf8(path);
        const auto it = stored_.find(r.path);
        if (it != stored_.end())
            r.before = it->second;
        r.after = std::move(after);
        return r;
    }

    // A listing of vehicles filtered on "uid" == `owner`, or unfiltered.
    AccessPolicy::Request list(const char* owner) const
    {
        docstore::QueryDefinition& query = queries_.emplace_back();
        query.collectionPath = QStringLiteral("vehicles");
        if (owner)
            query.filters = {docstore::Filter::field(
                docstore::FieldPath(QStringLiteral("uid")), docstore::Op::Equal, Value(owner))};
        AccessPolicy::Request r;
        r.operation = Op::List;
        r.path = QStringLiteral("vehicles");
        r.query = &query;
        return r;
    }

    AccessPolicy policy_;
    Map van_;
    std::map<QString, Map> stored_;
    mutable std::deque<docstore::QueryDefinition> queries_;
};

} // namespace

TEST_F(VehicleRules, AVehicleIsItsOwnersAloneForEveryOperation)
{
    const char* van = "vehicles/van";
    const Map insured = vehicleWith(van_, "insuranceCompany", Value("Harbour Mutual"));
    const Map newCar {{QStringLiteral("uid"), Value("sam")}, {QStringLiteral("vrn"), Value("XY99ZZZ")}};
    const std::vector<VehicleRuleCase> cases = {
        {"olga", "reads her van", request(van, std::nullopt, Op::Get), V::Allow},
        {"olga", "lists her vehicles", list("olga"), V::Allow},
        {"olga", "adds a vehicle", request("vehicles/car", vehicleWith(newCar, "uid", Value("olga")), Op::Create),
            V::Allow},
        {"olga", "sets the insurance", request(van, insured, Op::Update), V::Allow},
        {"olga", "deletes her van", request(van, std::nullopt, Op::Delete), V::Allow},
        {"olga", "hands her van to Sam", request(van, vehicleWith(van_, "uid", Value("sam")), Op::Update), V::Deny},
        {"sam", "reads Olga's van", request(van, std::nullopt, Op::Get), V::Deny},
        {"sam", "lists Olga's vehicles", list("olga"), V::Deny},
        {"sam", "lists every vehicle", list(nullptr), V::Deny},
        {"sam", "adds a vehicle in Olga's name",
            request("vehicles/car", vehicleWith(newCar, "uid", Value("olga")), Op::Create), V::Deny},
        {"sam", "sets Olga's insurance", request(van, insured, Op::Update), V::Deny},
        {"sam", "takes the van over", request(van, vehicleWith(van_, "uid", Value("sam")), Op::Update), V::Deny},
        {"sam", "deletes Olga's van", request(van, std::nullopt, Op::Delete), V::Deny},
        {"sam", "adds his own", request("vehicles/car", newCar, Op::Create), V::Allow},
        {"olga", "writes under her van", request("vehicles/van/notes/n1", van_, Op::Create), V::Deny},
    };
    for (const VehicleRuleCase& k : cases) {
        SCOPED_TRACE(std::string(k.who) + ": " + k.what);
        EXPECT_EQ(decide(k.who, k.request), k.expected);
    }
}

} // namespace vehicle_rules_test
