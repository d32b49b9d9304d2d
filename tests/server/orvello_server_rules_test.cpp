/*
 * Checks which accounts may read, write, list and listen to which documents on a server running an
 * AccessPolicy, by sending client calls and comparing the answers. The fixture signs up three
 * accounts and then puts documents straight into the engine, so the starting state is not held to
 * the rules under test. gtest builds a new fixture for each test, so tests share no documents,
 * while within a test a write that goes through is seen by the steps after it. A refusal must
 * carry the code permission-denied, and several checks then read the engine directly to see that
 * nothing was stored.
 */
#include "tests/server/server_fixture.h"

#include "platform/docstore/field_value.h"

#include <QCborArray>

#include <gtest/gtest.h>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace orvello_server_rules_test {

using docstore::Array;
using docstore::FieldValue;
using docstore::Map;
using docstore::Value;
namespace ops = wire::ops;

namespace {

// Three accounts on a server with the app's rules: A administers a group that
// B is a member of; C is in no group with them.
class ServerRules : public ::testing::Test {
protected:
    // The policy is the fifth constructor argument, so the four before it have to be spelled out
    // to reach it.
    ServerRules()
        : f(wire::kDefaultMaxFrameBytes, {}, std::chrono::seconds(60), std::chrono::seconds(30), orvello::server::AccessPolicy())
    {
        // Signing up fills in the uids, and the paths and member lists seeded below are built from
        // them, so the three accounts have to come first.
        a = f.signedUpClient(QStringLiteral("a@example.com"), &uidA);
        b = f.signedUpClient(QStringLiteral("b@example.com"), &uidB);
        c = f.signedUpClient(QStringLiteral("c@example.com"), &uidC);
        const auto ids = [](std::initializer_list<QString> list) {
            Array out;
            for (const QString& id : list)
                out.push_back(Value(id));
            return Value(out);
        };
        // The normalised address is the one C looks up in the table, so that refused look-up is
        // for a document that does match.
        seed(QStringLiteral("users/") + uidA, Map {{"displayName", Value("A")}, {"emailNormalised", Value("a@example.com")}});
        seed(QStringLiteral("users/") + uidB, Map {{"displayName", Value("B")}});
        seed(QStringLiteral("users/") + uidC, Map {{"displayName", Value("C")}});
        // A is both creator and sole administrator and B a plain member, which lets the table tell
        // member rights from administrator rights. Only A has a place in sortOrders at first; B's
        // is added by a case in the table.
        seed(QStringLiteral("groups/g"), Map {{"name", Value("Flat")}, {"createdBy", Value(uidA)}, {"members", ids({uidA, uidB})},
                                             {"admins", ids({uidA})}, {"sortOrders", Value(Map {{uidA, Value(qint64(0))}})}});
        // The list has no members of its own and A created it, so B can reach it only through the
        // linked group g.
        seed(QStringLiteral("todoLists/t1"), Map {{"createdBy", Value(uidA)}, {"linkedGroupId", Value("g")}});
        // A task names no owner or group, so access to it has to be worked out from the list above
        // it.
        seed(QStringLiteral("todoLists/t1/tasks/k"), Map {{"status", Value("open")}});
        // The counterpart to t1: C's own list with no linked group, which A must not reach.
        seed(QStringLiteral("ideaLists/i1"), Map {{"createdBy", Value(uidC)}, {"members", ids({uidC})}});
        seed(QStringLiteral("groups/g/expenses/e1"),
            Map {{"title", Value("Dinner")}, {"paidBy", Value(uidA)}, {"receiptStoragePath", Value("receipts/g/e1/receipt")}});
        seed(QStringLiteral("groups/g/expenses/e1/splits/s1"), Map {{"userId", Value(uidB)}, {"shareAmount", Value(12.5)}});
        seed(QStringLiteral("groups/g/payments/p1"), Map {{"fromUserId", Value(uidB)}, {"toUserId", Value(uidA)}, {"amount", Value(12.5)}});
        seed(QStringLiteral("groups/g/activity/x1"), Map {{"actorId", Value(uidA)}, {"type", Value("expenseAdded")}});
        // The contact lies under B but stands for A. That gives A a narrow right to it: the table
        // lets A read it and set contactStatus, but not touch notes or delete it.
        seed(QStringLiteral("users/") + uidB + QStringLiteral("/contacts/k1"), Map {{"linkedUid", Value(uidA)}, {"notes", Value("B's own")}});
        // The request is stored under A, who receives it, while requesterId names B, who sent it.
        // Those are the two ends that may read it; C is neither.
        seed(QStringLiteral("users/") + uidA + QStringLiteral("/contactRequests/r1"),
            Map {{"requesterId", Value(uidB)}, {"status", Value("pending")}});
        seed(QStringLiteral("users/") + uidA + QStringLiteral("/notifications/n1"), Map {{"senderUid", Value(uidB)}, {"title", Value("Hi")}});
        seed(QStringLiteral("users/") + uidA + QStringLiteral("/productGroups/p"), Map {{"name", Value("Dairy")}});
        // A group with C alone in it. The split below it names A as userId although A is no
        // member, so a search for A's splits matches documents in two groups and shows whether the
        // answer is cut down to the caller's groups.
        seed(QStringLiteral("groups/other"), Map {{"createdBy", Value(uidC)}, {"members", ids({uidC})}});
        seed(QStringLiteral("groups/other/expenses/e/splits/s"), Map {{"userId", Value(uidA)}, {"shareAmount", Value(1.0)}});
        seed(QStringLiteral("households/h"), Map {{"createdBy", Value(uidA)}, {"members", ids({uidA})}});
        // Put there through the engine because the table expects a client's write of a bare
        // recipient like this one to be refused. It gives the read, update and delete cases a
        // document that does exist.
        seed(QStringLiteral("mail/m1"), Map {{"to", Value("someone@example.com")}});
        seed(QStringLiteral("admins/") + uidA, Map {{"note", Value("operator")}});
    }

    // Writes past the rules by committing to the engine instead of calling through a client. The
    // operation keeps its default kind, which here creates documents that did not exist before.
    void seed(const QString& path, const Map& data)
    {
        docstore::WriteOperation w;
        w.path = path;
        w.data = data;
        f.engine->commitNow({w});
    }

    // Any letter other than A or B gives C's client, so a mistyped letter in a case would run as C
    // without complaint.
    TestClient& client(char who) { return who == 'A' ? *a : who == 'B' ? *b : *c; }

    // "{A}", "{B}" and "{C}" become the accounts' uids.
    QString expand(QString text) const
    {
        // The text is taken by value, so replacing in place leaves the caller's string alone. Only
        // paths need this: they are literals in the table, while the data beside them is built
        // after sign-up and uses the uids directly.
        return text.replace(QLatin1String("{A}"), uidA).replace(QLatin1String("{B}"), uidB).replace(QLatin1String("{C}"), uidC);
    }

    // Sends one operation as a commit of its own, so each case is judged alone. The counter gives
    // every write made here a new commit id, c1, c2 and so on, whichever account sends it. A
    // delete leaves the data empty.
    wire::Response write(char who, docstore::WriteOperation::Kind kind, const QString& path, const Map& data = {})
    {
        docstore::WriteOperation w;
        w.kind = kind;
        w.path = path;
        w.data = data;
        return client(who).call(ops::kCommit, commitArgs(QStringLiteral("c%1").arg(++commits), QCborArray {wire::toCbor(w)}));
    }

    // The same map serves as the arguments of a query or a count and as the target of a listener.
    static QCborMap queryArgs(const docstore::QueryDefinition& q) { return QCborMap {{QLatin1String("query"), wire::toCbor(q)}}; }

    // Sorted, so that a comparison does not hang on the order of the answer. Comparing the whole
    // list also catches a document too many, not just one that is absent.
    static QStringList paths(const wire::Response& r)
    {
        QStringList out;
        for (const auto& d : wire::storedDocumentsFromCbor(r.result.toMap().value(QLatin1String("docs"))))
            out << d.path;
        out.sort();
        return out;
    }

    // Declared before the clients, and so destroyed after them: members go in reverse order, and
    // the clients should be gone before the server they are connected to.
    ServerFixture f;
    QString uidA, uidB, uidC;
    std::unique_ptr<TestClient> a, b, c;
    int commits = 0;
};

// The numeric value appears in the failure trace, counted from Get as 0 to Delete as 4. A trace of
// "C 4 users/{A}" is therefore C's attempt to delete A's profile.
enum class Do { Get, List, Create, Update, Delete };

struct Case {
    // A, B or C, turned into a connection by client().
    char who;
    Do what;
    const char* path; // a document, or for List a collection ("**/id": a collection group)
    Map data; // written; for List the equality filters (an array value: array-contains)
    // False asks for permission-denied exactly; a call that fails for another reason fails the
    // case too.
    bool allowed;
};

} // namespace

// Runs the table from top to bottom against one server, so a case may rest on an earlier one: A
// can be refused a change of r2's requesterId only after C has created r2, and the split B adds
// under e2 is what the search after the loop finds. Moving, adding or removing an allowed write
// can change the result of cases further down.
TEST_F(ServerRules, EachCollectionAllowsItsOwnersMembersAndSendersAndRefusesEveryoneElse)
{
    using K = docstore::WriteOperation::Kind;
    // The isPending mark is what sets a guest apart: C may create users/guest1 with it, while
    // users/fake, which has a name but no such mark, is refused.
    const Map pendingGuest {{"displayName", Value("Guest")}, {"isPending", Value(true)}};
    // In order: the allowed writes change what later cases see.
    const std::vector<Case> cases = {
        // Profiles are the directory; each account writes its own, and guests.
        {'C', Do::Get, "users/{A}", {}, true},
        // Profiles are looked up as the app does, a page at a time
        // (profile_rules_test.cpp has the look-ups that are answered).
        {'C', Do::List, "users", {{"emailNormalised", Value("a@example.com")}}, false},
        {'C', Do::List, "users", {}, false},
        {'A', Do::Update, "users/{A}", {{"displayName", Value("Ann")}}, true},
        {'C', Do::Update, "users/{A}", {{"displayName", Value("Mallory")}}, false},
        // An invitation from a group both are in marks when it was sent, and nothing else.
        {'B', Do::Update, "users/{A}", {{"inviteSentAt", Value(docstore::Timestamp::fromDateTime(QDateTime::currentDateTimeUtc()))}}, true},
        {'C', Do::Update, "users/{A}", {{"inviteSentAt", Value(docstore::Timestamp::fromDateTime(QDateTime::currentDateTimeUtc()))}}, false},
        {'B', Do::Update, "users/{A}",
            {{"inviteSentAt", Value(docstore::Timestamp::fromDateTime(QDateTime::currentDateTimeUtc()))}, {"displayName", Value("B was here")}},
            false},
        {'C', Do::Delete, "users/{A}", {}, false},
        {'C', Do::Create, "users/guest1", pendingGuest, true},
        // A guest's address is its maker's to write, not any account's.
        {'B', Do::Update, "users/guest1", {{"email", Value("b@example.com")}}, false},
        {'C', Do::Update, "users/guest1", {{"email", Value("guest@example.com")}}, true},
        {'C', Do::Create, "users/fake", {{"displayName", Value("Not a guest")}}, false},
        // What a user keeps is theirs.
        {'C', Do::Get, "users/{A}/productGroups/p", {}, false},
        {'C', Do::List, "users/{A}/productGroups", {}, false},
        {'C', Do::Create, "users/{A}/productGroups/q", {{"name", Value("Bakery")}}, false},
        {'A', Do::Create, "users/{A}/productGroups/q", {{"name", Value("Bakery")}}, true},
        // Requests: sent in one's own name, read by their two ends.
        {'B', Do::Get, "users/{A}/contactRequests/r1", {}, true},
        {'C', Do::Get, "users/{A}/contactRequests/r1", {}, false},
        {'C', Do::List, "users/{A}/contactRequests", {}, false},
        {'B', Do::List, "users/{A}/contactRequests", {{"requesterId", Value(uidB)}}, true},
        {'C', Do::List, "users/{A}/contactRequests", {{"requesterId", Value(uidB)}}, false},
        {'A', Do::List, "users/{A}/contactRequests", {}, true},
        {'C', Do::Create, "users/{A}/contactRequests/r2", {{"requesterId", Value(uidB)}, {"status", Value("pending")}}, false},
        {'C', Do::Create, "users/{A}/relationshipRequests/r3", {{"requesterId", Value(uidB)}, {"status", Value("pending")}}, false},
        {'C', Do::Create, "users/{A}/contactRequests/r2", {{"requesterId", Value(uidC)}, {"status", Value("pending")}}, true},
        {'C', Do::Update, "users/{A}/contactRequests/r1", {{"status", Value("accepted")}}, false},
        {'A', Do::Update, "users/{A}/contactRequests/r1", {{"status", Value("accepted")}}, true},
        {'A', Do::Update, "users/{A}/contactRequests/r2", {{"requesterId", Value(uidB)}}, false},
        // Notifications: left in another's inbox in one's own name.
        {'A', Do::Get, "users/{A}/notifications/n1", {}, true},
        {'B', Do::Get, "users/{A}/notifications/n1", {}, false},
        {'C', Do::Create, "users/{A}/notifications/n2", {{"senderUid", Value(uidB)}}, false},
        {'C', Do::Create, "users/{A}/notifications/n2", {{"senderUid", Value(uidC)}}, true},
        {'C', Do::Update, "users/{A}/notifications/n2", {{"isRead", Value(true)}}, false},
        // A contact is its owner's; the person it stands for answers through it.
        {'A', Do::Get, "users/{B}/contacts/k1", {}, true},
        {'C', Do::Get, "users/{B}/contacts/k1", {}, false},
        {'A', Do::List, "users/{B}/contacts", {}, false},
        {'A', Do::Update, "users/{B}/contacts/k1", {{"contactStatus", Value("accepted")}}, true},
        {'A', Do::Update, "users/{B}/contacts/k1", {{"notes", Value("A's words")}}, false},
        {'A', Do::Delete, "users/{B}/contacts/k1", {}, false},
        {'A', Do::List, "**/contacts", {{"linkedUid", Value(uidA)}}, true},
        {'A', Do::List, "**/contacts", {{"linkedUid", Value(uidC)}}, false},
        // The group: its members read it and change what members may;
        // settings and administrators are its administrators'.
        {'B', Do::Get, "groups/g", {}, true},
        {'C', Do::Get, "groups/g", {}, false},
        {'C', Do::List, "groups", {}, false},
        {'B', Do::List, "groups", {{"members", Value(Array {Value(uidB)})}}, true},
        {'C', Do::List, "groups", {{"members", Value(Array {Value(uidC)})}}, true},
        {'C', Do::List, "groups", {{"name", Value("Flat")}}, false},
        {'B', Do::Update, "groups/g", {{"sortOrder", Value(qint64(3))}}, true},
        {'B', Do::Update, "groups/g", {{"name", Value("Renamed")}}, false},
        {'B', Do::Update, "groups/g", {{"admins", Value(Array {Value(uidA), Value(uidB)})}}, false},
        {'B', Do::Update, "groups/g", {{"deleted", Value(true)}}, false},
        {'B', Do::Delete, "groups/g", {}, false},
        {'A', Do::Update, "groups/g", {{"name", Value("Renamed")}}, true},
        {'C', Do::Update, "groups/g", {{"members", FieldValue::arrayUnion({Value(uidC)})}}, false},
        {'C', Do::Create, "groups/g2", {{"createdBy", Value(uidA)}, {"members", Value(Array {Value(uidA)})}}, false},
        {'C', Do::Create, "groups/g3",
            {{"createdBy", Value(uidC)}, {"members", Value(Array {Value(uidC), Value(uidA)})}}, false},
        {'C', Do::Create, "groups/g4",
            {{"createdBy", Value(uidC)}, {"members", Value(Array {Value(uidC)})}, {"admins", Value(Array {Value(uidC)})}}, true},
        // Each member moves only their own place in the group list.
        {'B', Do::Update, "groups/g", {{QStringLiteral("sortOrders.") + uidB, Value(qint64(1))}}, true},
        {'B', Do::Update, "groups/g", {{QStringLiteral("sortOrders.") + uidA, Value(qint64(5))}}, false},
        {'A', Do::Update, "groups/g", {{"sortOrders", Value(Map {{uidA, Value(qint64(2))}})}}, false},
        // Lists: their creator's and members', and those of a linked group.
        {'B', Do::Get, "todoLists/t1", {}, true},
        {'C', Do::Get, "todoLists/t1", {}, false},
        {'B', Do::List, "todoLists", {{"linkedGroupId", Value("g")}}, true},
        {'C', Do::List, "todoLists", {{"linkedGroupId", Value("g")}}, false},
        {'C', Do::List, "todoLists", {}, false},
        {'A', Do::List, "todoLists", {{"createdBy", Value(uidA)}}, true},
        {'B', Do::List, "todoLists/t1/tasks", {}, true},
        {'C', Do::List, "todoLists/t1/tasks", {}, false},
        {'B', Do::Create, "todoLists/t2", {{"createdBy", Value(uidA)}}, false},
        {'B', Do::Create, "todoLists/t2", {{"createdBy", Value(uidB)}}, true},
        {'C', Do::List, "ideaLists", {{"members", Value(Array {Value(uidC)})}}, true},
        {'A', Do::Get, "ideaLists/i1", {}, false},
        {'A', Do::Update, "ideaLists/i1", {{"name", Value("Taken")}}, false},
        // The ledger: read and written by the group's members alone.
        {'B', Do::Get, "groups/g/expenses/e1", {}, true},
        {'C', Do::Get, "groups/g/expenses/e1", {}, false},
        {'C', Do::List, "groups/g/expenses", {}, false},
        {'C', Do::List, "groups/g/expenses", {{"receiptStoragePath", Value("receipts/g/e1/receipt")}}, false},
        {'C', Do::Get, "groups/g/expenses/e1/splits/s1", {}, false},
        {'C', Do::List, "groups/g/expenses/e1/splits", {}, false},
        {'B', Do::List, "groups/g/expenses/e1/splits", {}, true},
        {'C', Do::Create, "groups/g/expenses/e2", {{"title", Value("Fake")}, {"paidBy", Value(uidC)}}, false},
        {'B', Do::Create, "groups/g/expenses/e2", {{"title", Value("Taxi")}, {"paidBy", Value(uidA)}}, true},
        {'B', Do::Create, "groups/g/expenses/e2/splits/s1", {{"userId", Value(uidA)}, {"shareAmount", Value(4.0)}}, true},
        {'C', Do::Delete, "groups/g/expenses/e2", {}, false},
        {'B', Do::Get, "groups/g/payments/p1", {}, true},
        {'C', Do::Get, "groups/g/payments/p1", {}, false},
        {'C', Do::Update, "groups/g/payments/p1", {{"amount", Value(1000.0)}}, false},
        {'A', Do::Update, "groups/g/payments/p1", {{"amount", Value(12.0)}}, true},
        {'C', Do::List, "**/splits", {}, false},
        // The activity log: added to in one's own name, never changed.
        {'B', Do::List, "groups/g/activity", {}, true},
        {'C', Do::List, "groups/g/activity", {}, false},
        {'B', Do::Create, "groups/g/activity/x2", {{"actorId", Value(uidA)}}, false},
        {'B', Do::Create, "groups/g/activity/x2", {{"actorId", Value(uidB)}}, true},
        {'A', Do::Update, "groups/g/activity/x1", {{"description", Value("rewritten")}}, false},
        {'A', Do::Delete, "groups/g/activity/x1", {}, false},
        // Households: their members'.
        {'A', Do::Get, "households/h", {}, true},
        {'C', Do::Get, "households/h", {}, false},
        {'C', Do::Update, "households/h", {{"members", FieldValue::arrayUnion({Value(uidC)})}}, false},
        {'C', Do::List, "households", {}, false},
        // Mail is sent, never read back, by anyone; only the app's own
        // messages are (orvello_server_mail_rules_test.cpp), never a bare
        // recipient.
        {'A', Do::Create, "mail/m2", {{"to", Value("b@example.com")}}, false},
        {'A', Do::Get, "mail/m1", {}, false},
        {'A', Do::Get, "mail/m2", {}, false},
        {'A', Do::List, "mail", {}, false},
        {'A', Do::Update, "mail/m1", {{"to", Value("me@example.com")}}, false},
        {'A', Do::Delete, "mail/m1", {}, false},
        // The administrator marker: only its account reads it, and nobody
        // makes or unmakes an administrator from the app.
        {'A', Do::Get, "admins/{A}", {}, true},
        {'C', Do::Get, "admins/{A}", {}, false},
        {'A', Do::List, "admins", {}, false},
        {'C', Do::Create, "admins/{C}", {{"note", Value("self-made")}}, false},
        {'A', Do::Update, "admins/{A}", {{"note", Value("changed")}}, false},
        {'A', Do::Delete, "admins/{A}", {}, false},
        // Shared reference data, and what no row names.
        {'C', Do::Create, "exchangeRates/2026-01-02",
            {{"rates", Value(Map {{"EUR", Value(1.1)}})}, {"noData", Value(false)}, {"fetchedAt", FieldValue::serverTimestamp()},
                {"expiresAt", Value(docstore::Timestamp::fromDateTime(QDateTime::currentDateTimeUtc().addDays(30)))}},
            true},
        {'A', Do::Delete, "exchangeRates/2026-01-02", {}, false},
        {'A', Do::Update, "systemProductGroups/dairy", {{"name", Value("Mine")}}, false},
        {'A', Do::Create, "things/t1", {{"x", Value(1.0)}}, false},
        {'A', Do::Get, "_server/commits/x/y", {}, false},
    };
    // The checks in the loop are EXPECTs, so one failure does not stop the rest. Since later cases
    // build on earlier writes, the first failure reported is the one to look at.
    for (const Case& k : cases) {
        const QString path = expand(QString::fromUtf8(k.path));
        // All cases fail at the same two checks below, so the trace is what names the case. It
        // shows the path as written in the table, with {A} rather than a uid.
        SCOPED_TRACE(std::string(1, k.who) + " " + std::to_string(int(k.what)) + " " + k.path);
        const Map& data = k.data;
        wire::Response r;
        switch (k.what) {
        case Do::Get:
            r = client(k.who).call(ops::kGet, pathArgs(path));
            break;
        case Do::List: {
            docstore::QueryDefinition q;
            if (path.startsWith(QLatin1String("**/")))
                q.collectionGroup = path.mid(3);
            else
                q.collectionPath = path;
            // Each entry becomes one filter. {"members", [uidB]} turns into "members contains
            // uidB", while {"createdBy", uidA} stays an equality. Only the first element of an
            // array is used, so a List case must give an array of exactly one element; an empty
            // one has no front to take.
            for (const auto& [field, value] : data) {
                const bool contains = value.isArray();
                q.filters.push_back(docstore::Filter::field(docstore::FieldPath(field),
                    contains ? docstore::Op::ArrayContains : docstore::Op::Equal, contains ? value.toArray().front() : value));
            }
            r = client(k.who).call(ops::kQuery, queryArgs(q));
            break;
        }
        // Sent as a Set. What makes it a creation is that the path holds no document yet when the
        // case runs, so a new Create case needs a path that is neither seeded nor written by an
        // earlier allowed case.
        case Do::Create:
            r = write(k.who, K::Set, path, data);
            break;
        // A key may be a dotted path into a map. B may set "sortOrders." followed by B's uid, but
        // not the same with A's. A is refused the whole sortOrders map, administrator or not: by
        // then it holds places for A and B, and the new map {A: 2} would leave B's out.
        case Do::Update:
            r = write(k.who, K::Update, path, data);
            break;
        case Do::Delete:
            r = write(k.who, K::Delete, path);
            break;
        }
        // The refusal is the same whether or not the document exists: mail/m2 was never stored,
        // and reading it must still answer permission-denied rather than that nothing is there.
        if (k.allowed)
            EXPECT_FALSE(r.isError()) << errorCode(r).toStdString() << " " << (r.error ? r.error->message.toStdString() : "");
        else
            EXPECT_EQ(errorCode(r), QStringLiteral("permission-denied"));
    }
    // Splits looked for across groups answer only those of the caller's groups.
    docstore::QueryDefinition splitsOfA;
    splitsOfA.collectionGroup = QStringLiteral("splits");
    splitsOfA.filters.push_back(docstore::Filter::field(docstore::FieldPath(QStringLiteral("userId")), docstore::Op::Equal, Value(uidA)));
    EXPECT_EQ(paths(b->call(ops::kQuery, queryArgs(splitsOfA))), QStringList {QStringLiteral("groups/g/expenses/e2/splits/s1")});
    EXPECT_EQ(paths(c->call(ops::kQuery, queryArgs(splitsOfA))), QStringList {QStringLiteral("groups/other/expenses/e/splits/s")});
    // Counting is cut down in the same way. A count over everything that matches would give 2 and
    // tell B of a split in a group B is not in.
    EXPECT_EQ(b->call(ops::kCount, queryArgs(splitsOfA)).result.toMap().value(QLatin1String("count")).toInteger(), 1);

    // What was refused left nothing behind.
    EXPECT_FALSE(f.engine->getDocumentNow(QStringLiteral("users/fake")));
    // C tried to create this group with A already among its members.
    EXPECT_FALSE(f.engine->getDocumentNow(QStringLiteral("groups/g3")));
    EXPECT_FALSE(f.engine->getDocumentNow(QStringLiteral("admins/") + uidC));
    EXPECT_EQ(f.engine->getDocumentNow(QStringLiteral("groups/g/expenses/e1"))->data.at(QStringLiteral("title")).toString(),
        QStringLiteral("Dinner"));
    // A's own change to "Ann" came first. C's "Mallory" and B's "B was here" were refused after
    // it, the latter although it also carried an inviteSentAt that B may write alone.
    EXPECT_EQ(f.engine->getDocumentNow(QStringLiteral("users/") + uidA)->data.at(QStringLiteral("displayName")).toString(),
        QStringLiteral("Ann"));
}

TEST_F(ServerRules, ABatchWithOneRefusedWriteIsRefusedWholeAndATransactionCannotTestWhatItCannotRead)
{
    // A write C is entitled to make, placed first in the batch: if writes were checked and applied
    // one at a time, this one would already be stored when the second was refused.
    docstore::WriteOperation own;
    own.path = QStringLiteral("users/") + uidC + QStringLiteral("/productGroups/mine");
    own.data = Map {{"name", Value("Mine")}};
    // C writes to A's inbox but names B as the sender, which is refused.
    docstore::WriteOperation spoof;
    spoof.path = QStringLiteral("users/") + uidA + QStringLiteral("/notifications/fake");
    spoof.data = Map {{"senderUid", Value(uidB)}, {"title", Value("From B, honestly")}};
    const auto r = c->call(ops::kCommit, commitArgs(QStringLiteral("batch"), QCborArray {wire::toCbor(own), wire::toCbor(spoof)}));
    EXPECT_EQ(errorCode(r), QStringLiteral("permission-denied"));
    EXPECT_FALSE(f.engine->getDocumentNow(own.path));
    EXPECT_FALSE(f.engine->getDocumentNow(spoof.path));

    // Taken from the engine, so it is the version e1 really has. The transaction's condition
    // therefore holds, and the refusal cannot be put down to a stale version.
    const qint64 version = f.engine->getDocumentNow(QStringLiteral("groups/g/expenses/e1"))->version;
    // The write itself is C's to make; what is refused is naming e1 as read. If it were let
    // through, success or conflict would tell C whether e1 is still at a given version, though C
    // may not read it.
    EXPECT_EQ(errorCode(c->call(ops::kCommit, commitArgs(QStringLiteral("tx"), QCborArray {wire::toCbor(own)},
                  QCborArray {wire::toCbor(docstore::ReadVersion {QStringLiteral("groups/g/expenses/e1"), version})}))),
        QStringLiteral("permission-denied"));
    EXPECT_FALSE(f.engine->getDocumentNow(own.path));
    // The same transaction by a member goes through.
    EXPECT_FALSE(b->call(ops::kCommit, commitArgs(QStringLiteral("tx"),
                                           QCborArray {setWrite(QStringLiteral("groups/g/expenses/e3"), Map {{"title", Value("Bus")}})},
                                           QCborArray {wire::toCbor(docstore::ReadVersion {QStringLiteral("groups/g/expenses/e1"), version})}))
                     .isError());
}

TEST_F(ServerRules, ListenersAreRefusedOutsideTheGroupAndGoQuietWhenTheMemberLeaves)
{
    // The caller picks the listen id and later waits for changes by it. The target is either a
    // query or a single document's path, and both forms are tried.
    const auto listen = [](TestClient& who, qint64 id, const QCborMap& target) {
        return who.call(ops::kListen, QCborMap {{QLatin1String("listenId"), id}, {QLatin1String("target"), target}});
    };
    docstore::QueryDefinition expenses;
    expenses.collectionPath = QStringLiteral("groups/g/expenses");
    const QCborMap query = queryArgs(expenses);
    EXPECT_EQ(errorCode(listen(*c, 1, query)), QStringLiteral("permission-denied"));
    EXPECT_EQ(errorCode(listen(*c, 2, pathArgs(QStringLiteral("groups/g/expenses/e1")))), QStringLiteral("permission-denied"));

    ASSERT_FALSE(listen(*b, 3, query).isError());
    ASSERT_FALSE(listen(*b, 4, pathArgs(QStringLiteral("groups/g/expenses/e1"))).isError());
    // Counts the documents a push shows as current, with -1 when no push arrived. That keeps an
    // emptied view, 0, apart from silence.
    const auto current = [](const std::optional<QCborMap>& push) {
        return push ? push->value(QLatin1String("current")).toArray().size() : -1;
    };
    // The seeded e1 is the only expense in g, so both listeners start with one document. Waiting
    // for this first state before B is removed makes the 0 further down a real change.
    EXPECT_EQ(current(b->waitChanges(3)), 1);
    EXPECT_EQ(current(b->waitChanges(4)), 1);

    // A, the administrator, takes B out; B's listeners show nothing more.
    docstore::WriteOperation leave;
    // Written by A because changing who is in the group is tried here as an administrator's act; C
    // adding itself is refused in the table.
    leave.kind = docstore::WriteOperation::Kind::Update;
    leave.path = QStringLiteral("groups/g");
    leave.data = Map {{"members", FieldValue::arrayRemove({Value(uidB)})}};
    ASSERT_FALSE(a->call(ops::kCommit, commitArgs(QStringLiteral("leave"), QCborArray {wire::toCbor(leave)})).isError());
    // Written once B is out: a query listener still following the group would now show e1 and e9.
    ASSERT_FALSE(a->call(ops::kCommit, commitArgs(QStringLiteral("more"),
                                           QCborArray {setWrite(QStringLiteral("groups/g/expenses/e9"), Map {{"title", Value("After B left")}})}))
                     .isError());
    // B is sent an emptied view, so e1, which B had been shown before, is withdrawn as well.
    EXPECT_EQ(current(b->waitChanges(3)), 0);
    EXPECT_EQ(errorCode(b->call(ops::kGet, pathArgs(QStringLiteral("groups/g/expenses/e9")))), QStringLiteral("permission-denied"));
}

// Merging a guest into a member: the administrator finds the guest's groups
// (only those it reads are answered), rewrites them, relinks the contacts
// that stand for the guest and removes the guest's profile.
TEST_F(ServerRules, AnAdministratorMergesAGuestThroughWhatTheRulesLetItFind)
{
    const auto ids = [](std::initializer_list<QString> list) {
        Array out;
        for (const QString& id : list)
            out.push_back(Value(id));
        return Value(out);
    };
    // The guest's profile names g as the group it was invited to, and says nothing of the hidden
    // group below.
    seed(QStringLiteral("users/guest"),
        Map {{"displayName", Value("Guest")}, {"isPending", Value(true)}, {"invitedToGroups", ids({QStringLiteral("g")})}});
    // Seeds g again to put the guest among its members; the fixture's version has only A and B,
    // and the search below would not find it.
    seed(QStringLiteral("groups/g"), Map {{"createdBy", Value(uidA)}, {"members", ids({uidA, uidB, QStringLiteral("guest")})},
                                         {"admins", ids({uidA})}});
    // The guest is in this group too but A is not, so it matches A's search and has to be left out
    // of the answer.
    seed(QStringLiteral("groups/hidden"), Map {{"createdBy", Value(uidC)}, {"members", ids({uidC, QStringLiteral("guest")})}});
    const QString contact = QStringLiteral("users/") + uidC + QStringLiteral("/contacts/k");
    seed(contact, Map {{"linkedUid", Value("guest")}, {"displayName", Value("My guest")}});

    docstore::QueryDefinition guestsGroups;
    guestsGroups.collectionPath = QStringLiteral("groups");
    guestsGroups.filters.push_back(
        docstore::Filter::field(docstore::FieldPath(QStringLiteral("members")), docstore::Op::ArrayContains, Value("guest")));
    // A searches by the guest's id, not its own, and gets an answer holding g alone rather than a
    // refusal. This has to come before the removal, after which g no longer matches.
    EXPECT_EQ(paths(a->call(ops::kQuery, queryArgs(guestsGroups))), QStringList {QStringLiteral("groups/g")});

    using K = docstore::WriteOperation::Kind;
    EXPECT_FALSE(write('A', K::Update, QStringLiteral("groups/g"), Map {{"members", FieldValue::arrayRemove({Value("guest")})}}).isError());

    // Reaches contacts under every user, C's included. In the table A is refused the same look-up
    // for C, who has an account; for the pending guest it is answered.
    docstore::QueryDefinition linked;
    linked.collectionGroup = QStringLiteral("contacts");
    linked.filters.push_back(docstore::Filter::field(docstore::FieldPath(QStringLiteral("linkedUid")), docstore::Op::Equal, Value("guest")));
    EXPECT_EQ(paths(a->call(ops::kQuery, queryArgs(linked))), QStringList {contact});
    // Allowed while the contact still stands for the guest. This write moves it to B, and that
    // ends A's right to change it, as the next step shows.
    EXPECT_FALSE(write('A', K::Update, contact, Map {{"linkedUid", Value(uidB)}}).isError());
    // Relinked, the contact is its owner's again.
    EXPECT_EQ(errorCode(write('A', K::Update, contact, Map {{"linkedUid", Value(uidA)}})), QStringLiteral("permission-denied"));
    // The profile goes last, once the group and the contact no longer refer to the guest.
    EXPECT_FALSE(write('A', K::Delete, QStringLiteral("users/guest")).isError());
    EXPECT_FALSE(f.engine->getDocumentNow(QStringLiteral("users/guest")));
}

} // namespace orvello_server_rules_test
