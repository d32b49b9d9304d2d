/*
 * Checks the store's limits on nesting depth and on ids: values past the limits must fail with
 * "invalid-argument", and the largest accepted ones must still work. The parameterised tests build
 * an oversized value or id, send it through the public store calls and then straight to
 * storageEngine(), so a check made in only one of the two layers would show. They then read or
 * count documents to see that refused writes left nothing behind. The teardown test needs no store
 * and works on a Value alone.
 */
#include "tests/platform/docstore/store_fixture.h"

#include "platform/docstore/document_ops.h"

using namespace docstore;

namespace {

// `levels` maps inside each other around a number; built and freed
// without recursion by the caller's loop and the value itself.
Value nested(int levels)
{
    // nested(0) is the plain number 1 and nested(2) is {"d": {"d": 1}}; each turn wraps the value
    // so far in one more map.
    Value v = 1;
    for (int i = 0; i < levels; ++i)
        v = Map {{"d", v}};
    return v;
}

// Gives a field path of that many segments, so dotted(3) is "d.d.d". As an update key, each
// segment before the last stands for one level of map.
QString dotted(int segments)
{
    QStringList parts;
    for (int i = 0; i < segments; ++i)
        parts << QStringLiteral("d");
    return parts.join(u'.');
}

} // namespace

// Far too deep to walk recursively: every way in refuses it before any
// step of the write looks inside it, and the document stays as it was.
TEST_P(StoreTest, DeepValuesAreRefusedByEveryWriteBeforeAnythingWalksThem)
{
    const DocumentReference ref = store().doc("deep/1");
    run(ref.set(Map {{"keep", 1}}));
    const Value deep = nested(20'000);
    const Value mergeDeep = nested(10'000);
    // Each write is held as a function so that it runs inside the loop below, under its own trace
    // name and after the document was checked for the case before it.
    const struct {
        const char* name;
        std::function<QString()> write;
    } cases[] = {
        {"set", [&] { return errorOf(ref.set(Map {{"v", deep}})); }},
        {"set inside an array", [&] { return errorOf(ref.set(Map {{"v", Array {deep}}})); }},
        {"merge", [&] { return errorOf(ref.set(Map {{"v", mergeDeep}}, SetOptions::merge())); }},
        {"merge fields", [&] { return errorOf(ref.set(Map {{"v", deep}}, SetOptions::mergeFields({FieldPath("v")}))); }},
        {"merge field of many segments",
            [&] { return errorOf(ref.set(Map {{"d", 1}}, SetOptions::mergeFields({FieldPath(dotted(20'000))}))); }},
        {"update", [&] { return errorOf(ref.update(Map {{"v", deep}})); }},
        {"update of a dotted field", [&] { return errorOf(ref.update(Map {{"a.b", nested(19)}})); }},
        {"update path of many segments", [&] { return errorOf(ref.update(Map {{dotted(20'000), 1}})); }},
        {"array union element", [&] { return errorOf(ref.update(Map {{"tags", FieldValue::arrayUnion({deep})}})); }},
        {"array remove element", [&] { return errorOf(ref.update(Map {{"tags", FieldValue::arrayRemove({deep})}})); }},
        {"batch", [&] { return testing_support::errorCodeOf([&] { store().batch().set(ref, Map {{"v", deep}}); }); }},
        {"batch update", [&] { return testing_support::errorCodeOf([&] { store().batch().update(ref, Map {{"v", deep}}); }); }},
        {"transaction",
            [&] {
                // A coroutine lambda reaches its captures through the lambda object, so body is a
                // named local that stays alive while errorOf waits for the transaction.
                auto body = [&](Transaction& tx) -> QCoro::Task<> {
                    tx.set(ref, Map {{"v", deep}});
                    // Nothing is awaited here, so this statement is what makes the lambda a
                    // coroutine.
                    co_return;
                };
                return errorOf(store().runTransaction(body));
            }},
        {"engine commit",
            [&] {
                // Goes round the reference and batch classes, so the refusal has to come from the
                // engine's own commit.
                WriteOperation w;
                w.path = ref.path();
                w.data = Map {{"v", deep}};
                return testing_support::errorCodeOf([&] { run(storageEngine().commit({w}, {})); });
            }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.write(), QStringLiteral("invalid-argument"));
        // Read back after each case, so a write that was refused but still changed the document is
        // caught under that case's name.
        EXPECT_EQ(Value(run(ref.get()).data()), Value(Map {{"keep", 1}}));
    }
    // The limit itself stays where it was: a dotted update reaching level 20.
    EXPECT_EQ(errorOf(ref.update(Map {{"a.b", nested(18)}})), QString());
}

TEST_P(StoreTest, DeepQueryValuesAreRefused)
{
    // The document gives the filters a stored map to compare with, and n = 1 satisfies the first
    // branch of the "or" case, so a match there must not hide the deep value in the second.
    run(store().doc("deep/1").set(Map {{"m", nested(5)}, {"n", 1}}));
    const Value deep = nested(20'000);
    const CollectionReference c = store().collection("deep");
    const struct {
        const char* name;
        // Building these queries must not throw; the refusal is expected when they are run.
        Query query;
    } cases[] = {
        {"equality", c.where("m", Op::Equal, deep)},
        {"inequality", c.where("m", Op::NotEqual, deep)},
        {"in", c.where("m", Op::In, Array {deep})},
        {"not in", c.where("m", Op::NotIn, Array {deep})},
        {"array contains", c.where("m", Op::ArrayContains, deep)},
        {"array contains any", c.where("m", Op::ArrayContainsAny, Array {deep})},
        {"inside an or", c.where(Filter::orOf({Filter::field("n", Op::Equal, 1), Filter::field("m", Op::Equal, deep)}))},
        {"cursor", c.orderBy("m").startAt({deep})},
        {"one level past the limit", c.where("m", Op::Equal, nested(20))},
    };
    for (const auto& q : cases) {
        SCOPED_TRACE(q.name);
        EXPECT_EQ(errorOf(q.query.get()), QStringLiteral("invalid-argument"));
        EXPECT_EQ(errorOf(q.query.count()), QStringLiteral("invalid-argument"));
        EXPECT_EQ(testing_support::errorCodeOf([&] { (void)run(storageEngine().runQuery(q.query.definition())); }), QStringLiteral("invalid-argument"));
    }
    // A value as deep as a field can hold still matches.
    EXPECT_EQ(ids(c.where("m", Op::Equal, nested(5))), QStringList {"1"});
    // Nineteen maps put the number at level 20, the deepest allowed; nested(20) in the table above
    // is one too many.
    EXPECT_EQ(errorOf(c.where("m", Op::Equal, nested(19)).get()), QString());
    // The list handed to In is not counted as a level, so its elements may be as deep as a value
    // compared directly.
    EXPECT_EQ(errorOf(c.where("m", Op::In, Array {nested(19)}).get()), QString());
}

// Freeing does not recurse once per level either, so even a value nested
// far past anything the store accepts is freed; a part still held elsewhere
// outlives it.
TEST(ValueTeardown, FreesAValueNestedFarPastTheStackAndKeepsSharedParts)
{
    Value kept;
    {
        Value deep = nested(200'000);
        const Value copy = deep;
        // Two steps down from the top, kept holds the remaining 199,998 levels and is declared
        // outside the block to outlive both deep and copy.
        kept = deep.toMap().at(QStringLiteral("d")).toMap().at(QStringLiteral("d"));
        // Drops one holder while copy still has the whole value; the end of the block then drops
        // copy, leaving kept as the holder of the inner levels.
        deep = 0;
    }
    int levels = 0;
    // Walks by pointer in a loop, since a recursive count could exhaust the stack at this depth.
    for (const Value* v = &kept; v->isMap(); v = &v->toMap().at(QStringLiteral("d")))
        ++levels;
    EXPECT_EQ(levels, 200'000 - 2);
}

// Half of a surrogate pair has no UTF-8 form: stored, each of these ids
// would become the same "x?" and reach one document.
TEST_P(StoreTest, IdsThatAreNotValidUnicodeAreRefusedInsteadOfSharingADocument)
{
    const CollectionReference c = store().collection("ids");
    for (int i = 0; i < 17; ++i) {
        QString id = QStringLiteral("x");
        // Even turns add a lone high surrogate and odd turns a lone low one: 0xD800 for i = 0,
        // 0xDC01 for i = 1.
        id += QChar(char16_t(i % 2 ? 0xDC00 + i : 0xD800 + i));
        SCOPED_TRACE(i);
        // Only the reference is built, with no read or write, so the id has to be refused at that
        // point. The next checks put it in a path, a collection, a subcollection and a collection
        // group.
        EXPECT_EQ(testing_support::errorCodeOf([&] { (void)c.doc(id); }), QStringLiteral("invalid-argument"));
        EXPECT_EQ(testing_support::errorCodeOf([&] { (void)store().doc(QStringLiteral("ids/") + id); }), QStringLiteral("invalid-argument"));
        EXPECT_EQ(testing_support::errorCodeOf([&] { (void)store().collection(id); }), QStringLiteral("invalid-argument"));
        EXPECT_EQ(testing_support::errorCodeOf([&] { (void)store().doc("users/u1").collection(id); }), QStringLiteral("invalid-argument"));
        EXPECT_EQ(testing_support::errorCodeOf([&] { (void)store().collectionGroup(id); }), QStringLiteral("invalid-argument"));
        WriteOperation w;
        w.path = QStringLiteral("ids/") + id;
        w.data = Map {{"n", i}};
        EXPECT_EQ(testing_support::errorCodeOf([&] { run(storageEngine().commit({w}, {})); }), QStringLiteral("invalid-argument"));
    }
    // The engine commits above aimed at this collection too, so a zero count shows that none of
    // them stored a document.
    EXPECT_EQ(run(c.count()), 0);
    // A whole pair is a character like any other.
    const QString emoji = QString::fromUtf8("x\xF0\x9F\x98\x80");
    run(c.doc(emoji).set(Map {{"n", 1}}));
    EXPECT_EQ(ids(c), QStringList {emoji});
}

TEST_P(StoreTest, IdsAreLimitedTo1500BytesOfUtf8)
{
    // The limit counts encoded bytes, not characters: 500 × 3 and 375 × 4 both give exactly 1500
    // and pass, while 751 characters of two bytes give 1502 and fail.
    const struct {
        const char* name;
        QString id;
        bool accepted;
    } cases[] = {
        {"1500 ASCII bytes", QString(1500, u'a'), true},
        {"1501 ASCII bytes", QString(1501, u'a'), false},
        {"500 three-byte characters", QString(500, QChar(0x20AC)), true},
        {"1502 bytes of two-byte characters", QString(751, QChar(0xE9)), false},
        {"375 four-byte pairs", QString::fromUtf8("\xF0\x9F\x98\x80").repeated(375), true},
        {"376 four-byte pairs", QString::fromUtf8("\xF0\x9F\x98\x80").repeated(376), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString expected = c.accepted ? QString() : QStringLiteral("invalid-argument");
        EXPECT_EQ(testing_support::errorCodeOf([&] { run(store().collection("long").doc(c.id).set(Map {{"n", 1}})); }), expected);
        EXPECT_EQ(testing_support::errorCodeOf([&] { (void)store().collection(c.id); }), expected);
        // Written to a collection of its own, so that the final count of "long" covers only the
        // documents set through the store.
        WriteOperation w;
        w.path = QStringLiteral("long2/") + c.id;
        EXPECT_EQ(testing_support::errorCodeOf([&] { run(storageEngine().commit({w}, {})); }), expected);
    }
    // One document for each of the three accepted ids.
    EXPECT_EQ(run(store().collection("long").count()), 3);
}
