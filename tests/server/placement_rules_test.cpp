// Over a real server with the app's rules: where lists may be placed, who
// counts as a household's member, and what every account may write into the
// reference data that every account reads.
#include "tests/server/server_fixture.h"

#include "platform/docstore/field_value.h"
#include "platform/functions/built_in_product_groups.h"

#include <QCborArray>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace placement_rules_test {

using docstore::Array;
using docstore::FieldValue;
using docstore::Map;
using docstore::Value;
using K = docstore::WriteOperation::Kind;
namespace ops = wire::ops;

namespace {

// Keeps the order given. The tests compare the result with stored arrays, and there the order
// counts as well as the members.
Value ids(std::initializer_list<QString> list)
{
    Array out;
    for (const QString& id : list)
        out.push_back(Value(id));
    return Value(out);
}

// The data may be left out, as for a Delete, which carries none.
docstore::WriteOperation op(K kind, const QString& path, const Map& data = {})
{
    docstore::WriteOperation w;
    w.kind = kind;
    w.path = path;
    w.data = data;
    return w;
}

// Owen owns household "home", where Mia lives too, and administers group
// "flat" with her; Mia alone is in group "mine". Nils, the outsider, owns
// household "his" and shares Owen's list "errands". Gail is a guest of "flat"
// (no account).
class PlacementRules : public ::testing::Test {
protected:
    // The default AccessPolicy puts the app's rules in force. With an open policy, as the general
    // server tests use, the refusals expected here would not happen.
    PlacementRules()
        : f(wire::kDefaultMaxFrameBytes, {}, std::chrono::seconds(60), std::chrono::seconds(30), orvello::server::AccessPolicy())
    {
        // The three accounts come first, because the documents below need their uids. Each user
        // document is then set as a whole, so that it holds just the name and household that the
        // rules are to find.
        owen = f.signedUpClient(QStringLiteral("owen@example.com"), &owenId);
        mia = f.signedUpClient(QStringLiteral("mia@example.com"), &miaId);
        nils = f.signedUpClient(QStringLiteral("nils@example.com"), &nilsId);
        seed(QStringLiteral("users/") + owenId, Map {{"displayName", Value("Owen")}, {"householdId", Value("home")}});
        seed(QStringLiteral("users/") + miaId, Map {{"displayName", Value("Mia")}, {"householdId", Value("home")}});
        seed(QStringLiteral("users/") + nilsId, Map {{"displayName", Value("Nils")}, {"householdId", Value("his")}});
        seed(QStringLiteral("users/gail"), Map {{"displayName", Value("Gail")}, {"isPending", Value(true)}});
        seed(QStringLiteral("households/home"), Map {{"createdBy", Value(owenId)}, {"members", ids({owenId, miaId})}});
        seed(QStringLiteral("households/his"), Map {{"createdBy", Value(nilsId)}, {"members", ids({nilsId})}});
        seed(QStringLiteral("groups/flat"), Map {{"createdBy", Value(owenId)}, {"members", ids({owenId, miaId, QStringLiteral("gail")})},
                                                {"admins", ids({owenId})}});
        seed(QStringLiteral("groups/mine"), Map {{"createdBy", Value(miaId)}, {"members", ids({miaId})}});
        seed(QStringLiteral("groups/mine/expenses/e1"), Map {{"title", Value("Rent")}, {"paidBy", Value(miaId)}});
        // The null householdId means that the list stands in no household, and it has no linked
        // group either. Nils is a member but not the creator, which is the case the placement
        // tests turn on: he may edit the list but not move it.
        seed(QStringLiteral("todoLists/errands"), Map {{"name", Value("Errands")}, {"createdBy", Value(owenId)},
                                                      {"members", ids({owenId, nilsId})}, {"householdId", Value()}});
        // Mia's own product group is what the category functions would change. It serves as the
        // witness: it must stay as it is when an outsider calls them and grow when a housemate
        // does.
        seed(QStringLiteral("users/") + miaId + QStringLiteral("/productGroups/dairy"),
            Map {{"name", Value("Dairy")}, {"sortOrder", Value(qint64(0))}, {"items", ids({QStringLiteral("Milk")})}, {"isSystem", Value(true)}});
    }

    // Writes straight into the engine, past the access rules. That is how a test sets up a state
    // that no client could write, such as a household that lists someone who never agreed.
    void seed(const QString& path, const Map& data) { f.engine->commitNow({op(K::Set, path, data)}); }

    // Sends all the writes in a single commit. The id is new for each call, counted across all
    // three clients (c1, c2 and so on): the server answers a repeated id with its first result and
    // applies nothing, so a reused one would hide what the rules say to the later write.
    wire::Response commit(TestClient& who, std::vector<docstore::WriteOperation> writes)
    {
        QCborArray array;
        for (const auto& w : writes)
            array.push_back(wire::toCbor(w));
        return who.call(ops::kCommit, commitArgs(QStringLiteral("c%1").arg(++commits), array));
    }

    wire::Response write(TestClient& who, K kind, const QString& path, const Map& data = {})
    {
        return commit(who, {op(kind, path, data)});
    }

    // Reads from the engine and not through a client, so the result shows what is really stored,
    // whoever may read it. A document that does not exist gives nullopt, which callers have to
    // check before they use the map.
    std::optional<Map> stored(const QString& path) const
    {
        const auto doc = f.engine->getDocumentNow(path);
        return doc ? std::optional<Map>(doc->data) : std::nullopt;
    }

    QStringList query(TestClient& who, const QString& collection, const char* field, docstore::Op how, const QString& value)
    {
        docstore::QueryDefinition q;
        q.collectionPath = collection;
        q.filters.push_back(docstore::Filter::field(docstore::FieldPath(QLatin1String(field)), how, Value(value)));
        const auto r = who.call(ops::kQuery, QCborMap {{QLatin1String("query"), wire::toCbor(q)}});
        // An EXPECT and not an ASSERT, because this method returns a value and ASSERT only works
        // in functions that return nothing.
        EXPECT_FALSE(r.isError()) << errorCode(r).toStdString();
        QStringList out;
        for (const auto& d : wire::storedDocumentsFromCbor(r.result.toMap().value(QLatin1String("docs"))))
            out << d.path;
        // Sorting makes the result independent of the order in which the server lists the
        // documents. Expected lists therefore have to be written in path order.
        out.sort();
        return out;
    }

    wire::Response callFunction(TestClient& who, const QString& name, const QCborMap& data)
    {
        return who.call(ops::kFunctionsCall, QCborMap {{QLatin1String("name"), name}, {QLatin1String("data"), data}});
    }

    // Declared before the clients for the sake of both ends: the constructor signs them up through
    // it, and as members are destroyed in reverse order, the connections go before the server
    // does.
    ServerFixture f;
    QString owenId, miaId, nilsId;
    std::unique_ptr<TestClient> owen, mia, nils;
    int commits = 0;
};

void expectAllowed(const wire::Response& r) { EXPECT_FALSE(r.isError()) << errorCode(r).toStdString(); }
// Asks for this one code and not just for an error. A request that fails for another reason, such
// as a malformed argument, then fails the test and does not pass for a refusal by the rules.
void expectRefused(const wire::Response& r) { EXPECT_EQ(errorCode(r), QStringLiteral("permission-denied")); }

// Household and group are always present in the result; an empty Value() makes the field null,
// which stands for "not placed there". The idea lists in the tests use the same shape.
Map todoList(const QString& creator, Value members, Value household, Value group)
{
    return Map {{"name", Value("New")}, {"createdBy", Value(creator)}, {"members", std::move(members)},
        {"householdId", std::move(household)}, {"linkedGroupId", std::move(group)}, {"isTemplate", Value(false)}};
}

} // namespace

// The cases check two things together: who may put a list where, and that a creator stays on the
// list. They run as one story on one server, so the stored state at the end is the sum of the
// allowed writes, and the refused ones must have left no trace.
TEST_F(PlacementRules, AListGoesOnlyIntoTheHouseholdsAndGroupsOfThoseWhoPlaceItAndNeverLosesItsCreatorThere)
{
    struct Case {
        const char* what;
        // Points at a client owned by the fixture, which outlives the table.
        TestClient* who;
        K kind;
        QString path;
        Map data;
        bool allowed;
    };
    // The order matters, since later cases build on documents that earlier ones created. The
    // household list m1 and the group list m2 have to exist before they are updated, and m2 has to
    // leave "flat" before it can be linked to "mine". Moving or removing a case can change the
    // outcome of those after it.
    const std::vector<Case> cases = {
        {"Nils creates a list in Owen's household", nils.get(), K::Set, QStringLiteral("todoLists/n1"),
            todoList(nilsId, ids({nilsId}), Value("home"), Value()), false},
        {"Nils creates a list on the card of a group he is not in", nils.get(), K::Set, QStringLiteral("todoLists/n2"),
            todoList(nilsId, ids({nilsId}), Value(), Value("flat")), false},
        {"Nils creates an idea list on that card", nils.get(), K::Set, QStringLiteral("ideaLists/n3"),
            todoList(nilsId, ids({nilsId}), Value(), Value("flat")), false},
        {"Nils creates a list in his own household", nils.get(), K::Set, QStringLiteral("todoLists/n4"),
            todoList(nilsId, ids({nilsId}), Value("his"), Value()), true},
        {"Mia creates a list in her household", mia.get(), K::Set, QStringLiteral("todoLists/m1"),
            todoList(miaId, ids({owenId, miaId}), Value("home"), Value()), true},
        {"Mia creates the group's list from its card", mia.get(), K::Set, QStringLiteral("todoLists/m2"),
            todoList(miaId, ids({owenId, miaId, QStringLiteral("gail")}), Value(), Value("flat")), true},
        {"Mia creates the group's idea list", mia.get(), K::Set, QStringLiteral("ideaLists/m3"),
            todoList(miaId, ids({owenId, miaId}), Value(), Value("flat")), true},
        // Nils shares Owen's list, but it is not his to place.
        {"Nils links Owen's list to a group he is not in", nils.get(), K::Update, QStringLiteral("todoLists/errands"),
            Map {{"linkedGroupId", Value("flat")}}, false},
        {"Nils moves Owen's list into his household", nils.get(), K::Update, QStringLiteral("todoLists/errands"),
            Map {{"householdId", Value("his")}}, false},
        {"Nils moves Owen's list into Owen's household", nils.get(), K::Update, QStringLiteral("todoLists/errands"),
            Map {{"householdId", Value("home")}}, false},
        {"Nils removes Owen", nils.get(), K::Update, QStringLiteral("todoLists/errands"),
            Map {{"members", FieldValue::arrayRemove({Value(owenId)})}}, false},
        {"Nils moves it and removes Owen at once", nils.get(), K::Update, QStringLiteral("todoLists/errands"),
            Map {{"householdId", Value("his")}, {"members", ids({nilsId})}}, false},
        {"Nils renames it", nils.get(), K::Update, QStringLiteral("todoLists/errands"), Map {{"name", Value("Chores")}}, true},
        {"Owen moves his list into his household", owen.get(), K::Update, QStringLiteral("todoLists/errands"),
            Map {{"householdId", Value("home")}}, true},
        // A household's own list follows the household's members.
        {"Owen syncs Mia's household list without her", owen.get(), K::Update, QStringLiteral("todoLists/m1"),
            Map {{"members", ids({owenId})}}, true},
        {"Mia unlinks the group's list", mia.get(), K::Update, QStringLiteral("todoLists/m2"),
            Map {{"linkedGroupId", FieldValue::deleteField()}, {"members", ids({miaId})}}, true},
        {"Mia links it to her own group", mia.get(), K::Update, QStringLiteral("todoLists/m2"),
            Map {{"linkedGroupId", Value("mine")}}, true},
    };
    for (const Case& k : cases) {
        // A failure is reported at a line inside expectAllowed or expectRefused, which is the same
        // for all cases. The trace adds the words that tell which one it was.
        SCOPED_TRACE(k.what);
        const wire::Response r = write(*k.who, k.kind, k.path, k.data);
        if (k.allowed)
            expectAllowed(r);
        else
            expectRefused(r);
    }

    // The group's card and Owen's household find only what their own people put there.
    EXPECT_EQ(query(*mia, QStringLiteral("todoLists"), "linkedGroupId", docstore::Op::Equal, QStringLiteral("flat")), QStringList {});
    // The idea list m3 was created by Mia, a member of "flat", and never moved, so it is the one
    // that remains. Her to-do list m2 had been linked there too but was moved on, and n2 and n3
    // were refused.
    EXPECT_EQ(query(*mia, QStringLiteral("ideaLists"), "linkedGroupId", docstore::Op::Equal, QStringLiteral("flat")),
        QStringList {QStringLiteral("ideaLists/m3")});
    // The first of these came by Owen's own move and the second was created there by Mia. Taking
    // Mia off the members of m1 does not take it out of the household, since that depends on
    // householdId alone.
    EXPECT_EQ(query(*owen, QStringLiteral("todoLists"), "householdId", docstore::Op::Equal, QStringLiteral("home")),
        (QStringList {QStringLiteral("todoLists/errands"), QStringLiteral("todoLists/m1")}));
    const auto errands = stored(QStringLiteral("todoLists/errands"));
    ASSERT_TRUE(errands);
    // Two refused cases tried to drop Owen, one with arrayRemove and one with a whole new list.
    // Both members are still there in the old order, while the rename, which was allowed, has
    // taken effect.
    EXPECT_EQ(errands->at(QStringLiteral("members")), ids({owenId, nilsId}));
    EXPECT_EQ(errands->at(QStringLiteral("name")).toString(), QStringLiteral("Chores"));
}

// Being listed in a household is not enough to count as its member, since the household's owner
// writes that list. Mia's own user document still names "home", and nothing that Nils writes into
// his household may give him a way to her group or her data.
TEST_F(PlacementRules, NobodyIsListedInAHouseholdWithoutAcceptingAndOnlyThoseWhoDidAreTrusted)
{
    // Nils lists Mia in his household, points it at her group and joins it.
    expectRefused(write(*nils, K::Update, QStringLiteral("households/his"), Map {{"members", FieldValue::arrayUnion({Value(miaId)})}}));
    // The same addition as before, this time as a plain list. The rule has to judge the members
    // that would result, whichever way the write expresses them.
    expectRefused(write(*nils, K::Update, QStringLiteral("households/his"), Map {{"members", ids({nilsId, miaId})}}));
    // Pointing his own household at a foreign group is allowed and gains him nothing by itself:
    // the attempt to join that group in the next line is refused.
    expectAllowed(write(*nils, K::Update, QStringLiteral("households/his"), Map {{"locationGroupId", Value("mine")}}));
    expectRefused(write(*nils, K::Update, QStringLiteral("groups/mine"), Map {{"members", FieldValue::arrayUnion({Value(nilsId)})}}));
    EXPECT_EQ(query(*mia, QStringLiteral("households"), "members", docstore::Op::ArrayContains, miaId),
        QStringList {QStringLiteral("households/home")});

    // A household that already lists her (written before she could refuse)
    // still does not make her Nils's to reach.
    seed(QStringLiteral("households/his"),
        Map {{"createdBy", Value(nilsId)}, {"members", ids({nilsId, miaId})}, {"locationGroupId", Value("mine")}});
    expectRefused(write(*nils, K::Update, QStringLiteral("groups/mine"), Map {{"members", FieldValue::arrayUnion({Value(nilsId)})}}));
    // Reading is tried as well as writing, and on a document below the group, so that the expenses
    // are covered and not only the group document itself.
    EXPECT_EQ(errorCode(nils->call(ops::kGet, pathArgs(QStringLiteral("groups/mine/expenses/e1")))), QStringLiteral("permission-denied"));
    // The arguments are chosen so that success would show: the call would take "Milk" out of Mia's
    // "Dairy" group, where it is the only item. The same map is used for both functions.
    const QCborMap sync {{QLatin1String("householdId"), QStringLiteral("his")}, {QLatin1String("memberUids"), QCborArray {miaId}},
        {QLatin1String("itemName"), QStringLiteral("Milk")}, {QLatin1String("removeFromGroupName"), QStringLiteral("Dairy")}};
    EXPECT_EQ(errorCode(callFunction(*nils, QStringLiteral("syncItemCategoryToMembers"), sync)), QStringLiteral("permission-denied"));
    EXPECT_EQ(errorCode(callFunction(*nils, QStringLiteral("syncHouseholdCategories"), sync)), QStringLiteral("permission-denied"));
    // Refusal codes alone do not prove that nothing happened before the refusal, so the group and
    // the product group are read back from the engine.
    EXPECT_EQ(stored(QStringLiteral("groups/mine"))->at(QStringLiteral("members")), ids({miaId}));
    EXPECT_EQ(stored(QStringLiteral("users/") + miaId + QStringLiteral("/productGroups/dairy"))->at(QStringLiteral("items")),
        ids({QStringLiteral("Milk")}));

    // Owen may still remove Mia, as an owner does.
    expectAllowed(write(*owen, K::Update, QStringLiteral("households/home"), Map {{"members", FieldValue::arrayRemove({Value(miaId)})}}));
}

// The invitation flow as the app runs it: Owen invites Nils (who has left
// his own household), Nils accepts, joins the location group, and their
// product groups are shared.
TEST_F(PlacementRules, AnAcceptedInvitationMakesAMemberWhoJoinsTheLocationGroupAndSharesProductGroups)
{
    // Setting the whole document drops the household that the constructor gave him. Without this
    // he would come to the invitation while still naming "his" as his household.
    seed(QStringLiteral("users/") + nilsId, Map {{"displayName", Value("Nils")}});
    // Links the household to a location group that does not yet list Nils, so there is something
    // left for him to join after he has accepted.
    seed(QStringLiteral("households/home"),
        Map {{"createdBy", Value(owenId)}, {"members", ids({owenId, miaId})}, {"locationGroupId", Value("loc")}});
    seed(QStringLiteral("groups/loc"), Map {{"createdBy", Value(owenId)}, {"type", Value("home")}, {"members", ids({owenId, miaId})},
                                               {"admins", ids({owenId})}});

    // An invitation has two halves, both written by Owen: the household notes Nils as pending, and
    // Nils's own user document names the household that invites him. The second is a write to
    // another person's document, allowed here for the sake of this one field.
    expectAllowed(write(*owen, K::Update, QStringLiteral("households/home"),
        Map {{"pendingMemberUids", FieldValue::arrayUnion({Value(nilsId)})}}));
    expectAllowed(write(*owen, K::Merge, QStringLiteral("users/") + nilsId, Map {{"pendingHouseholdInviteId", Value("home")}}));
    // Before he accepts, the location group is not his to join.
    expectRefused(write(*nils, K::Update, QStringLiteral("groups/loc"), Map {{"members", FieldValue::arrayUnion({Value(nilsId)})}}));

    // Accepting is one commit over two documents. Nils moves himself from the pending list to the
    // members and at the same time names the household in his own document. Being listed alone
    // would not make him a member that counts, as the test above shows, so the two changes belong
    // together.
    expectAllowed(commit(*nils,
        {op(K::Update, QStringLiteral("households/home"),
             Map {{"members", FieldValue::arrayUnion({Value(nilsId)})}, {"pendingMemberUids", FieldValue::arrayRemove({Value(nilsId)})}}),
            op(K::Merge, QStringLiteral("users/") + nilsId,
                Map {{"householdId", Value("home")}, {"pendingHouseholdInviteId", FieldValue::deleteField()}})}));
    // This is the same write that was refused a few lines earlier. Only the acceptance lies
    // between the two, so that is what makes the difference.
    expectAllowed(write(*nils, K::Update, QStringLiteral("groups/loc"), Map {{"members", FieldValue::arrayUnion({Value(nilsId)})}}));

    // Nils, the newest member, makes the call, and the effect is looked for in Mia's data: "Oat
    // milk" is added behind "Milk". The group is given by its name "Dairy" and not by its document
    // id "dairy".
    const QCborMap sync {{QLatin1String("householdId"), QStringLiteral("home")},
        {QLatin1String("memberUids"), QCborArray {owenId, miaId, nilsId}}, {QLatin1String("itemName"), QStringLiteral("Oat milk")},
        {QLatin1String("addToGroupName"), QStringLiteral("Dairy")}};
    expectAllowed(callFunction(*nils, QStringLiteral("syncItemCategoryToMembers"), sync));
    EXPECT_EQ(stored(QStringLiteral("users/") + miaId + QStringLiteral("/productGroups/dairy"))->at(QStringLiteral("items")),
        ids({QStringLiteral("Milk"), QStringLiteral("Oat milk")}));
}

namespace {

// Counts from the present moment, because expiries are judged by how far ahead they lie. A date
// written out in the test would pass at first and fail once time had moved on.
Value stamp(qint64 daysFromNow)
{
    return Value(docstore::Timestamp::fromDateTime(QDateTime::currentDateTimeUtc().addDays(daysFromNow)));
}

// A day with rates in its full accepted shape. The malformed cases each change one thing in it, so
// it has to stay acceptable itself, or they would be refused for the wrong reason.
Map ratesDay(const Map& rates)
{
    return Map {{"rates", Value(rates)}, {"noData", Value(false)}, {"fetchedAt", FieldValue::serverTimestamp()}, {"expiresAt", stamp(30)}};
}

// The marker for a day without rates carries two expiries: the document may stay for 30 days, but
// the statement that there is no data holds for one day only, so that the rates are looked for
// again soon.
Map noDataDay() { return Map {{"noData", Value(true)}, {"expiresAt", stamp(30)}, {"noDataExpiresAt", Value(stamp(1))}}; }

// Works on a copy, so the map passed in stays as it was and calls can be nested. The field is
// replaced when it exists and added when it does not.
Map with(Map data, const char* field, Value value)
{
    data[QString::fromUtf8(field)] = std::move(value);
    return data;
}

// Also returns a changed copy. Removing a field that is not there changes nothing, so a misspelt
// name would leave the document whole.
Map without(Map data, const char* field)
{
    data.erase(QString::fromUtf8(field));
    return data;
}

} // namespace

// A day moves in one direction: from a marker to some rates to a complete set. Any account may
// take it a step further, and a complete set may be replaced only by another complete one.
TEST_F(PlacementRules, ADaysRatesAreCachedByAnyAccountInTheirOwnShapeAndACompleteDayIsNeverWorsened)
{
    const Map partial {{"EUR", Value(1.17)}, {"USD", Value(1.27)}};
    // Three more currencies, AED, MDL and UAH, make the difference between the two sets. Both are
    // well formed, so when one is refused in place of the other, it is for what it lacks.
    const Map complete = with(with(with(partial, "AED", Value(4.66)), "MDL", Value(22.1)), "UAH", Value(52.3));
    // NaN and infinity can be carried by a CBOR float, so a client can really send them. Neither
    // is caught by asking whether the rate is zero or less: NaN makes that comparison false, and
    // infinity is above zero.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        QString day;
        Map data;
    };
    // Each entry departs from a valid day in one respect, in the data or in the document id. The
    // last two have perfect data and fail by their id alone: one has a thirteenth month, the other
    // is no date at all.
    const std::vector<Case> malformed = {
        {"a negative rate", QStringLiteral("2026-01-06"), ratesDay(with(complete, "EUR", Value(-1.17)))},
        {"a zero rate", QStringLiteral("2026-01-06"), ratesDay(with(complete, "EUR", Value(0.0)))},
        {"a rate that is not a number", QStringLiteral("2026-01-06"), ratesDay(with(complete, "EUR", Value(nan)))},
        {"an infinite rate", QStringLiteral("2026-01-06"), ratesDay(with(complete, "EUR", Value(inf)))},
        {"a rate as text", QStringLiteral("2026-01-06"), ratesDay(with(complete, "EUR", Value("1.17")))},
        {"a code that is not one", QStringLiteral("2026-01-06"), ratesDay(with(complete, "euro", Value(1.17)))},
        {"no rates at all", QStringLiteral("2026-01-06"), ratesDay({})},
        {"no expiry", QStringLiteral("2026-01-06"), without(ratesDay(complete), "expiresAt")},
        {"an expiry a year away", QStringLiteral("2026-01-06"), with(ratesDay(complete), "expiresAt", stamp(365))},
        {"a field of its own", QStringLiteral("2026-01-06"), with(ratesDay(complete), "note", Value("hi"))},
        {"a marker that lasts a month", QStringLiteral("2026-01-06"), with(noDataDay(), "noDataExpiresAt", stamp(30))},
        {"a marker with rates", QStringLiteral("2026-01-06"), with(noDataDay(), "rates", Value(complete))},
        {"a day that is no date", QStringLiteral("2026-13-01"), ratesDay(complete)},
        {"a day that is a word", QStringLiteral("latest"), ratesDay(complete)},
    };
    // These run before anything is stored for the day, so each is judged as a first write. Run
    // after a complete day exists, they could be refused for that reason and prove nothing about
    // their shape.
    for (const Case& k : malformed) {
        SCOPED_TRACE(k.what);
        expectRefused(write(*nils, K::Set, QStringLiteral("exchangeRates/") + k.day, k.data));
    }
    EXPECT_FALSE(stored(QStringLiteral("exchangeRates/2026-01-06")));

    // Whoever fetches first caches the day, in either form; more comes later.
    expectAllowed(write(*nils, K::Set, QStringLiteral("exchangeRates/2026-01-06"), noDataDay()));
    // Mia replaces the marker that Nils wrote, and he then replaces her rates. The day belongs to
    // no account; only the contents decide.
    expectAllowed(write(*mia, K::Set, QStringLiteral("exchangeRates/2026-01-06"), ratesDay(partial)));
    expectAllowed(write(*nils, K::Set, QStringLiteral("exchangeRates/2026-01-06"), ratesDay(complete)));
    // Then nothing takes it back to less.
    expectRefused(write(*nils, K::Set, QStringLiteral("exchangeRates/2026-01-06"), ratesDay(partial)));
    expectRefused(write(*nils, K::Set, QStringLiteral("exchangeRates/2026-01-06"), noDataDay()));
    // The dotted name changes one rate inside the stored map and leaves the others, so the day
    // would still be complete. It is refused all the same, which shows that a partial update gets
    // no way around the check on rates.
    expectRefused(write(*nils, K::Update, QStringLiteral("exchangeRates/2026-01-06"), Map {{"rates.EUR", Value(-5.0)}}));
    expectRefused(write(*nils, K::Delete, QStringLiteral("exchangeRates/2026-01-06")));
    // A complete day is not frozen: another complete set may correct it, here by moving EUR from
    // 1.17 to 1.18. The value read back afterwards shows that this write was the last to take
    // effect.
    expectAllowed(write(*mia, K::Set, QStringLiteral("exchangeRates/2026-01-06"), ratesDay(with(complete, "EUR", Value(1.18)))));
    EXPECT_EQ(stored(QStringLiteral("exchangeRates/2026-01-06"))->at(QStringLiteral("rates")).toMap().at(QStringLiteral("EUR")),
        Value(1.18));
}

// Here any account may write, but only the contents the program itself defines, each under its own
// id. The attempts come in two groups, before the documents exist and after, because creating and
// changing are both open to being tried.
TEST_F(PlacementRules, TheBuiltInAislesAreSeededOnceInTheirOwnShapeAndNeverChanged)
{
    const auto& builtIn = platform::builtInProductGroups();
    ASSERT_EQ(builtIn.size(), 10u);
    const QString frozen = QStringLiteral("systemProductGroups/") + builtIn[8].id;
    const Map& frozenDoc = builtIn[8].document;
    // A copy of the built-in items with one line of advertising added. The document keeps its
    // shape and is wrong only in its contents, so a check of field types would let it through.
    Array moreItems = frozenDoc.at(QStringLiteral("items")).toArray();
    moreItems.push_back(Value("Buy my product at example.com"));

    expectRefused(write(*nils, K::Set, frozen, with(frozenDoc, "items", Value(moreItems))));
    expectRefused(write(*nils, K::Set, frozen, with(frozenDoc, "name", Value("Mine"))));
    // This is a genuine built-in document, but of another group. It is refused because the
    // contents have to belong to the id they are stored under, and the next line tries the reverse
    // with an id that is not built in.
    expectRefused(write(*nils, K::Set, frozen, builtIn[7].document));
    expectRefused(write(*nils, K::Set, QStringLiteral("systemProductGroups/extra"), frozenDoc));

    // The first client to find none seeds the whole set in one batch, as the app does.
    std::vector<docstore::WriteOperation> seeding;
    for (const auto& g : builtIn)
        seeding.push_back(op(K::Set, QStringLiteral("systemProductGroups/") + g.id, g.document));
    // All ten documents go in one commit, so this also shows that the rules accept them as a batch
    // and not only one by one.
    expectAllowed(commit(*nils, seeding));
    // One seeding at the same moment writes the same documents again.
    expectAllowed(commit(*mia, seeding));
    // From here on the documents exist. Writing identical contents over them was just allowed, so
    // what is refused below is the change and not the mere act of writing again.
    expectRefused(write(*nils, K::Update, frozen, Map {{"items", FieldValue::arrayUnion({Value("Ice")})}}));
    expectRefused(write(*nils, K::Set, frozen, with(frozenDoc, "sortOrder", Value(qint64(0)))));
    expectRefused(write(*nils, K::Delete, frozen));
    // Compares an optional with a map, so the check fails when the document is gone as well as
    // when it differs.
    EXPECT_EQ(stored(frozen), frozenDoc);
}

} // namespace placement_rules_test
