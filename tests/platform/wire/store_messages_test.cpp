/*
 * Checks the argument, result and push messages of the document store at the level of whole
 * messages. Each one is built, sent through real frame bytes by overTheWire and compared field by
 * field; then maps with missing, conflicting or mistyped keys are handed straight to fromMap and
 * must raise invalid-argument. Between the two stands a test of the keys that may be left out,
 * which fixes the line between optional and required. The encoding of values, queries and writes
 * inside the messages is only sampled here.
 */
#include "platform/docstore/field_value.h"
#include "platform/wire/frame.h"
#include "platform/wire/store_messages.h"
#include "tests/platform/wire/wire_test_support.h"

#include <gtest/gtest.h>

#include <functional>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace store_messages_test {

using namespace docstore;

namespace {

// Works for a type that has toMap and a static fromMap. Going through bytes and not just the map
// also proves that the message passes the checks of decodeFrame.
template <typename M>
M overTheWire(const M& message)
{
    return M::fromMap(wire::decodeFrame(wire::encodeFrame(message.toMap())));
}

StoredDocument document(const char* path, qint64 version)
{
    // The number serves both as the field n and as the version, so documents made with different
    // numbers differ in content too. The two times are unequal, so they can be told apart.
    return {QString::fromUtf8(path), Map {{"n", version}}, Timestamp {1, 2}, Timestamp {3, 4}, version};
}

TEST(WireStoreMessages, ArgsAndResultsComeBack)
{
    EXPECT_EQ(overTheWire(wire::GetArgs {QStringLiteral("a/1")}).path, "a/1");
    // An absent document is a valid answer, but the doc key itself is required: an empty map is
    // refused below. The encoder therefore has to write the key even when there is nothing to put
    // in it.
    EXPECT_FALSE(overTheWire(wire::GetResult {}).doc.has_value());
    const auto got = overTheWire(wire::GetResult {document("a/1", 5)});
    ASSERT_TRUE(got.doc.has_value());
    EXPECT_EQ(got.doc->version, 5);

    QueryDefinition q;
    q.collectionPath = QStringLiteral("a");
    q.limit = 3;
    EXPECT_EQ(overTheWire(wire::QueryArgs {q}).query.limit, 3);
    const auto docs = overTheWire(wire::QueryResult {{document("a/1", 1), document("a/2", 2)}}).docs;
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(docs[1].path, "a/2");
    EXPECT_EQ(overTheWire(wire::CountResult {12}).count, 12);

    // The data holds an increment and not a plain value, so this also covers a transform
    // travelling inside a commit.
    const WriteOperation write {WriteOperation::Kind::Update, QStringLiteral("a/1"), Map {{"n", FieldValue::increment(1)}}, {}, false};
    const auto commit = overTheWire(wire::CommitArgs {QStringLiteral("c-1"), {write}, {{QStringLiteral("a/1"), 4}}});
    EXPECT_EQ(commit.commitId, "c-1");
    ASSERT_EQ(commit.writes.size(), 1u);
    // Compared with the shared helper for field maps, as the data holds a transform beside
    // ordinary values.
    EXPECT_TRUE(wire_testing::sameMaps(commit.writes[0].data, write.data));
    ASSERT_EQ(commit.expected.size(), 1u);
    EXPECT_EQ(commit.expected[0].version, 4);
    const auto committed = overTheWire(wire::CommitResult {Timestamp {9, 8}, 77});
    EXPECT_EQ(committed.time, (Timestamp {9, 8}));
    EXPECT_EQ(committed.sequence, 77);

    // A listen has one target, a document path or a query. This one sets the path and leaves the
    // query empty; the next does the reverse. Setting both or neither is refused further down.
    const auto onDoc = overTheWire(wire::ListenArgs {3, QStringLiteral("a/1"), std::nullopt, 40});
    EXPECT_EQ(onDoc.listenId, 3);
    EXPECT_EQ(onDoc.path, "a/1");
    EXPECT_FALSE(onDoc.query.has_value());
    EXPECT_EQ(onDoc.sinceSequence, 40);
    const auto onQuery = overTheWire(wire::ListenArgs {4, {}, q, 0});
    ASSERT_TRUE(onQuery.query.has_value());
    EXPECT_EQ(onQuery.query->collectionPath, "a");
    EXPECT_EQ(overTheWire(wire::UnlistenArgs {4}).listenId, 4);

    // Here a/1 is listed in current without being among the upserts, so the two lists must travel
    // independently and neither may be derived from the other.
    const auto changes = overTheWire(wire::ChangesPush {4, 41, {document("a/2", 41)}, {QStringLiteral("a/1"), QStringLiteral("a/2")}});
    EXPECT_EQ(changes.listenId, 4);
    EXPECT_EQ(changes.sequence, 41);
    ASSERT_EQ(changes.upserts.size(), 1u);
    EXPECT_EQ(changes.upserts[0].path, "a/2");
    EXPECT_EQ(changes.current, (QStringList {"a/1", "a/2"}));
    // Nothing changed, nothing left: both lists may be empty.
    const auto empty = overTheWire(wire::ChangesPush {4, 41, {}, {}});
    EXPECT_TRUE(empty.upserts.empty());
    EXPECT_TRUE(empty.current.isEmpty());
}

TEST(WireStoreMessages, OptionalKeysTakeTheirDefaults)
{
    // What an older or terser client may send.
    const auto commit = wire::CommitArgs::fromMap(
        QCborMap {{QStringLiteral("commitId"), QStringLiteral("c")}, {QStringLiteral("writes"), QCborArray {}}});
    // The expected versions may be missing and then read as an empty list. The writes key may hold
    // an empty list, as here, but may not be missing.
    EXPECT_TRUE(commit.expected.empty());
    const auto listen = wire::ListenArgs::fromMap(
        QCborMap {{QStringLiteral("listenId"), 1}, {QStringLiteral("target"), QCborMap {{QStringLiteral("path"), QStringLiteral("a/1")}}}});
    // Only an absent sinceSequence becomes 0; one that is present as text is refused in the next
    // test.
    EXPECT_EQ(listen.sinceSequence, 0);
}

TEST(WireStoreMessages, MalformedMessagesAreRefusedAsInvalid)
{
    const QCborMap queryTarget {{QStringLiteral("query"), wire::toCbor(QueryDefinition {})}};
    // A copy, so adding the path leaves queryTarget with the query alone for the cases that need a
    // single target.
    QCborMap bothTargets = queryTarget;
    bothTargets.insert(QLatin1String("path"), QStringLiteral("a/1"));
    // Leaves out sinceSequence, which is optional, so what varies between these cases is the
    // target.
    auto listen = [](QCborValue target) {
        return QCborMap {{QStringLiteral("listenId"), 1}, {QStringLiteral("target"), target}};
    };
    const std::vector<std::pair<const char*, std::function<void()>>> cases {
        {"get without path", [] { wire::GetArgs::fromMap({}); }},
        {"get result without doc", [] { wire::GetResult::fromMap({}); }},
        {"get result doc a number", [] { wire::GetResult::fromMap(QCborMap {{QStringLiteral("doc"), 1}}); }},
        {"query args without query", [] { wire::QueryArgs::fromMap({}); }},
        {"query result docs a map", [] { wire::QueryResult::fromMap(QCborMap {{QStringLiteral("docs"), QCborMap {}}}); }},
        {"count a double", [] { wire::CountResult::fromMap(QCborMap {{QStringLiteral("count"), 1.5}}); }},
        {"commit without writes", [] { wire::CommitArgs::fromMap(QCborMap {{QStringLiteral("commitId"), QStringLiteral("c")}}); }},
        {"commit without id", [] { wire::CommitArgs::fromMap(QCborMap {{QStringLiteral("writes"), QCborArray {}}}); }},
        {"commit result without time", [] { wire::CommitResult::fromMap(QCborMap {{QStringLiteral("sequence"), 1}}); }},
        {"commit result negative sequence", [] {
             // The time is properly encoded, which leaves the negative sequence as the one fault.
             wire::CommitResult::fromMap(QCborMap {{QStringLiteral("time"), wire::toCbor(Timestamp {})}, {QStringLiteral("sequence"), -1}});
         }},
        {"listen on both", [&] { wire::ListenArgs::fromMap(listen(bothTargets)); }},
        {"listen on neither", [&] { wire::ListenArgs::fromMap(listen(QCborMap {})); }},
        {"listen target a path", [&] { wire::ListenArgs::fromMap(listen(QStringLiteral("a/1"))); }},
        {"listen negative id", [&] {
             // Inserting under an existing key replaces its value, so the valid listenId of 1
             // becomes -2 and the rest stays as built.
             QCborMap m = listen(queryTarget);
             m.insert(QLatin1String("listenId"), -2);
             wire::ListenArgs::fromMap(m);
         }},
        {"listen since a text", [&] {
             QCborMap m = listen(queryTarget);
             m.insert(QLatin1String("sinceSequence"), QStringLiteral("5"));
             wire::ListenArgs::fromMap(m);
         }},
        {"unlisten without id", [] { wire::UnlistenArgs::fromMap({}); }},
        {"changes without current", [] {
             // An empty current list is legal, but a missing one is not: read as empty, it would
             // tell the listener that no document is left.
             wire::ChangesPush::fromMap(QCborMap {{QStringLiteral("listenId"), 1}, {QStringLiteral("sequence"), 1}, {QStringLiteral("upserts"), QCborArray {}}});
         }},
        {"changes current of numbers", [] {
             wire::ChangesPush::fromMap(QCborMap {{QStringLiteral("listenId"), 1}, {QStringLiteral("sequence"), 1},
                 {QStringLiteral("upserts"), QCborArray {}}, {QStringLiteral("current"), QCborArray {1}}});
         }},
    };
    for (const auto& [name, decode] : cases) {
        try {
            decode();
            ADD_FAILURE() << name << ": decoded";
        } catch (const wire::WireError& e) {
            // The code is checked as well as the type, so a refusal for another reason does not
            // pass.
            EXPECT_EQ(e.code(), "invalid-argument") << name;
        }
    }
}

} // namespace

} // namespace store_messages_test
