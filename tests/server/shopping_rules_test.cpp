// Shopping lists and templates on a server with the app's rules: their
// creator's and their household's members', judged on whole batches as the
// app sends them.
#include "tests/server/server_fixture.h"

#include "platform/docstore/field_value.h"

#include <QCborArray>
#include <QCryptographicHash>

#include <functional>

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace shopping_rules_test {

using docstore::Array;
using docstore::FieldValue;
using docstore::Map;
using docstore::Value;
using K = docstore::WriteOperation::Kind;
namespace ops = wire::ops;

namespace {

// A and B live in household "h" (A made it); C lives in "other" alone. A
// made the household list "hl" with the item "i" and the personal list
// "pl"; B made the household template "ht".
class ShoppingRules : public ::testing::Test {
public:
    // Passes a default AccessPolicy in place of the fixture's usual openAccess(), so that requests
    // are judged by the rules under test. The accounts come first because the seeded documents
    // hold their uids.
    ShoppingRules()
        : f(wire::kDefaultMaxFrameBytes, {}, std::chrono::seconds(60), std::chrono::seconds(30), orvello::server::AccessPolicy())
    {
        a = f.signedUpClient(QStringLiteral("a@example.com"), &uidA);
        b = f.signedUpClient(QStringLiteral("b@example.com"), &uidB);
        c = f.signedUpClient(QStringLiteral("c@example.com"), &uidC);
        // The members array is what sets A and B apart from C in the tests: C has an account and a
        // household too, but is not listed in this one.
        seed(QStringLiteral("households/h"), Map {{"createdBy", Value(uidA)}, {"members", ids({uidA, uidB})}});
        seed(QStringLiteral("households/other"), Map {{"createdBy", Value(uidC)}, {"members", ids({uidC})}});
        seed(QStringLiteral("shoppingLists/hl"), list(uidA, "h"));
        seed(QStringLiteral("shoppingLists/hl/items/i"), item());
        // No household, so even B, who shares "h" with A, counts as an outsider to this list.
        seed(QStringLiteral("shoppingLists/pl"), list(uidA, nullptr));
        seed(QStringLiteral("shoppingTemplates/ht"), list(uidB, "h"));
        seed(QStringLiteral("shoppingTemplates/ht/items/t"), item());
    }

    static Value ids(std::initializer_list<QString> list)
    {
        Array out;
        for (const QString& id : list)
            out.push_back(Value(id));
        return Value(out);
    }
    // A null household is stored as an explicit null value, not as a missing field. The counts are
    // fixed at 1 and 0 whatever items a test adds, so only changes to them mean anything.
    static Map list(const QString& creator, const char* household)
    {
        return Map {{"name", Value("Weekly shop")}, {"shopName", Value("Tesco")}, {"createdBy", Value(creator)},
            {"householdId", household ? Value(household) : Value(nullptr)}, {"itemCount", Value(qint64(1))},
            {"tickedCount", Value(qint64(0))}};
    }
    static Map item() { return Map {{"name", Value("Milk")}, {"ticked", Value(false)}, {"sortOrder", Value(qint64(0))}}; }

    // Commits straight to the engine, past the connection and its rules, so a test can set up
    // documents whatever a client would be allowed to write.
    void seed(const QString& path, const Map& data)
    {
        docstore::WriteOperation w;
        w.path = path;
        w.data = data;
        f.engine->commitNow({w});
    }
    // A delete needs no data, hence the empty default.
    static docstore::WriteOperation op(K kind, const QString& path, const Map& data = {})
    {
        docstore::WriteOperation w;
        w.kind = kind;
        w.path = path;
        w.data = data;
        return w;
    }
    // What tickListItem commits.
    static std::vector<docstore::WriteOperation> tick(const char* itemPath, bool ticked)
    {
        // The counter is changed by a relative step, not a total, so ticks from two clients both
        // count: from 0, two ticks give 2. The second write goes to "hl" whatever itemPath says,
        // so pass only items of that list.
        return {op(K::Update, QString::fromLatin1(itemPath), Map {{"ticked", Value(ticked)}}),
            op(K::Update, QStringLiteral("shoppingLists/hl"), Map {{"tickedCount", FieldValue::increment(ticked ? 1 : -1)}})};
    }

    // Any letter other than 'A' and 'B' means C, here and in uid().
    TestClient& client(char who) { return who == 'A' ? *a : who == 'B' ? *b : *c; }
    const QString& uid(char who) const { return who == 'A' ? uidA : who == 'B' ? uidB : uidC; }

    // Sends the writes as one batch in the order given and waits for the answer. The counter is
    // shared by the three clients, so batches are named s1, s2 and so on, and no two in a test
    // have the same id.
    wire::Response commit(char who, const std::vector<docstore::WriteOperation>& writes)
    {
        QCborArray sent;
        for (const auto& w : writes)
            sent.append(wire::toCbor(w));
        return client(who).call(ops::kCommit, commitArgs(QStringLiteral("s%1").arg(++commits), sent));
    }
    // Lists a collection through one equality filter. The tests vary the field and value to see
    // whose documents an account may ask for.
    wire::Response query(char who, const char* collection, const char* field, const QString& value)
    {
        docstore::QueryDefinition q;
        q.collectionPath = QString::fromLatin1(collection);
        q.filters = {docstore::Filter::field(docstore::FieldPath(QString::fromLatin1(field)), docstore::Op::Equal, Value(value))};
        return client(who).call(ops::kQuery, QCborMap {{QLatin1String("query"), wire::toCbor(q)}});
    }

    // Reads from the engine and not through a client, so a missing result means that the document
    // is absent, not that the rules hid it.
    std::optional<Map> stored(const QString& path)
    {
        const auto doc = f.engine->getDocumentNow(path);
        return doc ? std::optional<Map>(doc->data) : std::nullopt;
    }

    // Declared before the clients: members are destroyed in reverse order, so the connections go
    // first and the server last.
    ServerFixture f;
    QString uidA, uidB, uidC;
    std::unique_ptr<TestClient> a, b, c;
    int commits = 0;
};

} // namespace

TEST_F(ShoppingRules, AHouseholdsListIsItsMembersAndNoOneElses)
{
    struct Case {
        const char* what;
        char who;
        std::function<wire::Response(ShoppingRules&)> run;
        bool allowed;
    };
    // The returned function runs later, from the loop, so it must capture by value; references to
    // these parameters would dangle by then. The same holds for write below.
    const auto get = [](char who, const char* path) {
        return [=](ShoppingRules& t) { return t.client(who).call(ops::kGet, pathArgs(QString::fromLatin1(path))); };
    };
    const auto write = [](char who, K kind, const char* path, Map data) {
        return [=](ShoppingRules& t) { return t.commit(who, {op(kind, QString::fromLatin1(path), data)}); };
    };
    const Map renamed {{"name", Value("Big shop")}};
    // The rows run in order on one database, so what an allowed row writes stays for those after
    // it: B's rename remains, for example. Refused rows must change nothing, which the checks
    // after the loop sample.
    const std::vector<Case> cases = {
        {"a member reads the list", 'B', get('B', "shoppingLists/hl"), true},
        {"a member reads its items", 'B', get('B', "shoppingLists/hl/items/i"), true},
        {"an outsider reads the list", 'C', get('C', "shoppingLists/hl"), false},
        {"an outsider reads an item", 'C', get('C', "shoppingLists/hl/items/i"), false},
        {"an outsider reads a personal list", 'B', get('B', "shoppingLists/pl"), false},
        {"a member lists the household's lists", 'B', [](ShoppingRules& t) { return t.query('B', "shoppingLists", "householdId", "h"); },
            true},
        {"an outsider lists the household's lists", 'C',
            [](ShoppingRules& t) { return t.query('C', "shoppingLists", "householdId", "h"); }, false},
        {"someone lists another's lists", 'C',
            [](ShoppingRules& t) { return t.query('C', "shoppingLists", "createdBy", t.uidA); }, false},
        {"a member renames the list", 'B', write('B', K::Update, "shoppingLists/hl", renamed), true},
        {"an outsider renames the list", 'C', write('C', K::Update, "shoppingLists/hl", renamed), false},
        {"an outsider adds an item", 'C', write('C', K::Set, "shoppingLists/hl/items/x", item()), false},
        {"an outsider ticks an item", 'C', write('C', K::Update, "shoppingLists/hl/items/i", Map {{"ticked", Value(true)}}), false},
        {"a member moves the list into a household they are not in", 'B',
            write('B', K::Update, "shoppingLists/hl", Map {{"householdId", Value("other")}}), false},
        {"an outsider moves their list into the household", 'C',
            [](ShoppingRules& t) {
                // C owns this list, so the refusal can only come from the household it is being
                // moved into.
                t.seed(QStringLiteral("shoppingLists/cl"), list(t.uidC, nullptr));
                return t.commit('C', {op(K::Update, QStringLiteral("shoppingLists/cl"), Map {{"householdId", Value("h")}})});
            },
            false},
        {"an outsider creates a list in the household", 'C',
            [](ShoppingRules& t) { return t.commit('C', {op(K::Set, QStringLiteral("shoppingLists/n"), list(t.uidC, "h"))}); }, false},
        {"someone creates a list in another's name", 'C',
            [](ShoppingRules& t) { return t.commit('C', {op(K::Set, QStringLiteral("shoppingLists/n"), list(t.uidA, nullptr))}); },
            false},
        {"a member takes over the list", 'B',
            [](ShoppingRules& t) {
                // B may update this list, as the rename row shows, so what is refused here is the
                // change of createdBy.
                return t.commit('B', {op(K::Update, QStringLiteral("shoppingLists/hl"), Map {{"createdBy", Value(t.uidB)}})});
            },
            false},
        {"a member deletes the list", 'B', write('B', K::Delete, "shoppingLists/hl", {}), false},
        {"an outsider deletes the household template", 'C', write('C', K::Delete, "shoppingTemplates/ht", {}), false},
        {"an outsider reads the template's items", 'C', get('C', "shoppingTemplates/ht/items/t"), false},
        {"a member adds to the template", 'A', write('A', K::Set, "shoppingTemplates/ht/items/y", item()), true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const wire::Response r = k.run(*this);
        EXPECT_EQ(!r.isError(), k.allowed) << errorCode(r).toStdString();
        // A timeout or a malformed request would be an error as well, so a refused row must also
        // carry the right code.
        if (!k.allowed) {
            EXPECT_EQ(errorCode(r), QStringLiteral("permission-denied"));
        }
    }
    // The refused delete left the list, the refused set left no item "x", and the refused takeover
    // left A as creator.
    EXPECT_TRUE(stored(QStringLiteral("shoppingLists/hl")).has_value());
    EXPECT_FALSE(stored(QStringLiteral("shoppingLists/hl/items/x")).has_value());
    EXPECT_EQ(stored(QStringLiteral("shoppingLists/hl"))->at(QStringLiteral("createdBy")).toString(), uidA);
}

// A list made from a template comes in one batch with its items; the items
// find the list the batch wrote before them. Deleting goes items first.
TEST_F(ShoppingRules, AListWithItsItemsInOneBatchAndItsDeletionByItsCreator)
{
    // B is the creator and names a household B belongs to, both of which the table above shows to
    // matter.
    Map fromTemplate = list(uidB, "h");
    fromTemplate[QStringLiteral("templateId")] = Value("ht");
    const auto created = commit('B',
        {op(K::Set, QStringLiteral("shoppingLists/n"), fromTemplate), op(K::Set, QStringLiteral("shoppingLists/n/items/1"), item()),
            op(K::Set, QStringLiteral("shoppingLists/n/items/2"), item())});
    // Everything below works on this list, so there is no point in going on without it.
    ASSERT_FALSE(created.isError()) << errorCode(created).toStdString();

    // The same from an outsider naming the household is refused whole.
    const auto outsider = commit('C',
        {op(K::Set, QStringLiteral("shoppingLists/o"), list(uidC, "h")), op(K::Set, QStringLiteral("shoppingLists/o/items/1"), item())});
    EXPECT_EQ(errorCode(outsider), QStringLiteral("permission-denied"));
    // Checks the second write of the batch: the item must not slip in when the list before it is
    // refused.
    EXPECT_FALSE(stored(QStringLiteral("shoppingLists/o/items/1")).has_value());

    // A, a member who did not make it, may not delete B's list; B may.
    const std::vector<docstore::WriteOperation> removal = {op(K::Delete, QStringLiteral("shoppingLists/n/items/1")),
        op(K::Delete, QStringLiteral("shoppingLists/n/items/2")), op(K::Delete, QStringLiteral("shoppingLists/n"))};
    // The very same batch is sent by A and then by B, so only the sender can explain the different
    // answers.
    EXPECT_EQ(errorCode(commit('A', removal)), QStringLiteral("permission-denied"));
    // The item's delete comes first in the batch and the list's last. The item still being there
    // shows that nothing is applied when a later write is refused.
    EXPECT_TRUE(stored(QStringLiteral("shoppingLists/n/items/1")).has_value());
    const auto removed = commit('B', removal);
    ASSERT_FALSE(removed.isError()) << errorCode(removed).toStdString();
    EXPECT_FALSE(stored(QStringLiteral("shoppingLists/n")).has_value());

    // A household template is any member's to delete.
    const auto template_ = commit(
        'A', {op(K::Delete, QStringLiteral("shoppingTemplates/ht/items/t")), op(K::Delete, QStringLiteral("shoppingTemplates/ht"))});
    // B made "ht", yet A's batch passes, unlike A's attempt on B's list above.
    EXPECT_FALSE(template_.isError()) << errorCode(template_).toStdString();
}

// Two members tick the same list from their own computers: each tick and
// its counter change arrive together, the increments add up, and the other
// member's listener sees the tick.
TEST_F(ShoppingRules, TwoAccountsTickOneHouseholdList)
{
    // A second item, so that each member ticks a different one and the counter has two changes to
    // add up.
    seed(QStringLiteral("shoppingLists/hl/items/j"), item());
    const auto listen
        = b->call(ops::kListen, QCborMap {{QLatin1String("listenId"), 7}, {QLatin1String("target"), pathArgs(QStringLiteral("shoppingLists/hl/items/i"))}});
    ASSERT_FALSE(listen.isError()) << errorCode(listen).toStdString();
    // Nothing has been ticked yet, so this push comes from the listening itself. Taking it off the
    // client's queue here makes the next waitChanges(7) return the one caused by the tick.
    ASSERT_TRUE(b->waitChanges(7).has_value());

    const auto byA = commit('A', tick("shoppingLists/hl/items/i", true));
    ASSERT_FALSE(byA.isError()) << errorCode(byA).toStdString();
    const auto byB = commit('B', tick("shoppingLists/hl/items/j", true));
    ASSERT_FALSE(byB.isError()) << errorCode(byB).toStdString();
    // The list was seeded with 0, and the two increments of 1 make 2; had either batch written a
    // total of its own, one tick could be lost.
    EXPECT_EQ(stored(QStringLiteral("shoppingLists/hl"))->at(QStringLiteral("tickedCount")).toInteger(), 2);

    // The push may have arrived while B waited for the answer to its own commit; the client keeps
    // such frames queued, so it is still found. B listens to "i" alone, which is the item A
    // ticked.
    const std::optional<QCborMap> seen = b->waitChanges(7);
    ASSERT_TRUE(seen.has_value());
    // CBOR keeps text as plain UTF-8 bytes, so the field name can be searched for in the encoded
    // push without taking it apart. Only the name is checked, not the value.
    EXPECT_NE(seen->toCborValue().toCbor().indexOf("ticked"), -1);

    // An outsider's tick is refused whole: neither the item nor the count moves.
    EXPECT_EQ(errorCode(commit('C', tick("shoppingLists/hl/items/i", false))), QStringLiteral("permission-denied"));
    // Had C's batch gone through, the item would be unticked and the count would have gone from 2
    // to 1.
    EXPECT_TRUE(stored(QStringLiteral("shoppingLists/hl/items/i"))->at(QStringLiteral("ticked")).toBool());
    EXPECT_EQ(stored(QStringLiteral("shoppingLists/hl"))->at(QStringLiteral("tickedCount")).toInteger(), 2);
}

namespace {

// The whole upload, as the app's storage client sends it.
wire::Response uploadPhoto(TestClient& c, const QString& path, const QByteArray& bytes)
{
    // An upload is three calls in a fixed order: begin declares path, type and size and returns an
    // uploadId, which the chunk and the finish must then quote.
    const auto begun = c.call(ops::kStorageBeginUpload,
        QCborMap {{QLatin1String("path"), path}, {QLatin1String("contentType"), QStringLiteral("image/jpeg")},
            {QLatin1String("size"), qint64(bytes.size())}});
    // The first failing step's answer is returned as it is, so a test sees the error code of a
    // refusal at whichever step it comes.
    if (begun.isError())
        return begun;
    const QString id = begun.result.toMap().value(QLatin1String("uploadId")).toString();
    // The photo is small enough for one chunk, which starts at offset 0 and holds all the bytes.
    const auto sent = c.call(ops::kStorageUploadChunk,
        QCborMap {{QLatin1String("uploadId"), id}, {QLatin1String("offset"), 0}, {QLatin1String("data"), bytes}});
    if (sent.isError())
        return sent;
    // The hash covers the whole content and is sent as base64 of the raw digest, not as hex.
    return c.call(ops::kStorageFinishUpload,
        QCborMap {{QLatin1String("uploadId"), id},
            {QLatin1String("md5Hash"), QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toBase64())}});
}

} // namespace

// An item's photo is its list's people's: any of them sees, replaces or
// removes it, whoever took it; nobody else sees it or puts one there.
TEST_F(ShoppingRules, AnItemsPhotoIsItsListsPeoplesWhoeverTookIt)
{
    // The path holds the uploader's uid, then the id of the list or template, then the file name.
    const QString byA = QStringLiteral("shoppingItems/%1/hl/i_1.jpg").arg(uidA);
    // The reads below need this photo to be there, so a failed upload ends the test.
    ASSERT_FALSE(uploadPhoto(*a, byA, "jpeg").isError());
    // Length 4 covers the whole of the "jpeg" that was uploaded.
    const auto read = [](const QString& path) {
        return QCborMap {{QLatin1String("path"), path}, {QLatin1String("offset"), 0}, {QLatin1String("length"), 4}};
    };
    const QString denied = QStringLiteral("permission-denied");
    // errorCode() gives an empty string for a response without an error, so comparing with
    // QString() means "allowed".
    EXPECT_EQ(errorCode(b->call(ops::kStorageRead, read(byA))), QString());
    EXPECT_EQ(errorCode(c->call(ops::kStorageRead, read(byA))), denied);
    EXPECT_EQ(errorCode(c->call(ops::kStorageDelete, pathArgs(byA))), denied);
    // C uploads under C's own uid, so the refusal is due to the list "hl", not to someone else's
    // folder.
    EXPECT_EQ(errorCode(uploadPhoto(*c, QStringLiteral("shoppingItems/%1/hl/i_2.jpg").arg(uidC), "jpeg")), denied);
    // Sharing a household with A does not help B here, as "pl" is A's personal list.
    EXPECT_EQ(errorCode(uploadPhoto(*b, QStringLiteral("shoppingItems/%1/pl/x_2.jpg").arg(uidB), "jpeg")), denied);
    // A template's photos follow the template's people.
    EXPECT_EQ(errorCode(uploadPhoto(*a, QStringLiteral("shoppingItems/%1/ht/t_3.jpg").arg(uidA), "jpeg")), QString());
    // B replaces A's photo: B's goes up, A's is removed.
    EXPECT_EQ(errorCode(uploadPhoto(*b, QStringLiteral("shoppingItems/%1/hl/i_4.jpg").arg(uidB), "jpeg")), QString());
    // The path carries A's uid and B may still delete it: belonging to the list's household is
    // enough.
    EXPECT_EQ(errorCode(b->call(ops::kStorageDelete, pathArgs(byA))), QString());
}

} // namespace shopping_rules_test
