/*
 * Starts a server for each test, stores one group with a private and an ordinary expense directly
 * in its engine, then asks for those documents as five different people. Reads go through the
 * client calls for get, query, count, listen and storage, so what is checked is what arrives at a
 * client. Each document that arrives is compared with the engine's current copy, which tells a
 * whole one from one with fields taken away. The first three tests only read the seeded data; the
 * listener test commits a new share, and the receipt test uploads files. Sign-up has to come
 * before seeding, because the seeded documents hold the user ids it yields.
 */
#include "tests/server/server_fixture.h"

#include "platform/docstore/document_ops.h"

#include <QCborArray>
#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <map>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace private_expense_rules_test {

using docstore::Array;
using docstore::Map;
using docstore::StoredDocument;
using docstore::Value;
namespace ops = wire::ops;

namespace {

// How much of a stored document a reader got.
enum class Got { Whole, Reduced, Nothing, Refused };

// Used so that failures print a word instead of a bare enum value. The switch has no default,
// which lets a compiler warn when an enumerator is added without a name here.
const char* nameOf(Got g)
{
    switch (g) {
    case Got::Whole:
        return "whole";
    case Got::Reduced:
        return "reduced";
    case Got::Nothing:
        return "nothing";
    case Got::Refused:
        return "refused";
    }
    // Reached only by a value outside the enumerators; without it such a value would run off the
    // end of a function that must return something.
    return "";
}

// Flat 4B on a server with the app's rules. Ana administers it; Pat, Sue and
// Xav are members; Oli is in no group with them. Pat paid a private gift of
// 90 shared by Pat (30) and Sue (60): Xav neither paid nor shares in it. The
// groceries (30, paid by Ana, 10 hers and 20 Xav's) are not private.
class PrivateExpenses : public ::testing::Test {
protected:
    PrivateExpenses()
        : f(wire::kDefaultMaxFrameBytes, {}, std::chrono::seconds(60), std::chrono::seconds(30), orvello::server::AccessPolicy())
    {
        // Oli signs up like the rest, so what he is later refused is down to not being a member,
        // not to lacking an account. The address of uids[who] stays valid while more people are
        // added, since a std::map does not move its entries.
        for (const char who : {'A', 'P', 'S', 'X', 'O'})
            clients[who] = f.signedUpClient(QStringLiteral("%1@example.com").arg(who), &uids[who]);
        // The same letters as above without 'O': this list is what makes Oli the outsider.
        Array members;
        for (const char who : {'A', 'P', 'S', 'X'})
            members.push_back(Value(uids[who]));
        seed("groups/g", Map {{"name", Value("Flat 4B")}, {"createdBy", Value(uids['A'])}, {"members", Value(members)},
                              {"admins", Value(Array {Value(uids['A'])})}});
        // gift() and split() look the user ids up in uids, so these calls must stay below the
        // sign-up loop.
        seed("groups/g/expenses/gift", gift());
        seed("groups/g/expenses/gift/splits/s1", split("gift", 'P', 30));
        seed("groups/g/expenses/gift/splits/s2", split("gift", 'S', 60));
        seed("groups/g/expenses/gift/items/i1", Map {{"name", Value("Necklace")}, {"price", Value(90.0)}});
        seed("groups/g/expenses/food", Map {{"title", Value("Groceries")}, {"totalAmount", Value(30.0)}, {"paidBy", Value(uids['A'])},
                                           {"currencyCode", Value("GBP")}, {"isPrivate", Value(false)}, {"expenseDate", when(2)},
                                           {"notes", Value("Weekly shop")}});
        seed("groups/g/expenses/food/splits/s1", split("food", 'A', 10));
        seed("groups/g/expenses/food/splits/s2", split("food", 'X', 20));
        seed("groups/g/expenses/food/items/i1", Map {{"name", Value("Bread")}, {"price", Value(3.0)}});
        seed("groups/g/payments/p1", Map {{"fromUserId", Value(uids['X'])}, {"toUserId", Value(uids['A'])}, {"amount", Value(5.0)}});
        // The description repeats the gift's name, so this entry would give the secret away even
        // with the expense itself withheld. Its expenseId is the link by which Sue, who is not the
        // actor, is expected to see it through her share.
        seed("groups/g/activity/expenseAdded_gift",
            Map {{"actorId", Value(uids['P'])}, {"type", Value("expenseAdded")}, {"description", Value("Added Necklace for Ana")},
                {"expenseId", Value("gift")}, {"isPrivate", Value(true)}});
        // Has no isPrivate field at all, unlike the groceries expense, which stores false. The
        // tests expect an entry without the field to be readable by all four members.
        seed("groups/g/activity/expenseAdded_food", Map {{"actorId", Value(uids['A'])}, {"type", Value("expenseAdded")},
                                                         {"description", Value("Added Groceries")}, {"expenseId", Value("food")}});
        // Private, about no expense: its actor's and the administrators'.
        seed("groups/g/activity/note", Map {{"actorId", Value(uids['P'])}, {"type", Value("expenseDeleted")},
                                            {"description", Value("Removed Surprise")}, {"isPrivate", Value(true)}});
        // Damaged: an expense id no expense can have.
        seed("groups/g/activity/odd", Map {{"actorId", Value(uids['P'])}, {"type", Value("expenseEdited")},
                                           {"expenseId", Value("../food")}, {"isPrivate", Value(true)}});
    }

    // Day 1 is 1700000000 + 86400 = 1700086400 seconds, day 2 is 1700172800, so the groceries are
    // dated one day after the gift. The sum is done in int: with a 32-bit int, day must stay below
    // 5180.
    static Value when(int day) { return Value(docstore::Timestamp::fromDateTime(QDateTime::fromSecsSinceEpoch(1700000000 + day * 86400, Qt::UTC))); }

    // Holds fourteen fields on purpose, both those a reduced copy keeps and those it must lose:
    // six survive for Xav and eight, such as title and receiptStoragePath, do not. A field added
    // here is expected to be withheld unless the key list in the reduced expense test is extended
    // too. Each call builds a new Map, so a test may change its copy.
    Map gift() const
    {
        // uids.at is needed because the method is const, and it throws if Pat has not signed up
        // yet, where operator[] would quietly add an empty id.
        return Map {{"title", Value("Necklace for Ana")}, {"notes", Value("Don't tell Ana")}, {"category", Value("GIFTS")},
            {"totalAmount", Value(90.0)}, {"paidBy", Value(uids.at('P'))}, {"currencyCode", Value("EUR")},
            {"exchangeRate", Value(0.9)}, {"expenseDate", when(1)}, {"isPrivate", Value(true)}, {"houseId", Value("g")},
            {"receiptStoragePath", Value("receipts/g/gift/receipt")}, {"receiptContentType", Value("image/jpeg")},
            {"recurrence", Value("none")}, {"roundingPolicy", Value("payer")}};
    }

    // The expenseItemId field is given the id of the expense, not that of an item; the tests store
    // "gift" or "food" in it.
    Map split(const char* expense, char who, double share) const
    {
        return Map {{"expenseItemId", Value(expense)}, {"userId", Value(uids.at(who))}, {"shareAmount", Value(share)}};
    }

    // Writes to the engine itself and not through a client call, so no user stands behind the
    // write. That is how the group can exist before anyone has acted in it, and how the damaged
    // activity entry gets stored.
    void seed(const char* path, const Map& data)
    {
        docstore::WriteOperation w;
        w.path = QString::fromUtf8(path);
        w.data = data;
        f.engine->commitNow({w});
    }

    // Throws for a letter that never signed up; operator[] would add a null client and dereference
    // it.
    TestClient& client(char who) { return *clients.at(who); }

    // What `who` got of the document at `path`, judged against what is stored.
    Got got(char who, const QString& path)
    {
        const auto r = client(who).call(ops::kGet, pathArgs(path));
        if (r.isError()) {
            // Any other error code fails the test here, so a malformed request cannot pass for a
            // refusal. EXPECT does not stop the method, and Refused is still returned.
            EXPECT_EQ(errorCode(r), QStringLiteral("permission-denied"));
            return Got::Refused;
        }
        const QCborValue doc = r.result.toMap().value(QLatin1String("doc"));
        // A withheld document comes as a successful answer whose doc is null, not as an error.
        // This is how a member kept out differs from an outsider: Xav gets Nothing for the gift's
        // item, Oli gets Refused.
        if (doc.isNull())
            return Got::Nothing;
        return formOf(wire::storedDocumentFromCbor(doc));
    }

    // Compares with what the engine holds at the moment of this call, not when the answer was
    // sent. A document received before a later write must therefore be judged before that write,
    // or it would count as Reduced merely for being old.
    Got formOf(const StoredDocument& doc)
    {
        const auto stored = testing_support::await(f.engine->getDocument(doc.path));
        EXPECT_TRUE(stored) << doc.path.toStdString();
        // The check of stored is needed although it was expected above: EXPECT carries on after a
        // failure, and an empty result must not be dereferenced.
        if (stored && docstore::ops::identical(stored->data, doc.data))
            return Got::Whole;
        // Means any difference at all, not a particular set of fields; which fields remain is
        // pinned down by the test of the reduced expense.
        return Got::Reduced;
    }

    // The answer of a query, by path and the form each document came in; a
    // refusal as the single entry "refused".
    std::map<QString, Got> answered(char who, const docstore::QueryDefinition& q)
    {
        const auto r = client(who).call(ops::kQuery, QCborMap {{QLatin1String("query"), wire::toCbor(q)}});
        // The key is the error code itself, so a refused query gives {"permission-denied":
        // Refused}, and the outsider's case below expects just that.
        if (r.isError())
            return {{errorCode(r), Got::Refused}};
        std::map<QString, Got> out;
        // A document the server left out has no entry here, so an empty map means a query that was
        // allowed but found nothing. The map sorts by path, so the order in which the documents
        // arrived is not compared.
        for (const StoredDocument& d : wire::storedDocumentsFromCbor(r.result.toMap().value(QLatin1String("docs"))))
            out[d.path] = formOf(d);
        return out;
    }

    static docstore::QueryDefinition collection(const char* path)
    {
        docstore::QueryDefinition q;
        q.collectionPath = QString::fromUtf8(path);
        return q;
    }

    // The id is chosen by the caller and is what waitChanges is later asked for, so each listener
    // of one client needs its own. Starting from sequence 0, the tests expect the first change to
    // bring what the reader may already see.
    QCborMap listenTo(qint64 id, const docstore::QueryDefinition& q)
    {
        return QCborMap {{QLatin1String("listenId"), id}, {QLatin1String("target"), QCborMap {{QLatin1String("query"), wire::toCbor(q)}}},
            {QLatin1String("sinceSequence"), 0}};
    }

    // Declared before the clients on purpose: members are destroyed in reverse order, so the
    // clients go first while the server they are connected to still exists.
    ServerFixture f;
    std::map<char, QString> uids;
    std::map<char, std::unique_ptr<TestClient>> clients;
};

QString text(const char* s) { return QString::fromUtf8(s); }

// Gives text such as "groups/g/expenses/food=whole groups/g/expenses/gift=reduced ", for failure
// messages where the map's own printout would show enum values.
std::string describe(const std::map<QString, Got>& answer)
{
    std::string out;
    for (const auto& [path, g] : answer)
        out += path.toStdString() + "=" + nameOf(g) + " ";
    return out;
}

} // namespace

TEST_F(PrivateExpenses, EachReaderGetsOfAPrivateExpenseWhatTheyPaidShareOrAdminister)
{
    // One row is one document, with what each of the five people should get of it.
    struct Case {
        const char* path;
        // Ana (admin), Pat (payer), Sue (shares), Xav (neither), Oli (outsider).
        Got a, p, s, x, o;
    };
    using G = Got;
    // The entries note and odd have the same row although odd names an expense: an id like
    // "../food" must not be followed to the groceries, so it opens the entry to nobody beyond Pat
    // as actor and Ana as administrator. Sue's share in the gift does not help her with either.
    const std::vector<Case> cases = {
        {"groups/g/expenses/gift", G::Whole, G::Whole, G::Whole, G::Reduced, G::Refused},
        // Who owes what share is all a split holds, and balances need it.
        {"groups/g/expenses/gift/splits/s2", G::Whole, G::Whole, G::Whole, G::Whole, G::Refused},
        {"groups/g/expenses/gift/items/i1", G::Whole, G::Whole, G::Whole, G::Nothing, G::Refused},
        {"groups/g/activity/expenseAdded_gift", G::Whole, G::Whole, G::Whole, G::Nothing, G::Refused},
        {"groups/g/activity/note", G::Whole, G::Whole, G::Nothing, G::Nothing, G::Refused},
        {"groups/g/activity/odd", G::Whole, G::Whole, G::Nothing, G::Nothing, G::Refused},
        // What is not private is every member's.
        {"groups/g/expenses/food", G::Whole, G::Whole, G::Whole, G::Whole, G::Refused},
        {"groups/g/expenses/food/items/i1", G::Whole, G::Whole, G::Whole, G::Whole, G::Refused},
        {"groups/g/activity/expenseAdded_food", G::Whole, G::Whole, G::Whole, G::Whole, G::Refused},
        {"groups/g/payments/p1", G::Whole, G::Whole, G::Whole, G::Whole, G::Refused},
    };
    // Ten documents read by five people make fifty reads, so the trace below names reader and
    // path; a failure would otherwise not say which one it was.
    for (const Case& k : cases) {
        const std::map<char, Got> expected {{'A', k.a}, {'P', k.p}, {'S', k.s}, {'X', k.x}, {'O', k.o}};
        for (const auto& [who, want] : expected) {
            SCOPED_TRACE(std::string(1, who) + " gets " + k.path);
            // One side is made a std::string so that the characters are compared; with two const
            // char* gtest would compare addresses.
            EXPECT_EQ(nameOf(got(who, text(k.path))), std::string(nameOf(want)));
        }
    }
}

TEST_F(PrivateExpenses, TheReducedExpenseHoldsWhatBalancesNeedAndNothingElse)
{
    const auto r = client('X').call(ops::kGet, pathArgs(QStringLiteral("groups/g/expenses/gift")));
    ASSERT_FALSE(r.isError());
    const Map data = wire::storedDocumentFromCbor(r.result.toMap().value(QLatin1String("doc"))).data;
    QStringList keys;
    for (const auto& [key, value] : data)
        keys << key;
    // Sorted so that the comparison does not depend on the order in which Map yields its keys.
    keys.sort();
    // The whole list is compared, so one extra field getting through fails as surely as a missing
    // one. detailsWithheld is not among the stored fields: the server adds it, and a client can
    // tell by it that the copy is incomplete.
    EXPECT_EQ(keys, (QStringList {"currencyCode", "detailsWithheld", "exchangeRate", "expenseDate", "isPrivate", "paidBy", "totalAmount"}));
    // The names alone would not show a value changed on the way, and balances need the true
    // amount, payer, currency and rate.
    EXPECT_EQ(data.at("totalAmount").toDouble(), 90.0);
    EXPECT_EQ(data.at("paidBy").toString(), uids['P']);
    EXPECT_EQ(data.at("currencyCode").toString(), QStringLiteral("EUR"));
    EXPECT_EQ(data.at("exchangeRate").toDouble(), 0.9);
    EXPECT_TRUE(data.at("detailsWithheld").toBool());
    EXPECT_TRUE(data.at("isPrivate").toBool());
}

TEST_F(PrivateExpenses, QueriesAndCountsLeaveOutWhatIsWithheld)
{
    docstore::QueryDefinition byTitle = collection("groups/g/expenses");
    // Uses the exact stored title, so the filter does match the gift for Pat; Xav's empty answer
    // then comes from the withholding and not from a filter that fits nothing.
    byTitle.filters.push_back(docstore::Filter::field(docstore::FieldPath("title"), docstore::Op::Equal, Value("Necklace for Ana")));
    docstore::QueryDefinition byNotes = collection("groups/g/expenses");
    // Both expenses have notes in the store, so an unrestricted reader would get both. For Xav the
    // gift must drop out, since its place in the order would hint at what its notes say.
    byNotes.orderBy.push_back({docstore::FieldPath("notes"), docstore::Direction::Ascending});
    docstore::QueryDefinition byPayer = collection("groups/g/expenses");
    // paidBy stays in the reduced copy, so filtering by it reveals nothing new and the gift may
    // still be found.
    byPayer.filters.push_back(docstore::Filter::field(docstore::FieldPath("paidBy"), docstore::Op::Equal, Value(uids['P'])));
    // As the ledger reads it.
    docstore::QueryDefinition byDate = collection("groups/g/expenses");
    byDate.orderBy.push_back({docstore::FieldPath("expenseDate"), docstore::Direction::Descending});

    const QString gift = QStringLiteral("groups/g/expenses/gift");
    const QString food = QStringLiteral("groups/g/expenses/food");
    struct Case {
        const char* what;
        char who;
        docstore::QueryDefinition query;
        std::map<QString, Got> expected;
    };
    // Several queries appear twice with different readers, so that an empty or reduced answer for
    // Xav stands beside the fuller one the same query gives somebody entitled to it.
    const std::vector<Case> cases = {
        {"the ledger, read by the one kept out", 'X', byDate, {{gift, Got::Reduced}, {food, Got::Whole}}},
        {"the ledger, read by one who shares", 'S', byDate, {{gift, Got::Whole}, {food, Got::Whole}}},
        {"a filter on what is kept", 'X', byPayer, {{gift, Got::Reduced}}},
        // An answer chosen by a withheld field would tell what it holds.
        {"a filter on the title", 'X', byTitle, {}},
        {"an order by the notes", 'X', byNotes, {{food, Got::Whole}}},
        {"a filter on the title by the payer", 'P', byTitle, {{gift, Got::Whole}}},
        {"the splits of the gift", 'X', collection("groups/g/expenses/gift/splits"),
            {{gift + "/splits/s1", Got::Whole}, {gift + "/splits/s2", Got::Whole}}},
        {"the items of the gift", 'X', collection("groups/g/expenses/gift/items"), {}},
        {"the items of the gift, by one who shares", 'S', collection("groups/g/expenses/gift/items"), {{gift + "/items/i1", Got::Whole}}},
        {"the activity", 'X', collection("groups/g/activity"), {{"groups/g/activity/expenseAdded_food", Got::Whole}}},
        {"the activity, by one who shares", 'S', collection("groups/g/activity"),
            {{"groups/g/activity/expenseAdded_food", Got::Whole}, {"groups/g/activity/expenseAdded_gift", Got::Whole}}},
        {"the activity, by the administrator", 'A', collection("groups/g/activity"),
            {{"groups/g/activity/expenseAdded_food", Got::Whole}, {"groups/g/activity/expenseAdded_gift", Got::Whole},
                {"groups/g/activity/note", Got::Whole}, {"groups/g/activity/odd", Got::Whole}}},
        {"the ledger, by an outsider", 'O', byDate, {{QStringLiteral("permission-denied"), Got::Refused}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const auto answer = answered(k.who, k.query);
        EXPECT_EQ(answer, k.expected) << describe(answer);
    }

    // Counts are checked apart from queries because a number alone can give away that something
    // hidden exists.
    const auto count = [&](char who, const char* path) {
        const auto r = client(who).call(ops::kCount, QCborMap {{QLatin1String("query"), wire::toCbor(collection(path))}});
        // EXPECT and not ASSERT, since ASSERT returns without a value and this lambda returns the
        // count. The check matters for the case expecting 0: a failed call without a count would
        // also read as 0.
        EXPECT_FALSE(r.isError()) << errorCode(r).toStdString();
        return r.result.toMap().value(QLatin1String("count")).toInteger();
    };
    EXPECT_EQ(count('X', "groups/g/expenses/gift/items"), 0);
    EXPECT_EQ(count('S', "groups/g/expenses/gift/items"), 1);
    // Four activity entries are stored: two about the gift's kind of secret, one damaged and one
    // about the groceries. Xav may count just the last.
    EXPECT_EQ(count('X', "groups/g/activity"), 1);
    EXPECT_EQ(count('X', "groups/g/expenses"), 2) << "the reduced expense counts, as it does in balances";
}

TEST_F(PrivateExpenses, AListenerGetsTheReducedExpenseUntilTheReaderHasAShareInIt)
{
    // Three listeners on one connection cover the three cases: a collection with a reduced
    // document, a collection withheld entirely, and a single withheld document.
    ASSERT_FALSE(client('X').call(ops::kListen, listenTo(1, collection("groups/g/expenses"))).isError());
    ASSERT_FALSE(client('X').call(ops::kListen, listenTo(2, collection("groups/g/expenses/gift/items"))).isError());
    ASSERT_FALSE(client('X')
                     .call(ops::kListen,
                         QCborMap {{QLatin1String("listenId"), 3}, {QLatin1String("target"), pathArgs(QStringLiteral("groups/g/expenses/gift/items/i1"))},
                             {QLatin1String("sinceSequence"), 0}})
                     .isError());
    const auto first = client('X').waitChanges(1);
    ASSERT_TRUE(first);
    std::map<QString, Got> forms;
    // Has to happen before Pat's commit below, because formOf compares with the store as it is
    // now.
    for (const StoredDocument& d : wire::storedDocumentsFromCbor(first->value(QLatin1String("upserts"))))
        forms[d.path] = formOf(d);
    EXPECT_EQ(forms, (std::map<QString, Got> {{"groups/g/expenses/gift", Got::Reduced}, {"groups/g/expenses/food", Got::Whole}}))
        << describe(forms);
    // Listeners on withheld items are accepted and do send a first change, but an empty one:
    // neither the list of current paths nor the upserts may mention the item.
    for (const qint64 id : {2, 3}) {
        const auto items = client('X').waitChanges(id);
        ASSERT_TRUE(items);
        EXPECT_TRUE(wire::textListFromCbor(items->value(QLatin1String("current")), 10).isEmpty()) << id;
        EXPECT_TRUE(wire::storedDocumentsFromCbor(items->value(QLatin1String("upserts"))).empty()) << id;
    }

    // Pat gives Xav a share, as the edit screen saves: the expense with its
    // splits.
    Map edited = gift();
    edited["title"] = Value("Necklace for Ana, from three of us");
    // Both writes go in one commit, so the new title and the share that entitles Xav to read it
    // take effect together.
    const QCborArray writes {setWrite(QStringLiteral("groups/g/expenses/gift"), edited),
        setWrite(QStringLiteral("groups/g/expenses/gift/splits/s3"), split("gift", 'X', 20))};
    const auto saved = client('P').call(ops::kCommit, commitArgs(QStringLiteral("share"), writes));
    ASSERT_FALSE(saved.isError()) << errorCode(saved).toStdString();
    // The first change of listener 1 was taken above, so this waits for the one that the commit
    // causes.
    const auto changed = client('X').waitChanges(1);
    ASSERT_TRUE(changed);
    const auto upserts = wire::storedDocumentsFromCbor(changed->value(QLatin1String("upserts")));
    // Just the gift changed, so the groceries must not be sent again. ASSERT, because the next
    // line indexes into the list.
    ASSERT_EQ(upserts.size(), 1u);
    EXPECT_EQ(upserts[0].data.at("title").toString(), QStringLiteral("Necklace for Ana, from three of us"));
    EXPECT_EQ(formOf(upserts[0]), Got::Whole);
    // No item was written: the split alone made the necklace visible to Xav. The listener must
    // therefore notice a change in what its reader may see, not merely writes to its own
    // collection.
    const auto items = client('X').waitChanges(2);
    ASSERT_TRUE(items);
    EXPECT_EQ(wire::textListFromCbor(items->value(QLatin1String("current")), 10),
        QStringList {QStringLiteral("groups/g/expenses/gift/items/i1")});
}

TEST_F(PrivateExpenses, TheReceiptOfAPrivateExpenseIsReadOnlyByThoseWhoSeeTheExpense)
{
    // The three calls depend on each other: beginning yields the uploadId that the chunk and the
    // finish must carry. The content goes as one chunk at offset 0, so its length equals the size
    // announced at the start. An ASSERT failing in here leaves the lambda, not the test.
    const auto upload = [&](char who, const QString& path, const QByteArray& bytes) {
        const auto begun = client(who).call(ops::kStorageBeginUpload,
            QCborMap {{QLatin1String("path"), path}, {QLatin1String("contentType"), QStringLiteral("image/jpeg")},
                {QLatin1String("size"), bytes.size()}});
        ASSERT_FALSE(begun.isError()) << errorCode(begun).toStdString();
        const QString id = begun.result.toMap().value(QLatin1String("uploadId")).toString();
        ASSERT_FALSE(client(who)
                         .call(ops::kStorageUploadChunk,
                             QCborMap {{QLatin1String("uploadId"), id}, {QLatin1String("offset"), 0}, {QLatin1String("data"), bytes}})
                         .isError());
        // The hash is sent as Base64 of the 16 raw digest bytes, which makes 24 characters, not as
        // the usual 32 hex digits.
        const QString md5 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toBase64());
        ASSERT_FALSE(client(who)
                         .call(ops::kStorageFinishUpload, QCborMap {{QLatin1String("uploadId"), id}, {QLatin1String("md5Hash"), md5}})
                         .isError());
    };
    // The same path as the gift's receiptStoragePath; the part after the group is the id of the
    // expense whose privacy decides who may read the file.
    const QString gift = QStringLiteral("receipts/g/gift/receipt");
    const QString food = QStringLiteral("receipts/g/food/receipt");
    upload('P', gift, "gift receipt");
    upload('A', food, "food receipt");
    // The older layout, under expenses/.
    upload('P', QStringLiteral("receipts/g/expenses/gift/receipt"), "gift receipt");

    // Asks for 100 bytes although the test receipts have 12, so one read covers a whole file.
    const auto read = [](const QString& path) {
        return QCborMap {{QLatin1String("path"), path}, {QLatin1String("offset"), 0}, {QLatin1String("length"), 100}};
    };
    const auto folder = [](const char* path) { return QCborMap {{QLatin1String("folder"), QString::fromUtf8(path)}}; };
    const QString denied = QStringLiteral("permission-denied");
    struct Case {
        const char* what;
        char who;
        QString op;
        QCborMap args;
        QString code; // empty: allowed
    };
    // Unlike a query for withheld items, which answers with nothing, storage refuses Xav outright,
    // for listing the folder as well.
    const std::vector<Case> cases = {
        {"the payer reads it", 'P', ops::kStorageRead, read(gift), {}},
        {"one who shares reads it", 'S', ops::kStorageRead, read(gift), {}},
        {"the administrator reads it", 'A', ops::kStorageMetadata, pathArgs(gift), {}},
        {"the member kept out may not read it", 'X', ops::kStorageRead, read(gift), denied},
        {"nor see its metadata", 'X', ops::kStorageMetadata, pathArgs(gift), denied},
        {"nor list its folder", 'X', ops::kStorageList, folder("receipts/g/gift/"), denied},
        {"nor read it in the older layout", 'X', ops::kStorageRead, read(QStringLiteral("receipts/g/expenses/gift/receipt")), denied},
        {"but reads the receipt of what is not private", 'X', ops::kStorageRead, read(food), {}},
        {"an outsider reads neither", 'O', ops::kStorageRead, read(food), denied},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Checks only whether the call was allowed, by its error code; the bytes returned are not
        // compared.
        EXPECT_EQ(errorCode(client(k.who).call(k.op, k.args)), k.code);
    }
}

} // namespace private_expense_rules_test
