/*
 * Runs a server and two devices against it, and checks what happens when one answer or push is
 * larger than a single wire frame. One device writes five big notes; the other, starting with an
 * empty cache, asks for them all at once, by raw requests on its connection and then through its
 * store. The first test expects every note back intact; the second lowers the reader's size bound
 * and expects an error for the one request or listener that exceeds it. Both end by checking that
 * the reader's connection was never lost along the way.
 */
#include "tests/platform/remote/remote_fixture.h"

#include "platform/docstore/document_store.h"
#include "platform/docstore/remote/remote_engine.h"
#include "platform/wire/protocol.h"
#include "platform/wire/store_messages.h"

#include <QSignalSpy>

using namespace docstore;
using testing_support::await;
using testing_support::waitUntil;

namespace {

// Stays below ten, since allNotes reads a note's number from the last digit of its path.
constexpr int kNotes = 5;
constexpr qsizetype kNoteChars = 900000;

// A signed-in device whose connection takes answers up to maxAssembledBytes,
// with its store over the networked engine.
struct Device {
    std::shared_ptr<wire::ServerConnection> connection;
    std::unique_ptr<platform::RemoteAuth> auth;
    QTemporaryDir cacheDir;
    std::shared_ptr<RemoteEngine> engine;
    std::unique_ptr<DocumentStore> store;
    std::unique_ptr<QSignalSpy> drops;
    QString uid;

    Device(const QUrl& url, const QString& email, qsizetype maxAssembledBytes = wire::ServerConnection::Options {}.maxAssembledBytes)
    {
        auto options = quickOptions(url);
        options.maxAssembledBytes = maxAssembledBytes;
        connection = std::make_shared<wire::ServerConnection>(options);
        auth = std::make_unique<platform::RemoteAuth>(
            platform::RemoteAuth::Options {connection, std::make_shared<MemorySecureStorage>()});
        // An email that already has an account makes the creation throw, and the device then signs
        // in to that account, so several devices can share one email.
        try {
            uid = await(auth->createUserWithEmailAndPassword(email, kPassword)).uid;
        } catch (const platform::AuthError&) {
            uid = await(auth->signInWithEmailAndPassword(email, kPassword)).uid;
        }
        engine = std::make_shared<RemoteEngine>(RemoteEngine::Options {connection, cacheDir.path()});
        engine->setAccount(uid);
        store = std::make_unique<DocumentStore>(engine);
        // Counted from here on: every lost connection and every new one.
        drops = std::make_unique<QSignalSpy>(connection.get(), &wire::ServerConnection::disconnected);
    }

    // Users go before what they use: the store before its engine, and the connection last, since
    // the engine and auth were both given a share of it. The passes afterwards handle events the
    // teardown left queued, while cacheDir still exists; handling one event may post another,
    // hence more than one pass.
    ~Device()
    {
        store.reset();
        engine.reset();
        auth.reset();
        connection.reset();
        for (int pass = 0; pass < 5; ++pass)
            QCoreApplication::processEvents();
    }
};

// Each note repeats a letter of its own, "aaa…" for 0 up to "eee…" for 4, so text cut short or
// mixed between notes fails the comparison.
QString noteText(int i) { return QString(kNoteChars, QChar(u'a' + i)); }

// Five notes of 900,000 characters each in "notes", which every account
// reads: together far over a frame, each well under the document limit.
void writeNotes(Device& writer)
{
    for (int i = 0; i < kNotes; ++i)
        await(writer.store->doc(QStringLiteral("notes/n%1").arg(i)).set(Map {{QStringLiteral("text"), noteText(i)}}));
}

// Order does not matter: "notes/n3" gives 3 and must hold noteText(3), whatever its position.
bool allNotes(const std::vector<StoredDocument>& docs)
{
    if (docs.size() != size_t(kNotes))
        return false;
    for (const StoredDocument& d : docs) {
        const int i = d.path.back().digitValue();
        const auto text = d.data.find(QStringLiteral("text"));
        if (text == d.data.end() || text->second.toString() != noteText(i))
            return false;
    }
    return true;
}

// Copies just the path and data, which are all that the check above looks at.
bool allNotes(const QuerySnapshot& s)
{
    std::vector<StoredDocument> docs;
    for (const DocumentSnapshot& d : s.docs())
    {
        StoredDocument doc;
        doc.path = d.reference().path();
        doc.data = d.data();
        docs.push_back(std::move(doc));
    }
    return allNotes(docs);
}

QCborMap notesQuery()
{
    wire::QueryArgs args;
    args.query.collectionPath = QStringLiteral("notes");
    return args.toMap();
}

} // namespace

TEST(LargeAnswers, AnswersAndPushesOverAFrameArriveWholeWithoutAReconnect)
{
    RemoteServer server;
    Device ada(server.url(), QStringLiteral("ada@example.com"));
    writeNotes(ada);
    // Another member's new device: nothing cached, everything from the server.
    Device bob(server.url(), QStringLiteral("bob@example.com"));

    const QCborValue answer = await(bob.connection->request(QString(wire::ops::kQuery), notesQuery()));
    // Guards the test itself: if the encoded answer fitted in one frame, the checks below would
    // prove nothing about larger ones.
    ASSERT_GT(wire::encodeFrame(QCborMap {{QLatin1String("result"), answer}}).size(), wire::kDefaultMaxFrameBytes);
    EXPECT_TRUE(allNotes(wire::QueryResult::fromMap(answer.toMap()).docs));

    // A push as large, by hand: the listener's first tells of every note.
    QObject context;
    std::optional<QCborMap> pushed;
    // Subscribed before the listen request goes out, so that a push following closely on its
    // answer is not missed. Pushes for other listen ids are passed over.
    bob.connection->subscribe(QString(wire::pushes::kChanges), &context, [&](const QCborMap& args) {
        if (args.value(QLatin1String("listenId")).toInteger() == 9000)
            pushed = args;
    });
    wire::ListenArgs listen;
    listen.listenId = 9000;
    listen.query = wire::QueryArgs::fromMap(notesQuery()).query;
    await(bob.connection->request(QString(wire::ops::kListen), listen.toMap()));
    ASSERT_TRUE(waitUntil([&] { return pushed.has_value(); }));
    EXPECT_TRUE(allNotes(wire::ChangesPush::fromMap(*pushed).upserts));

    // And the same through the store, as the app reads and listens.
    const QuerySnapshot got = await(bob.store->collection(QStringLiteral("notes")).get(Source::Server));
    EXPECT_TRUE(allNotes(got));
    std::optional<QuerySnapshot> heard;
    std::optional<QString> failed;
    auto registration = bob.store->collection(QStringLiteral("notes"))
                            .listen([&](const QuerySnapshot& s) { heard = s; }, [&](const StoreError& e) { failed = e.code(); });
    // A failure also ends the wait, so its code is reported at once instead of after a timeout.
    // Snapshots from the cache or with fewer than five notes do not count.
    ASSERT_TRUE(waitUntil([&] { return failed || (heard && !heard->metadata().isFromCache && heard->size() == kNotes); }));
    EXPECT_FALSE(failed) << failed->toStdString();
    EXPECT_TRUE(allNotes(*heard));

    // Both checks are needed: after a drop and a reconnect isConnected() would be true again, but
    // the count would not be 0.
    EXPECT_EQ(bob.drops->count(), 0) << "the connection was dropped";
    EXPECT_TRUE(bob.connection->isConnected());
}

TEST(LargeAnswers, AnAnswerPastTheClientsBoundFailsItsRequestOrListenerAndTheConnectionGoesOn)
{
    RemoteServer server;
    Device ada(server.url(), QStringLiteral("ada@example.com"));
    writeNotes(ada);
    // Takes two notes' worth in one answer, not five.
    Device bob(server.url(), QStringLiteral("bob@example.com"), 2 * kNoteChars + 100000);

    try {
        await(bob.connection->request(QString(wire::ops::kQuery), notesQuery()));
        ADD_FAILURE() << "an answer past the bound was taken";
    } catch (const wire::RemoteStoreError& e) {
        EXPECT_EQ(e.code(), QStringLiteral("resource-exhausted"));
    }
    // What fits still comes, on the same connection.
    const DocumentSnapshot one = await(bob.store->doc(QStringLiteral("notes/n1")).get(Source::Server));
    EXPECT_EQ(one.get("text").toString(), noteText(1));

    std::optional<QString> failed;
    // Snapshots are ignored here, as only the error handler decides the outcome.
    auto registration = bob.store->collection(QStringLiteral("notes"))
                            .listen([](const QuerySnapshot&) {}, [&](const StoreError& e) { failed = e.code(); });
    ASSERT_TRUE(waitUntil([&] { return failed.has_value(); }));
    EXPECT_EQ(*failed, QStringLiteral("resource-exhausted"));
    // A small listener beside it is served as ever.
    std::optional<DocumentSnapshot> small;
    // Only n1 has been read by itself so far; a cached snapshot is skipped so that the text
    // checked below came from the server.
    auto other = bob.store->doc(QStringLiteral("notes/n2")).listen([&](const DocumentSnapshot& s) {
        if (!s.metadata().isFromCache)
            small = s;
    });
    ASSERT_TRUE(waitUntil([&] { return small.has_value(); }));
    EXPECT_EQ(small->get("text").toString(), noteText(2));

    EXPECT_EQ(bob.drops->count(), 0) << "the connection was dropped";
    EXPECT_TRUE(bob.connection->isConnected());
}
