/*
 * Starts a fixture server with a default AccessPolicy, signs up three accounts and puts groups, a
 * household and profiles straight into the engine, then checks what comes back through the
 * clients' calls. Two tests compare the sorted key names of a returned profile with the list
 * expected for that viewer, by get and, in the first, also by query and listen. The other two
 * start from the query: one finds a guest by address, the other sends accepted and refused shapes
 * of lookup. The fixture is built afresh for each test, so writes and listen ids do not carry
 * over.
 */
#include "tests/server/server_fixture.h"

#include "platform/profiles/profile_projection.h"

#include <QCborArray>

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace profile_rules_test {

using docstore::Array;
using docstore::Filter;
using docstore::Map;
using docstore::Op;
using docstore::QueryDefinition;
using docstore::Value;
namespace ops = wire::ops;

namespace {

// A owns the profile; B shares a group and a household with A; C shares
// nothing with A; the guest stands for someone A invited.
class ProfileRules : public ::testing::Test {
protected:
    // The sign-ups come first because they fill in the uids that the seeded documents are built
    // from: the member lists and the path of A's profile all need them. Seeding earlier would
    // write empty member ids and a path with no uid in it.
    ProfileRules()
        : f(wire::kDefaultMaxFrameBytes, {}, std::chrono::seconds(60), std::chrono::seconds(30), orvello::server::AccessPolicy())
    {
        a = f.signedUpClient(QStringLiteral("a@example.com"), &uidA);
        b = f.signedUpClient(QStringLiteral("b@example.com"), &uidB);
        c = f.signedUpClient(QStringLiteral("c@example.com"), &uidC);
        seed(QStringLiteral("groups/g"), Map {{"createdBy", Value(uidA)}, {"members", ids({uidA, uidB})}, {"admins", ids({uidA})}});
        seed(QStringLiteral("groups/other"), Map {{"createdBy", Value(uidC)}, {"members", ids({uidC})}});
        seed(QStringLiteral("households/h"), Map {{"createdBy", Value(uidA)}, {"members", ids({uidA, uidB})}});
        seed(QStringLiteral("users/") + uidA, fullProfile());
        // This guest has a phone number but no visibility map, so the guest test can show that the
        // number is left out while the invitation fields are handed over.
        seed(QStringLiteral("users/guest1"),
            Map {{"displayName", Value("Gus")}, {"email", Value("Gus@Example.com")}, {"emailNormalised", Value("gus@example.com")},
                {"isPending", Value(true)}, {"invitedToGroups", ids({QStringLiteral("g")})}, {"createdAt", stamp()},
                {"inviteSentAt", stamp()}, {"phoneNumber", Value("+44 7000 000002")}});
        // A guest in the older spelling of the keys. It has no emailNormalised, so byAddress
        // cannot find it; a query has to test email and is_pending instead.
        seed(QStringLiteral("users/guest0"),
            Map {{"full_name", Value("Old")}, {"email", Value("Old@Example.com")}, {"is_pending", Value(true)}});
    }

    static Value ids(std::initializer_list<QString> list)
    {
        Array out;
        for (const QString& id : list)
            out.push_back(Value(id));
        return Value(out);
    }

    // A fixed instant, so that the seeded documents hold the same times in every run.
    static Value stamp() { return Value(docstore::Timestamp::fromDateTime(QDateTime::fromSecsSinceEpoch(1760000000, Qt::UTC))); }

    // Everything an owner keeps in the document: shared fields, hidden ones
    // and the working data of the app's features.
    Map fullProfile() const
    {
        // The flags shown here steer the first test: birthdayDayMonth covers both birthdayDay and
        // birthdayMonth, while birthYear, homeAddress and company have no flag and stay with the
        // owner. A key added here is expected in A's own view at once, since that list is taken
        // from this map, but the other viewers' lists are written out by hand.
        return Map {{"email", Value("a@example.com")}, {"emailNormalised", Value("a@example.com")},
            {"displayName", Value("Ada")}, {"isPending", Value(false)}, {"photoUrl", Value("https://photos.example/a.jpg")},
            {"phoneNumber", Value("+44 7000 000001")}, {"homeAddress", Value(Map {{"line1", Value("1 High Street")}})},
            {"birthdayDay", Value(qint64(3))}, {"birthdayMonth", Value(qint64(4))}, {"birthYear", Value(qint64(1990))},
            {"company", Value("Acme")},
            {"visibility", Value(Map {{"phoneNumber", Value(true)}, {"photoUrl", Value(true)}, {"birthdayDayMonth", Value(true)}})},
            {"doNotContact", Value(Map {{"all", Value(false)}})}, {"profileSharing", Value("custom")},
            {"sharingExclusions", ids({QStringLiteral("someone-else")})}, {"defaultCurrency", Value("EUR")},
            {"themeMode", Value("dark")}, {"fcmToken", Value("device-token-of-a")}, {"nwAssets", Value(250000.0)},
            {"nwDebts", Value(1000.0)}, {"budgetLimits", Value(Map {{"food", Value(300.0)}})},
            {"paypalEmail", Value("ada.pays@example.com")}, {"householdId", Value("h")}, {"welcomeSeen_groups", Value(true)},
            {"consent", Value(Map {{"marketing", Value(false)}})}, {"updatedAt", stamp()}};
    }

    // Goes to the engine directly and not through a client's commit, so no account stands behind
    // the write. Seeding a path again replaces what was there; the cases that reseed A's profile
    // count on that.
    void seed(const QString& path, const Map& data)
    {
        docstore::WriteOperation w;
        w.path = path;
        w.data = data;
        f.engine->commitNow({w});
    }

    static QStringList keysOf(const Map& data)
    {
        QStringList out;
        for (const auto& [key, value] : data)
            out << key;
        // The order is by character code, so capitals come before small letters: "inviteSentAt"
        // sorts before "invitedToGroups" because 'S' is 0x53 and 'd' is 0x64. A list written by
        // hand and compared without sorted() must follow the same order.
        out.sort();
        return out;
    }

    static QStringList sorted(QStringList list)
    {
        list.sort();
        return list;
    }

    static Map docOf(const wire::Response& r)
    {
        // EXPECT and not ASSERT, because a function that returns a value cannot use the latter. An
        // error is reported with its code and the test goes on; a reply without a document then
        // gives an empty map, which fails the comparison of keys.
        EXPECT_FALSE(r.isError()) << errorCode(r).toStdString();
        const QCborValue doc = r.result.toMap().value(QLatin1String("doc"));
        return doc.isMap() ? wire::storedDocumentFromCbor(doc).data : Map {};
    }

    // The default limit of 1 fits an address that belongs to one profile. Passing std::nullopt
    // leaves the query without a limit, which the lookup test needs for one of its refusals.
    static QueryDefinition byAddress(const QString& address, std::optional<qint64> limit = 1)
    {
        QueryDefinition q;
        q.collectionPath = QStringLiteral("users");
        q.filters.push_back(Filter::field(docstore::FieldPath(QStringLiteral("emailNormalised")), Op::Equal, Value(address)));
        q.limit = limit;
        return q;
    }

    static QCborMap queryArgs(const QueryDefinition& q) { return QCborMap {{QLatin1String("query"), wire::toCbor(q)}}; }

    static std::vector<docstore::StoredDocument> docsOf(const wire::Response& r)
    {
        return wire::storedDocumentsFromCbor(r.result.toMap().value(QLatin1String("docs")));
    }

    TestClient& client(char who) { return who == 'A' ? *a : who == 'B' ? *b : *c; }

    // Members are built in the order they are declared and destroyed in reverse, so the fixture
    // has to stay above the clients: it is there before they sign up and outlives them.
    ServerFixture f;
    QString uidA, uidB, uidC;
    std::unique_ptr<TestClient> a, b, c;
};

} // namespace

// The owner reads their whole profile; everyone else gets the fields the
// owner's flags show, and of the owner's working data only what the
// viewer's own flows use: a group's member the PayPal address, a
// household's member its link and the published net-worth totals. Whether read, looked up or listened to.
TEST_F(ProfileRules, EachViewerIsHandedWhatTheOwnersChoicesShowThem)
{
    // Note what is missing although the owner's mode is "custom": sharingExclusions does not
    // appear, so a viewer can see that the sharing is custom but not who is left out.
    const QStringList shownToAll {"email", "emailNormalised", "displayName", "isPending", "photoUrl", "phoneNumber", "birthdayDay",
        "birthdayMonth", "visibility", "doNotContact", "profileSharing"};
    const struct {
        char who;
        QStringList keys;
    } cases[] = {
        {'A', keysOf(fullProfile())},
        {'B', sorted(shownToAll + QStringList {"paypalEmail", "householdId", "nwAssets", "nwDebts"})},
        {'C', sorted(shownToAll)},
    };
    const QString path = QStringLiteral("users/") + uidA;
    // Kept outside the loops so that no id is used twice: A listens with 1 and 2, B with 3 and 4,
    // C with 5 and 6. The listens are not ended in between.
    qint64 listenId = 0;
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(1, k.who));
        TestClient& who = client(k.who);
        EXPECT_EQ(keysOf(docOf(who.call(ops::kGet, pathArgs(path)))), k.keys);

        const auto found = docsOf(who.call(ops::kQuery, queryArgs(byAddress(QStringLiteral("a@example.com")))));
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(keysOf(found.front().data), k.keys);

        // A listen can name a document or a query, and both have to give the same view as the get
        // and the query above.
        for (const QCborMap& target : {pathArgs(path), queryArgs(byAddress(QStringLiteral("a@example.com")))}) {
            ++listenId;
            ASSERT_FALSE(
                who.call(ops::kListen, QCborMap {{QLatin1String("listenId"), listenId}, {QLatin1String("target"), target}}).isError());
            // Nothing is written after the listen, so the first push has to bring the document as
            // it stands, as a single upsert.
            const auto pushed = who.waitChanges(listenId);
            ASSERT_TRUE(pushed);
            const auto upserts = wire::storedDocumentsFromCbor(pushed->value(QLatin1String("upserts")));
            ASSERT_EQ(upserts.size(), 1u);
            EXPECT_EQ(keysOf(upserts.front().data), k.keys);
        }
    }
    // What is shown is the stored value, not a stand-in.
    const Map seen = docOf(c->call(ops::kGet, pathArgs(path)));
    EXPECT_EQ(seen.at(QStringLiteral("phoneNumber")).toString(), QStringLiteral("+44 7000 000001"));
    EXPECT_EQ(seen.at(QStringLiteral("profileSharing")).toString(), QStringLiteral("custom"));

    // The owner still writes what the others are not shown.
    Map changed = fullProfile();
    changed[QStringLiteral("fcmToken")] = Value("new-token");
    ASSERT_FALSE(a->call(ops::kCommit, commitArgs(QStringLiteral("own"), QCborArray {setWrite(path, changed)})).isError());
    EXPECT_EQ(docOf(a->call(ops::kGet, pathArgs(path))).at(QStringLiteral("fcmToken")).toString(), QStringLiteral("new-token"));
    // B is in both the group and the household, which makes its view the widest one after the
    // owner's, and the token is still not in it.
    EXPECT_FALSE(docOf(b->call(ops::kGet, pathArgs(path))).count(QStringLiteral("fcmToken")));
}

// Minimal sharing, and custom sharing that excludes the viewer, leave the
// name and address; a choice that cannot be read fails closed. The sharing
// mode (and the photo's flag) go with a minimal view, so that the reader's
// app, projecting it once more, keeps what it was given.
TEST_F(ProfileRules, MinimalAndExcludingSharingLeaveTheNameAndAddress)
{
    // Already in sorted order, because two of the cases use it as it is, without sorted().
    const QStringList identity {"displayName", "email", "emailNormalised", "isPending", "profileSharing"};
    // The phone flag is on as well, so where the number is missing from a view below, it is the
    // sharing mode that held it back and not the flag.
    const Value photoOn(Map {{"photoUrl", Value(true)}, {"phoneNumber", Value(true)}});
    // The rows differ in small ways. Under minimal sharing B keeps paypalEmail and householdId but
    // loses the net-worth totals. An excluded viewer does not get the photo even with its flag on,
    // while an unreadable mode or exclusion list gives the minimal view, photo included. The row
    // with unreadable exclusions sets no visibility, so the one from fullProfile() applies there.
    const struct {
        const char* name;
        Map sharing;
        char who;
        QStringList keys;
    } cases[] = {
        {"minimal with the photo", {{"profileSharing", Value("minimal")}, {"visibility", photoOn}}, 'B',
            sorted(identity + QStringList {"photoUrl", "visibility", "paypalEmail", "householdId"})},
        {"minimal", {{"profileSharing", Value("minimal")}, {"visibility", Value(Map {})}}, 'C', identity},
        {"custom excluding the viewer",
            {{"profileSharing", Value("custom")}, {"sharingExclusions", Value(Array {Value("{C}")})}, {"visibility", photoOn}}, 'C',
            identity},
        {"custom excluding someone else",
            {{"profileSharing", Value("custom")}, {"sharingExclusions", Value(Array {Value("{C}")})}, {"visibility", photoOn}}, 'B',
            sorted(QStringList {"displayName", "email", "emailNormalised", "isPending", "profileSharing", "photoUrl", "phoneNumber",
                "visibility", "doNotContact", "paypalEmail", "householdId", "nwAssets", "nwDebts"})},
        {"sharing that is not text", {{"profileSharing", Value(qint64(7))}, {"visibility", photoOn}}, 'C',
            sorted(identity + QStringList {"photoUrl", "visibility"})},
        {"exclusions that are not a list", {{"profileSharing", Value("custom")}, {"sharingExclusions", Value("{C}")}}, 'C',
            sorted(identity + QStringList {"photoUrl", "visibility"})},
    };
    const QString path = QStringLiteral("users/") + uidA;
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // Starts from the full profile for each case, so that one row's choices do not leak into
        // the next. A key the row does not name keeps its value from fullProfile().
        Map profile = fullProfile();
        for (const auto& [key, value] : k.sharing) {
            Value v = value;
            // Any array in a row becomes a list holding just C's uid, whatever the row wrote in
            // it, so a row that needs another list needs a change here. A plain "{C}" becomes the
            // bare uid and stays text, which keeps the case of exclusions that are not a list
            // malformed as intended.
            if (v.isArray())
                v = Value(Array {Value(uidC)});
            else if (v.isString() && v.toString() == u"{C}")
                v = Value(uidC);
            profile[key] = v;
        }
        seed(path, profile);
        const Map seen = docOf(client(k.who).call(ops::kGet, pathArgs(path)));
        EXPECT_EQ(keysOf(seen), k.keys);
        EXPECT_FALSE(seen.count(QStringLiteral("sharingExclusions")));
        EXPECT_FALSE(seen.count(QStringLiteral("homeAddress")));
        // The reader's app projects what it reads once more, and loses
        // nothing of it by that.
        const Map again = profiles::projectProfile(seen, k.who == 'B' ? uidB : uidC);
        // count() gives 0 or 1 here, so this checks both ways: a field that was handed over
        // survives the second projection, and one that was held back does not turn up.
        for (const char* field : {"displayName", "photoUrl", "phoneNumber"})
            EXPECT_EQ(again.count(QString::fromLatin1(field)), seen.count(QString::fromLatin1(field))) << field;
    }

    // An older document's snake-case keys are covered as the current ones.
    seed(QStringLiteral("users/") + uidA,
        Map {{"email", Value("a@example.com")}, {"full_name", Value("Ada")}, {"profile_sharing", Value("minimal")},
            {"phone_number", Value("+44 7000 000001")}, {"photo_url", Value("https://photos.example/a.jpg")},
            {"whatsapp_number", Value("+44 7000 000001")}, {"household_id", Value("elsewhere")}});
    // The mode is read from profile_sharing and handed back as profileSharing, while full_name
    // keeps its old key. The phone, WhatsApp, photo and household keys are dropped; the document
    // has no visibility map that could show the photo.
    EXPECT_EQ(keysOf(docOf(c->call(ops::kGet, pathArgs(path)))),
        (QStringList {"email", "full_name", "profileSharing"}));
}

// A guest's profile shows the invitation it stands for to whoever finds it
// (the inviter's group, the linking account), by the same rules otherwise.
TEST_F(ProfileRules, AGuestIsFoundByItsAddressWithItsInvitation)
{
    QueryDefinition guests = byAddress(QStringLiteral("gus@example.com"), 50);
    guests.filters.push_back(Filter::field(docstore::FieldPath(QStringLiteral("isPending")), Op::Equal, Value(true)));
    // C is not in the group that invited the guest, so invitedToGroups in the answer does not
    // depend on membership.
    const auto found = docsOf(c->call(ops::kQuery, queryArgs(guests)));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front().path, QStringLiteral("users/guest1"));
    EXPECT_EQ(keysOf(found.front().data),
        (QStringList {"createdAt", "displayName", "email", "emailNormalised", "inviteSentAt", "invitedToGroups", "isPending"}));
}

// Profiles are looked up only as the app looks them up: by address, or by
// the first two letters of one or more, a page of a few at a time; nothing
// that sorts or tests by what the owner keeps hidden.
TEST_F(ProfileRules, OnlyTheAppsLookUpsOfProfilesAreAnswered)
{
    const auto field = [](const char* name, Op op, Value value) {
        return Filter::field(docstore::FieldPath(QString::fromLatin1(name)), op, std::move(value));
    };
    // Asks for addresses from `from` up to, but not including, `below`. The limit is an accepted
    // one, so a refusal of such a query comes from its range, order or cursor.
    const auto prefix = [&](const QString& from, const QString& below) {
        QueryDefinition q;
        q.collectionPath = QStringLiteral("users");
        q.filters = {field("emailNormalised", Op::GreaterOrEqual, Value(from)), field("emailNormalised", Op::Less, Value(below))};
        q.limit = 20;
        return q;
    };
    const QString end(QChar(0xF8FF));
    // Has a limit of 20, like the accepted prefix query, so that it is the missing address filter
    // that gets it refused.
    QueryDefinition everyone;
    everyone.collectionPath = QStringLiteral("users");
    everyone.limit = 20;
    QueryDefinition householdInvite = byAddress(QStringLiteral("a@example.com"));
    householdInvite.filters.push_back(field("isPending", Op::Equal, Value(false)));
    QueryDefinition olderGuests;
    olderGuests.collectionPath = QStringLiteral("users");
    olderGuests.filters = {field("email", Op::Equal, Value("Old@Example.com")), field("is_pending", Op::Equal, Value(true))};
    olderGuests.limit = 50;
    // A's flags do show this number to C, as the first test checks, and the query is refused all
    // the same: what may be tested goes by the field, not by what one profile shows.
    QueryDefinition testsHidden = byAddress(QStringLiteral("a@example.com"));
    testsHidden.filters.push_back(field("phoneNumber", Op::Equal, Value("+44 7000 000001")));
    // The hidden fields sit one level down, so a check that looked at the outer filters alone
    // would miss them.
    QueryDefinition testsHiddenUnderOr = byAddress(QStringLiteral("a@example.com"));
    testsHiddenUnderOr.filters.push_back(Filter::orOf({field("fcmToken", Op::Equal, Value("x")), field("nwAssets", Op::Greater, Value(0.0))}));
    // The same range as the accepted two-letter lookup, so the added order is the one difference.
    QueryDefinition sortsByHidden = prefix(QStringLiteral("a@"), QStringLiteral("a@") + end);
    sortsByHidden.orderBy.push_back({docstore::FieldPath(QStringLiteral("nwAssets")), docstore::Direction::Descending});
    QueryDefinition pages = prefix(QStringLiteral("a@"), QStringLiteral("a@") + end);
    pages.orderBy.push_back({docstore::FieldPath(QStringLiteral("emailNormalised")), docstore::Direction::Ascending});
    pages.start = docstore::Bound {Array {Value("a@")}, false, false};

    // Several rows sit on either side of a limit. 50 at a time is answered for the older guests
    // and 51 is refused; the prefix "a" is refused and "a@" is answered; a range from "a@" to "z"
    // is refused although it starts with two characters. "{A}" stands for A's uid, which is put in
    // by the loop.
    const struct {
        const char* name;
        QueryDefinition query;
        QStringList answers; // empty: refused
    } cases[] = {
        {"every profile", everyone, {}},
        {"by address without a limit", byAddress(QStringLiteral("a@example.com"), std::nullopt), {}},
        {"by address, too many at once", byAddress(QStringLiteral("a@example.com"), 51), {}},
        {"by an empty address", byAddress(QString()), {}},
        {"by address", byAddress(QStringLiteral("a@example.com")), {"users/{A}"}},
        {"an account by address", householdInvite, {"users/{A}"}},
        {"older guests by address", olderGuests, {"users/guest0"}},
        {"by the first letter", prefix(QStringLiteral("a"), QStringLiteral("a") + end), {}},
        {"by the first two letters", prefix(QStringLiteral("a@"), QStringLiteral("a@") + end), {"users/{A}"}},
        {"a range wider than a prefix", prefix(QStringLiteral("a@"), QStringLiteral("z")), {}},
        {"testing a hidden field", testsHidden, {}},
        {"testing hidden fields under an OR", testsHiddenUnderOr, {}},
        {"sorted by a hidden field", sortsByHidden, {}},
        {"paged with a cursor", pages, {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // C asks because it shares nothing with A, so an answer depends on the shape of the query
        // and not on a group or household.
        const wire::Response r = c->call(ops::kQuery, queryArgs(k.query));
        if (k.answers.isEmpty()) {
            EXPECT_EQ(errorCode(r), QStringLiteral("permission-denied"));
            continue;
        }
        QStringList paths;
        for (const auto& d : docsOf(r))
            paths << d.path;
        QStringList expected = k.answers;
        expected.replaceInStrings(QStringLiteral("{A}"), uidA);
        EXPECT_EQ(paths, expected) << errorCode(r).toStdString();
    }
    // Neither counted nor listened to otherwise.
    EXPECT_EQ(errorCode(c->call(ops::kCount, queryArgs(everyone))), QStringLiteral("permission-denied"));
    // The query is the one refused above, so counting or listening cannot serve as a way round the
    // rule for queries. Id 1 is free, since C has not listened before in this test.
    EXPECT_EQ(errorCode(c->call(ops::kListen, QCborMap {{QLatin1String("listenId"), 1}, {QLatin1String("target"), queryArgs(everyone)}})),
        QStringLiteral("permission-denied"));
}

} // namespace profile_rules_test
