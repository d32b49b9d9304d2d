/*
 * Sends requests that lie exactly on a limit and just past it, and tells apart two ways of being
 * refused. A frame nested too deeply or holding too many containers is turned away before parsing:
 * the connection closes and no answer comes. A document too deep or too large for the store gets
 * an error answer, and the connection stays open. The helpers build values and queries of a chosen
 * depth and measure the finished frame, which ties the store's limits to the frame's. Afterwards
 * the store is read to see that refused writes left nothing.
 */
#include "tests/server/server_fixture.h"

#include "platform/docstore/document_ops.h"
#include "platform/docstore/field_value.h"
#include "platform/wire/store_messages.h"

using docstore::Array;
using docstore::Map;
using docstore::Value;
namespace ops = wire::ops;

namespace {

// How deep the frame's arrays and maps go, as the server's reader counts.
int nesting(const QCborValue& v)
{
    int inner = 0;
    if (v.isArray()) {
        for (const QCborValue& e : v.toArray())
            inner = std::max(inner, nesting(e));
        return inner + 1;
    }
    if (v.isMap()) {
        const QCborMap m = v.toMap();
        for (auto it = m.cbegin(); it != m.cend(); ++it)
            inner = std::max(inner, nesting(it.value()));
        return inner + 1;
    }
    if (v.isTag())
        return nesting(v.taggedValue());
    return 0;
}

// A value `levels` deep when it stands where a document's field does
// (depth 1): maps around an empty one, the deepest the store allows being
// an empty container at its last level.
Value deepValue(int levels)
{
    // The empty map is the first level and each turn wraps one more around it: levels = 3 gives
    // {in: {in: {}}}.
    Value v = Map {};
    for (int i = 1; i < levels; ++i)
        v = Map {{QStringLiteral("in"), v}};
    return v;
}

// A query on "notes" whose filter is and-ed as deep as a query may go, down
// to an "in" whose listed values reach `levels`.
docstore::QueryDefinition deepQuery(int levels)
{
    docstore::QueryDefinition q;
    q.collectionPath = QStringLiteral("notes");
    auto f = docstore::Filter::field(docstore::FieldPath(QStringLiteral("tag")), docstore::Op::In, Array {deepValue(levels)});
    // Each and-filter holds just the one before it, so the query gets deeper by kMaxFilterDepth
    // steps without getting wider.
    for (int i = 0; i < wire::kMaxFilterDepth; ++i)
        f = docstore::Filter::andOf({f});
    q.filters = {f};
    return q;
}

QCborMap listenArgs(qint64 listenId, const docstore::QueryDefinition& q)
{
    wire::ListenArgs args;
    args.listenId = listenId;
    args.query = q;
    return args.toMap();
}

QCborMap frameOf(qint64 id, const QString& op, const QCborMap& args) { return wire::Request {id, op, args}.toMap(); }

} // namespace

TEST(OrvelloServerFrameBounds, RequestsAtTheStoresDepthPassAndOneLevelMoreInTheFrameIsRefusedBeforeParsing)
{
    ServerFixture f;
    const auto writer = f.signedUpClient(QStringLiteral("deep@example.com"));
    const int depth = docstore::ops::kMaxDepth;

    // Both fields end at the same depth. The array that arrayUnion fills is a level of its own, so
    // its element is built one level shorter.
    Map deepDoc {{QStringLiteral("tag"), 1}, {QStringLiteral("deep"), deepValue(depth)},
        {QStringLiteral("grown"), docstore::FieldValue::arrayUnion({deepValue(depth - 1)})}};
    const QCborMap commitAtDepth = frameOf(1, ops::kCommit,
        commitArgs(QStringLiteral("c-deep"), QCborArray {setWrite(QStringLiteral("notes/deep"), deepDoc)}));
    Map tooDeepDoc {{QStringLiteral("deep"), deepValue(depth + 1)}};
    const QCborMap commitPastDepth = frameOf(2, ops::kCommit,
        commitArgs(QStringLiteral("c-too-deep"), QCborArray {setWrite(QStringLiteral("notes/too-deep"), tooDeepDoc)}));
    const QCborMap queryAtDepth = frameOf(3, ops::kQuery, wire::QueryArgs {deepQuery(depth)}.toMap());
    const QCborMap listenAtDepth = frameOf(4, ops::kListen, listenArgs(1, deepQuery(depth)));
    const QCborMap listenPastDepth = frameOf(5, ops::kListen, listenArgs(2, deepQuery(depth + 1)));

    // The deepest request there is reaches the frame's bound exactly.
    EXPECT_EQ(nesting(listenAtDepth), wire::kMaxFrameNesting);
    EXPECT_EQ(nesting(listenPastDepth), wire::kMaxFrameNesting + 1);
    // This frame is over the store's limit but under the frame's, so its refusal has to come from
    // the store.
    EXPECT_LT(nesting(commitPastDepth), wire::kMaxFrameNesting);

    const struct {
        const char* name;
        QCborMap frame;
        QString code; // empty: answered with a result; "closed": no answer
    } cases[] {
        {"a commit of a document at the store's depth", commitAtDepth, {}},
        // The store's own refusal, with an answer: the frame was read.
        {"a commit one level past the store's depth", commitPastDepth, QStringLiteral("invalid-argument")},
        {"a query with filter values at the store's depth", queryAtDepth, {}},
        {"a listener on that query", listenAtDepth, {}},
        {"a listener one level deeper", listenPastDepth, QStringLiteral("closed")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto client = f.signedUpClient(QStringLiteral("%1@example.com").arg(&c - cases));
        const qint64 id = c.frame.value(QLatin1String("id")).toInteger();
        // Sent as raw bytes because the frame is already complete with its id; the answer is then
        // matched by that same id.
        client->sendRaw(wire::encodeFrame(c.frame));
        if (c.code == QLatin1String("closed")) {
            ASSERT_TRUE(client->waitClosed());
            EXPECT_EQ(client->closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
            continue;
        }
        const wire::Response r = client->waitResponse(id);
        EXPECT_EQ(errorCode(r).toStdString(), c.code.toStdString()) << (r.error ? r.error->message.toStdString() : "");
        EXPECT_FALSE(client->closed());
    }
    // What passed is what the store holds.
    const auto got = writer->call(ops::kGet, pathArgs(QStringLiteral("notes/deep")));
    ASSERT_FALSE(got.isError());
    EXPECT_FALSE(got.result.toMap().value(QLatin1String("doc")).isNull());
    // A refusal alone would not show that nothing was stored, so the document is looked for as
    // well.
    const auto none = writer->call(ops::kGet, pathArgs(QStringLiteral("notes/too-deep")));
    EXPECT_TRUE(none.result.toMap().value(QLatin1String("doc")).isNull());
}

TEST(OrvelloServerFrameBounds, AFrameOfMoreContainersThanTheSettingIsRefusedBeforeParsing)
{
    ServerFixture f;
    const qsizetype limit = orvello::server::ServerLimits {}.maxFrameContainers;
    // Pins the default, so a change of the setting is noticed here.
    ASSERT_EQ(limit, 65536);
    // The frame, its args and the list count besides the empty arrays.
    const auto frame = [](qsizetype arrays) {
        QCborArray pad;
        for (qsizetype i = 0; i < arrays; ++i)
            pad.append(QCborArray());
        return wire::encodeFrame(
            frameOf(1, ops::kHello, QCborMap {{QLatin1String("version"), 1}, {QLatin1String("pad"), pad}}));
    };
    TestClient within(f.url());
    // 65533 empty arrays and the three containers around them make 65536, exactly the limit.
    within.sendRaw(frame(limit - 3));
    EXPECT_FALSE(within.waitResponse(1).isError());
    EXPECT_FALSE(within.closed());

    TestClient over(f.url());
    // One array more makes 65537 and the frame is refused.
    over.sendRaw(frame(limit - 2));
    ASSERT_TRUE(over.waitClosed());
    EXPECT_EQ(over.closeCode(), QWebSocketProtocol::CloseCodePolicyViolated);
}

TEST(OrvelloServerFrameBounds, ADocumentOverTheStoresSizeIsRefusedAndNothingIsWritten)
{
    ServerFixture f;
    const auto c = f.signedUpClient(QStringLiteral("big@example.com"));
    // Each x is one byte in UTF-8, so this text is over the limit before names or other fields are
    // counted.
    const QString big(docstore::ops::kMaxDocumentBytes + 1, u'x');
    ASSERT_FALSE(c->call(ops::kCommit,
                       commitArgs(QStringLiteral("c1"), QCborArray {setWrite(QStringLiteral("notes/n1"), Map {{QStringLiteral("text"), QStringLiteral("small")}})}))
                     .isError());

    docstore::WriteOperation grow;
    // A merge keeps the existing "text" field, so the document that would result is the small one
    // with the big text added.
    grow.kind = docstore::WriteOperation::Kind::Merge;
    grow.path = QStringLiteral("notes/n1");
    grow.data = Map {{QStringLiteral("more"), big}};
    const struct {
        const char* name;
        QCborArray writes;
    } cases[] {
        {"a new document", QCborArray {setWrite(QStringLiteral("notes/n2"), Map {{QStringLiteral("text"), big}})}},
        {"an update that grows one past the size", QCborArray {wire::toCbor(grow)}},
        // Nothing of a commit is kept when one of its writes is refused.
        {"beside a small write", QCborArray {setWrite(QStringLiteral("notes/n3"), Map {{QStringLiteral("text"), 1}}),
                                     setWrite(QStringLiteral("notes/n2"), Map {{QStringLiteral("text"), big}})}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // The index gives each commit an id of its own, so none can be taken for a repeat of an
        // earlier one.
        const auto r = c->call(ops::kCommit, commitArgs(QStringLiteral("c-%1").arg(&k - cases), k.writes));
        ASSERT_TRUE(r.isError());
        EXPECT_EQ(r.error->code, QStringLiteral("invalid-argument"));
        EXPECT_TRUE(r.error->message.contains(QStringLiteral("too large"))) << r.error->message.toStdString();
        EXPECT_FALSE(c->closed());
    }
    // The first document still holds just its small text: the refused merge added no "more" field.
    const auto n1 = c->call(ops::kGet, pathArgs(QStringLiteral("notes/n1")));
    const auto data = wire::storedDocumentFromCbor(n1.result.toMap().value(QLatin1String("doc"))).data;
    EXPECT_EQ(data, (Map {{QStringLiteral("text"), QStringLiteral("small")}}));
    // n3 was a valid write, listed ahead of the oversized one in the same commit, and must be
    // missing too.
    for (const char* path : {"notes/n2", "notes/n3"})
        EXPECT_TRUE(c->call(ops::kGet, pathArgs(QString::fromLatin1(path))).result.toMap().value(QLatin1String("doc")).isNull()) << path;
}
