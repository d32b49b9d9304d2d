// The cache of countries' statistics under the server's rules: read by
// everybody, written only a whole block of a source's shape at a time.
#include "tests/server/rules_test_world.h"

// Its own namespace: this file shares a translation unit with others of its binary.
namespace country_stats_rules_test {

using namespace rules_test_world;
using docstore::Map;
using docstore::Value;
using Op = AccessPolicy::Operation;
using V = AccessPolicy::Verdict;

namespace {

// A fixed instant instead of the clock, so each call gives the same value and a block built again
// by worldBank() matches the one already stored.
Value stamp() { return Value(docstore::Timestamp::fromDateTime(QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC))); }

// A World Bank block with its full set of five keys. gdpUsd is present but holds an empty Value(),
// so the allowed cases also cover a key without a figure. The refused cases start from this block
// and change one thing.
Map worldBank()
{
    return Map {{QStringLiteral("population"), Value(qint64(67000000))}, {QStringLiteral("populationDensity"), Value(277.6)},
        {QStringLiteral("gdpUsd"), Value()}, {QStringLiteral("landAreaKm2"), Value(241930.0)}, {QStringLiteral("lastFetched"), stamp()}};
}

// The UN block, with four keys. The ages are passed in because the cases swap just that part: a
// map of shares, an empty Value(), or a map with text in it.
Map unDesa(Value ages)
{
    return Map {{QStringLiteral("ageDistribution"), std::move(ages)}, {QStringLiteral("gdpUsd"), Value(3.1e12)},
        {QStringLiteral("demographicsLastFetched"), stamp()}, {QStringLiteral("gdpLastFetched"), Value()}};
}

// Only the youngest band varies. With 17.7 the three shares add up to 100, and with text in its
// place the other two stay valid, so a refusal comes down to that one entry.
Map shares(Value young)
{
    return Map {{QStringLiteral("0-14"), std::move(young)}, {QStringLiteral("15-64"), Value(63.5)}, {QStringLiteral("65+"), Value(18.8)}};
}

} // namespace

TEST(CountryStatsRules, EveryAccountReadsAndWritesOnlyWholeBlocksOfTheSourcesShapeUnderACode)
{
    RulesTestWorld world;
    // Only the World Bank block is stored, so writing unDesa is a true addition and writing an
    // empty map is a true removal.
    world.stored[QStringLiteral("countryStats/GBR")] = Map {{QStringLiteral("worldBank"), Value(worldBank())}};
    const Map gbr = world.stored.at(QStringLiteral("countryStats/GBR"));
    // Gives the whole document as it would stand after the update, not just the changed field: the
    // stored copy with one field set.
    const auto plus = [&](const char* field, Value value) { return withField(gbr, field, std::move(value)); };

    // Each refused write stays close to an allowed one, so that it shows a single rule. The block
    // with "extra" has six keys instead of five, and the short UN block has one of its four. Among
    // the codes, GBR, FRA and EUU pass, while gbr fails on case and GB on length. Keep new cases
    // this narrow, or a refusal may come from some other rule than the one named.
    world.expectAll({
        {"nora", "reads a country's figures", world.request("countryStats/GBR", std::nullopt, Op::Get), V::Allow},
        {"nora", "lists the countries", world.list("countryStats", nullptr, nullptr), V::Allow},
        {"nora", "adds the UN block", world.request("countryStats/GBR", plus("unDesa", Value(unDesa(Value(shares(Value(17.7)))))), Op::Update),
            V::Allow},
        {"nora", "adds a UN block without ages", world.request("countryStats/GBR", plus("unDesa", Value(unDesa(Value()))), Op::Update),
            V::Allow},
        {"nora", "caches a new country", world.request("countryStats/FRA", Map {{QStringLiteral("worldBank"), Value(worldBank())}}, Op::Create),
            V::Allow},
        {"nora", "caches a region's aggregate", world.request("countryStats/EUU", Map {{QStringLiteral("worldBank"), Value(worldBank())}}, Op::Create),
            V::Allow},
        {"nora", "refreshes with the same figures", world.request("countryStats/GBR", gbr, Op::Update), V::Allow},
        {"nora", "adds a field of her own", world.request("countryStats/GBR", plus("note", Value("hi")), Op::Update), V::Deny},
        {"nora", "drops the World Bank block", world.request("countryStats/GBR", Map {}, Op::Update), V::Deny},
        {"nora", "writes a block with a key too many",
            world.request("countryStats/GBR", plus("worldBank", Value(withField(worldBank(), "extra", Value(1.0)))), Op::Update), V::Deny},
        {"nora", "writes a block with a key missing",
            world.request("countryStats/GBR", plus("unDesa", Value(Map {{QStringLiteral("gdpUsd"), Value(1.0)}})), Op::Update), V::Deny},
        {"nora", "writes a population in words",
            world.request("countryStats/GBR", plus("worldBank", Value(withField(worldBank(), "population", Value("many")))), Op::Update),
            V::Deny},
        {"nora", "writes an age share in words",
            world.request("countryStats/GBR", plus("unDesa", Value(unDesa(Value(shares(Value("a fifth")))))), Op::Update), V::Deny},
        {"nora", "writes a block that is not a map", world.request("countryStats/GBR", plus("unDesa", Value(1.0)), Op::Update), V::Deny},
        {"nora", "caches under a lower-case code", world.request("countryStats/gbr", Map {{QStringLiteral("worldBank"), Value(worldBank())}}, Op::Create),
            V::Deny},
        {"nora", "caches under a two-letter code", world.request("countryStats/GB", Map {{QStringLiteral("worldBank"), Value(worldBank())}}, Op::Create),
            V::Deny},
        {"nora", "deletes a country's figures", world.request("countryStats/GBR", std::nullopt, Op::Delete), V::Deny},
    });
}

} // namespace country_stats_rules_test
