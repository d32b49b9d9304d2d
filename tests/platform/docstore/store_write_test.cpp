/*
 * Writes are run against the store that the parameterized fixture opens, and the documents are
 * read back to see what it really holds. The checks lean on two helpers of the fixture: run waits
 * for a task and hands over its result, and errorOf gives the code of a failure, or an empty
 * string when there was none. A refused write is judged twice, by its code and by a read that
 * shows the old contents still there. Values compare by number, so 1 equals 1.0, and where the
 * type matters it is checked apart.
 */
#include "tests/platform/docstore/store_fixture.h"

#include <limits>

using namespace docstore;

namespace {

// One row of the table below: the state to start from, one operation, and the state and error it
// must end with. With no before, nothing is written first, so the operation meets a missing
// document. An empty error means success; a refused write on an existing document repeats before
// as after, to show that nothing changed.
struct WriteCase {
    const char* name;
    std::optional<Map> before;
    std::function<QCoro::Task<>(const DocumentReference&)> write;
    std::optional<Map> after; // nothing: the document is gone
    QString error = {};
};

// Maps are built before the co_await; see app/shared/utils/async.h.
QCoro::Task<> deleteFields(DocumentReference d)
{
    // Deletes by both routes that take a delete marker: a dotted path in an update, then a
    // top-level key in a merge. From base the first step leaves nested as {x: 1} and the second
    // drops name. The reference is a by-value parameter, so the coroutine keeps its own copy
    // across the awaits.
    const Map first {{"nested.y", FieldValue::deleteField()}};
    co_await d.update(first);
    const Map second {{"name", FieldValue::deleteField()}};
    co_await d.set(second, SetOptions::merge());
}

// Each step works on the result of the one before. For tags, [a, b] united with b, c, c gives [a,
// b, c], since elements already present and repeats in the operand are added once; removing a then
// leaves [b, c]. On missing fields a union creates [1], while a remove creates an empty array and
// does not leave the field absent.
QCoro::Task<> arrayOps(DocumentReference d)
{
    const Map steps[] = {
        {{"tags", FieldValue::arrayUnion({"b", "c", "c"})}},
        {{"more", FieldValue::arrayUnion({1})}, {"none", FieldValue::arrayRemove({1})}},
        {{"tags", FieldValue::arrayRemove({"a"})}},
    };
    // One await at a time keeps the order: the removal of a has to see the array the union left.
    for (const Map& step : steps)
        co_await d.update(step);
}

} // namespace

TEST_P(StoreTest, WritesChangeDocumentsAsDocumented)
{
    // The two levels under nested let the cases tell merging from replacing: a deep merge keeps x
    // and y.z, a replacement loses them.
    const Map base {{"name", "Ann"}, {"n", 1}, {"tags", Array {"a", "b"}}, {"nested", Map {{"x", 1}, {"y", Map {{"z", true}}}}}};
    const std::vector<WriteCase> cases = {
        {"set replaces", base, [](DocumentReference d) { return d.set(Map {{"only", 1}}); }, Map {{"only", 1}}},
        {"merge is deep and replaces arrays", base,
            [](DocumentReference d) { return d.set(Map {{"nested", Map {{"y", Map {{"w", 2}}}}}, {"tags", Array {"c"}}}, SetOptions::merge()); },
            Map {{"name", "Ann"}, {"n", 1}, {"tags", Array {"c"}}, {"nested", Map {{"x", 1}, {"y", Map {{"z", true}, {"w", 2}}}}}}},
        {"merge creates a missing document", std::nullopt, [](DocumentReference d) { return d.set(Map {{"a", 1}}, SetOptions::merge()); },
            Map {{"a", 1}}},
        {"merge fields writes only the listed fields", base,
            [](DocumentReference d) {
                // The data holds more than the list names. The new name is ignored because it is
                // not listed, so Ann stays, and only nested.x is written, so nested.y survives
                // although the data's nested map lacks it.
                return d.set(Map {{"name", "Bob"}, {"n", 5}, {"nested", Map {{"x", 9}}}},
                    SetOptions::mergeFields({FieldPath("n"), FieldPath("nested.x")}));
            },
            Map {{"name", "Ann"}, {"n", 5}, {"tags", Array {"a", "b"}}, {"nested", Map {{"x", 9}, {"y", Map {{"z", true}}}}}}},
        {"update takes dotted paths", base, [](DocumentReference d) { return d.update(Map {{"nested.y.z", false}, {"`a.b`", 1}}); },
            Map {{"name", "Ann"}, {"n", 1}, {"tags", Array {"a", "b"}}, {"nested", Map {{"x", 1}, {"y", Map {{"z", false}}}}}, {"a.b", 1}}},
        {"update replaces a map whole", base, [](DocumentReference d) { return d.update(Map {{"nested", Map {{"q", 1}}}}); },
            Map {{"name", "Ann"}, {"n", 1}, {"tags", Array {"a", "b"}}, {"nested", Map {{"q", 1}}}}},
        {"update of a missing document", std::nullopt, [](DocumentReference d) { return d.update(Map {{"a", 1}}); }, std::nullopt,
            QStringLiteral("not-found")},
        {"delete field in update and merge", base,
            deleteFields,
            Map {{"n", 1}, {"tags", Array {"a", "b"}}, {"nested", Map {{"x", 1}}}}},
        {"delete field in a plain set is refused", base, [](DocumentReference d) { return d.set(Map {{"name", FieldValue::deleteField()}}); },
            base, QStringLiteral("invalid-argument")},
        {"array union and remove", base,
            arrayOps,
            Map {{"name", "Ann"}, {"n", 1}, {"tags", Array {"b", "c"}}, {"nested", Map {{"x", 1}, {"y", Map {{"z", true}}}}},
                {"more", Array {1}}, {"none", Array {}}}},
        {"increment keeps integers integral", base,
            [](DocumentReference d) {
                // n goes from 1 to 3. The missing fresh counts as 0 and becomes 3, and so does the
                // text in name, which gives way to 1. The comparison would take 3.0 for 3, so the
                // integer type itself is pinned in IncrementTypesAndServerTimestamps.
                return d.update(Map {{"n", FieldValue::increment(2)}, {"fresh", FieldValue::increment(3)}, {"name", FieldValue::increment(1)}});
            },
            Map {{"name", 1}, {"n", 3}, {"tags", Array {"a", "b"}}, {"nested", Map {{"x", 1}, {"y", Map {{"z", true}}}}}, {"fresh", 3}}},
        // A write that replaces a map replaces it before its transforms run,
        // so they see nothing of the old map; a transform named by its own
        // path, or merged into the map, still starts from the stored value.
        {"transform inside a map an update replaces", Map {{"c", Map {{"n", 5}, {"k", "x"}}}},
            [](DocumentReference d) { return d.update(Map {{"c", Map {{"n", FieldValue::increment(1)}, {"y", 0}}}}); },
            Map {{"c", Map {{"n", 1}, {"y", 0}}}}},
        {"transform inside a map a merge field replaces", Map {{"c", Map {{"n", 5}, {"k", "x"}}}},
            [](DocumentReference d) {
                // The listed field is c itself, so the stored map goes first: n becomes 0 + 1 = 1
                // and not 6, k is lost, and the union starts from no array and gives [1].
                return d.set(Map {{"c", Map {{"n", FieldValue::increment(1)}, {"y", 0}, {"t", FieldValue::arrayUnion({1})}}}},
                    SetOptions::mergeFields({FieldPath("c")}));
            },
            Map {{"c", Map {{"n", 1}, {"y", 0}, {"t", Array {1}}}}}},
        {"transform at a merge field's own path", Map {{"c", Map {{"n", 5}, {"k", "x"}}}},
            [](DocumentReference d) {
                // Here the listed path ends at the transform, so it reads the stored 5 and gives
                // 6, and the neighbour k is untouched.
                return d.set(Map {{"c", Map {{"n", FieldValue::increment(1)}}}}, SetOptions::mergeFields({FieldPath("c.n")}));
            },
            Map {{"c", Map {{"n", 6}, {"k", "x"}}}}},
        {"transform merged into a map", Map {{"c", Map {{"n", 5}, {"k", "x"}}}},
            [](DocumentReference d) { return d.set(Map {{"c", Map {{"n", FieldValue::increment(1)}}}}, SetOptions::merge()); },
            Map {{"c", Map {{"n", 6}, {"k", "x"}}}}},
        {"transform at an update's dotted path", Map {{"c", Map {{"n", 5}, {"k", "x"}}}},
            [](DocumentReference d) { return d.update(Map {{"c.n", FieldValue::increment(1)}}); },
            Map {{"c", Map {{"n", 6}, {"k", "x"}}}}},
        {"remove", base, [](DocumentReference d) { return d.remove(); }, std::nullopt},
        {"remove of a missing document", std::nullopt, [](DocumentReference d) { return d.remove(); }, std::nullopt},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a document of its own, cases/0, cases/1 and so on, so a case that starts
        // from a missing document really finds none.
        const DocumentReference ref = store().collection("cases").doc(QString::number(i++));
        if (c.before)
            run(ref.set(*c.before));
        EXPECT_EQ(errorOf(c.write(ref)), c.error);
        const DocumentSnapshot snap = run(ref.get());
        // Existence is compared before the contents because a missing document reads as an empty
        // map, which would otherwise pass for a document without fields.
        ASSERT_EQ(snap.exists(), c.after.has_value());
        if (c.after) {
            // The maps are compared whole, so a field that should have gone, or one nobody asked
            // for, fails the case too.
            EXPECT_EQ(Value(snap.data()), Value(*c.after)) << Value(snap.data()).debugString().toStdString();
        }
    }
}

TEST_P(StoreTest, IncrementTypesAndServerTimestamps)
{
    const DocumentReference ref = store().doc("t/1");
    run(ref.set(Map {{"i", 1}, {"d", 1.5}}));
    // The three sums cover the type rule: integer plus integer stays an integer (1 + 2 = 3), a
    // double plus an integer is a double (1.5 + 1 = 2.5), and a missing field takes the type of
    // the operand, here a double.
    run(ref.update(Map {{"i", FieldValue::increment(2)}, {"d", FieldValue::increment(1)}, {"j", FieldValue::increment(0.5)}}));
    auto snap = run(ref.get());
    EXPECT_TRUE(snap.get("i").isInteger());
    EXPECT_EQ(snap.get("i").toInteger(), 3);
    EXPECT_TRUE(snap.get("d").isDouble());
    EXPECT_EQ(snap.get("d").toDouble(), 2.5);
    EXPECT_TRUE(snap.get("j").isDouble());

    // Read before the write, as a lower bound. The check below therefore needs a stamp that is
    // neither behind this clock nor cut to a coarser unit, which could put it before this reading.
    const Timestamp before = Timestamp::now();
    run(ref.set(Map {{"at", FieldValue::serverTimestamp()}, {"m", Map {{"at", FieldValue::serverTimestamp()}}}}, SetOptions::merge()));
    snap = run(ref.get());
    ASSERT_TRUE(snap.get("at").isTimestamp());
    EXPECT_GE(*snap.get("at").asTimestamp(), before);
    EXPECT_EQ(snap.get("m.at"), snap.get("at")); // one clock reading per commit
    // The document's update time is that same reading, so a stamped field can be matched with it
    // exactly.
    EXPECT_EQ(snap.updateTime(), *snap.get("at").asTimestamp());
}

TEST_P(StoreTest, EveryValueTypeRoundTripsWithItsType)
{
    // Values chosen for what a careless encoding would lose: 1.0 could come back as an integer,
    // the bytes begin with a zero and so are given with their length, and the text has a character
    // outside the basic plane. The timestamp lies before the epoch with its nanoseconds counted
    // forward: -5 s plus 999'999'999 ns is -4.000000001 s.
    const Map data {{"null", nullptr}, {"bool", true}, {"int", std::numeric_limits<qint64>::min()}, {"double", 1.0},
        {"nan", std::nan("")}, {"ts", Timestamp {-5, 999'999'999}}, {"str", QString::fromUtf8("h\xc3\xa9llo \xf0\x9f\x98\x80")},
        {"bytes", Bytes(QByteArray("\x00\x01\xff", 3))}, {"ref", DocumentPath(QStringLiteral("users/u1"))},
        {"geo", GeoPoint {51.5, -0.12}}, {"arr", Array {1, "two", Map {{"three", 3}}}}, {"map", Map {{"k", Array {}}}}};
    const DocumentReference ref = store().doc("types/all");
    run(ref.set(data));
    const Map back = run(ref.get()).data();
    // The loop below walks only the keys that were written, so an extra field in the result would
    // show up nowhere but here.
    ASSERT_EQ(back.size(), data.size());
    for (const auto& [k, v] : data) {
        SCOPED_TRACE(k.toStdString());
        // The type is compared apart from the value because equality alone would let the double
        // 1.0 return as the integer 1.
        EXPECT_EQ(back.at(k).type(), v.type());
        EXPECT_EQ(back.at(k), v);
    }
}

TEST_P(StoreTest, AddGeneratesIdsAndSubcollectionsOutliveTheirParent)
{
    // The document people/u1 has not been written at this point: a collection can be filled under
    // a document that does not exist.
    const auto contacts = store().collection("people/u1/contacts");
    const DocumentReference a = run(contacts.add(Map {{"n", 1}}));
    const DocumentReference b = run(contacts.add(Map {{"n", 2}}));
    EXPECT_NE(a.id(), b.id());
    for (const auto& ref : {a, b}) {
        EXPECT_EQ(ref.id().size(), 20);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9]{20}$")).match(ref.id()).hasMatch()) << ref.id().toStdString();
        EXPECT_EQ(ref.parent().path(), QStringLiteral("people/u1/contacts"));
    }
    // The parent is created only now and then removed again. Removing it takes that one document,
    // so both contacts must still be listed afterwards.
    run(store().doc("people/u1").set(Map {{"name", "U"}}));
    run(store().doc("people/u1").remove());
    EXPECT_EQ(run(contacts.get()).size(), 2);
    // The parent reference can still be had although its document is gone.
    EXPECT_EQ(contacts.parent()->path(), QStringLiteral("people/u1"));
}

TEST_P(StoreTest, RefusesPathsThatCouldEscape)
{
    const auto users = store().collection("users");
    for (const char* bad : {"", ".", "..", "a/b", "../users"}) {
        SCOPED_TRACE(bad);
        // An id has to be a single plain segment. "a/b" would name something further down and ".."
        // something further up, so neither may be joined to the collection's path.
        EXPECT_THROW(users.doc(QString::fromUtf8(bad)), StoreError);
        EXPECT_THROW(store().doc("users").collection(QString::fromUtf8(bad)), StoreError);
    }
    // A document path alternates collection and id, so it needs an even number of segments, none
    // of them empty or made of dots. "users" has one and is refused for the count; "users/./x/y"
    // has four and is refused for its dot segment alone.
    for (const char* bad : {"users", "users//x", "users/./x/y", "users/x/..", "/users/x", "users/x/"})
        EXPECT_THROW(store().doc(QString::fromUtf8(bad)), StoreError) << bad;
    // The counterpart for collections: their paths have an odd number of segments, so "users/x"
    // names a document. A collection group takes one collection name and not a path.
    EXPECT_THROW(store().collection("users/x"), StoreError);
    EXPECT_THROW(store().collectionGroup("a/b"), StoreError);
    // The loop above has already shown that this id throws; here the error is opened to see that
    // it carries the code and quotes the refused segment.
    try {
        users.doc(QStringLiteral(".."));
    } catch (const StoreError& e) {
        EXPECT_EQ(e.code(), QStringLiteral("invalid-argument"));
        EXPECT_TRUE(e.message().contains(QStringLiteral("..")));
    }
}

TEST_P(StoreTest, BadDocumentsAreRefusedAndChangeNothing)
{
    const DocumentReference ref = store().doc("bad/1");
    // The document that each refused set below would have replaced; finding keep again proves that
    // the set did nothing.
    run(ref.set(Map {{"keep", 1}}));
    Value deep = 1;
    // Twenty-one maps around the number, and the document's own map makes the twenty-second level,
    // past the twenty allowed.
    for (int i = 0; i < 21; ++i)
        deep = Map {{"d", deep}};
    QString loneSurrogate = QStringLiteral("a");
    // The first half of a surrogate pair without its second half has no UTF-8 form, so it can be
    // stored neither as a value nor as a key.
    loneSurrogate += QChar(0xD800);
    // The rows put the bad part at different depths, such as an empty key inside a nested map or
    // an array directly inside another, so a check of the top-level fields alone would not catch
    // them.
    const struct {
        const char* name;
        Map data;
    } cases[] = {
        {"too large", Map {{"blob", Bytes(QByteArray(1024 * 1024 + 1, 'x'))}}},
        {"too deep", Map {{"deep", deep}}},
        {"invalid UTF-8 value", Map {{"s", loneSurrogate}}},
        {"invalid UTF-8 key", Map {{loneSurrogate, 1}}},
        {"empty key", Map {{"m", Map {{"", 1}}}}},
        {"array in array", Map {{"a", Array {Array {1}}}}},
        {"transform in an array", Map {{"a", Array {FieldValue::serverTimestamp()}}}},
        // Past year 9999 the time no longer converts to milliseconds.
        {"time after year 9999", Map {{"t", Timestamp {253402300800, 0}}}},
        {"time before year 1", Map {{"t", Timestamp {-62135596801, 0}}}},
        {"time far past any clock", Map {{"t", Timestamp {std::numeric_limits<qint64>::max(), 0}}}},
        {"nanoseconds out of range", Map {{"t", Timestamp {0, 1'000'000'000}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(errorOf(ref.set(c.data)), QStringLiteral("invalid-argument"));
        // Read again after every case and not once at the end, so a write that slipped through is
        // blamed on the right row.
        EXPECT_EQ(Value(run(ref.get()).data()), Value(Map {{"keep", 1}}));
    }
    // Twenty levels are allowed.
    Value twenty = 1;
    // Nineteen maps here and the document's own make exactly twenty levels.
    for (int i = 0; i < 19; ++i)
        twenty = Map {{"d", twenty}};
    EXPECT_EQ(errorOf(ref.set(Map {{"deep", twenty}})), QString());
    // The two ends of the accepted range: the first second of year 1 and the last nanosecond of
    // year 9999. The refused rows above lie one second outside them.
    EXPECT_EQ(errorOf(ref.set(Map {{"first", Timestamp {-62135596800, 0}}, {"last", Timestamp {253402300799, 999'999'999}}})),
              QString());
    // The keys of an update are parsed as field paths, so two dots in a row leave an empty segment
    // and the write is refused.
    EXPECT_EQ(errorOf(ref.update(Map {{"a..b", 1}})), QStringLiteral("invalid-argument"));
}

TEST_P(StoreTest, SnapshotsLookUpFieldsByPath)
{
    const DocumentReference ref = store().doc("groups/g1");
    // A set takes its keys literally: "x.y" is one key with a dot in it and not a path to y inside
    // x.
    run(ref.set(Map {{"members", Map {{"abc", Map {{"role", "admin"}}}, {"x.y", 1}}}}));
    const auto snap = run(ref.get(Source::Cache));
    EXPECT_EQ(snap.get("members.abc.role").toString(), QStringLiteral("admin"));
    // The dotted key can be reached in two ways: quoted in path text, or handed over as a ready
    // segment that is not parsed at all.
    EXPECT_EQ(snap.get("members.`x.y`").toInteger(), 1);
    EXPECT_EQ(snap.get(FieldPath::of({"members", "x.y"})).toInteger(), 1);
    // A path that breaks off gives null and no error. Since a stored null reads the same, contains
    // is what tells a missing field from a null one.
    EXPECT_TRUE(snap.get("members.nobody.role").isNull());
    EXPECT_TRUE(snap.contains("members.abc"));
    // role holds text, and a path that tries to go on through something other than a map finds
    // nothing.
    EXPECT_FALSE(snap.contains("members.abc.role.deeper"));
    EXPECT_FALSE(snap.metadata().hasPendingWrites);
    // Only a store that keeps a cache answers from one.
    EXPECT_EQ(snap.metadata().isFromCache, isRemote());

    // Reading a missing document is not an error: the snapshot comes back with its id, no data and
    // exists() false.
    const auto missing = run(store().doc("groups/none").get(Source::Server));
    EXPECT_FALSE(missing.exists());
    EXPECT_FALSE(missing.metadata().isFromCache);
    EXPECT_TRUE(missing.data().empty());
    EXPECT_EQ(missing.id(), QStringLiteral("none"));
}

// A refused write that would have started new collections leaves nothing
// of them behind, here or for another connection that starts them next.
TEST_P(StoreTest, ARefusedWriteToNewCollectionsLeavesThemUsable)
{
    auto batch = store().batch();
    batch.set(store().doc("fresh/a"), Map {{"n", 1}});
    batch.set(store().doc("people/u9/fresh/b"), Map {{"n", 2}});
    // An update needs an existing document, so this one makes the commit fail after two sets that
    // would have been fine alone.
    batch.update(store().doc("fresh/missing"), Map {{"n", 3}});
    EXPECT_EQ(errorOf(batch.commit()), QStringLiteral("not-found"));
    EXPECT_FALSE(run(store().doc("fresh/a").get()).exists());

    // The connections take turns: the second starts people/u9/fresh, then the first starts fresh
    // and adds c to the collection the second began. The first had tried to start both in the
    // refused batch.
    auto second = openSecond();
    run(second->doc("people/u9/fresh/b").set(Map {{"n", 20}}));
    run(store().doc("fresh/a").set(Map {{"n", 10}}));
    run(store().doc("people/u9/fresh/c").set(Map {{"n", 30}}));
    // The group gathers a, b and c from both collections, in the order 10, 20, 30; the two plain
    // listings below show that the collections stay apart.
    EXPECT_EQ(ids(store().collectionGroup("fresh").orderBy("n")), (QStringList {"a", "b", "c"}));
    EXPECT_EQ(ids(second->collection("people/u9/fresh")), (QStringList {"b", "c"}));
    EXPECT_EQ(ids(store().collection("fresh")), (QStringList {"a"}));
}

TEST_P(StoreTest, MalformedWritesAreRefusedAndWriteNothing)
{
    const Map stored {{"name", "Ann"}, {"tags", Array {"a"}}, {"c", Map {{"n", 5}, {"k", "x"}}}};
    const struct {
        const char* name;
        // The overlap of c with c.n is given in both orders because either way one field replaces
        // the map that the other writes into. The path cases leave their special characters
        // unquoted, and the last one pairs a bad path with a good field, which must not be written
        // on its own.
        std::function<QCoro::Task<>(const DocumentReference&)> write;
    } cases[] = {
        {"update with no fields", [](DocumentReference d) { return d.update(Map {}); }},
        {"union of a transform", [](DocumentReference d) { return d.update(Map {{"tags", FieldValue::arrayUnion({FieldValue::serverTimestamp()})}}); }},
        {"remove of a map holding a transform",
            [](DocumentReference d) { return d.update(Map {{"tags", FieldValue::arrayRemove({Map {{"t", FieldValue::increment(1)}}})}}); }},
        {"union of a transform in a set", [](DocumentReference d) { return d.set(Map {{"tags", FieldValue::arrayUnion({FieldValue::deleteField()})}}); }},
        {"union of a transform outside the merge fields",
            [](DocumentReference d) {
                // tags is not listed and would not be written, yet it is refused. A plain value
                // outside the list is ignored, but a malformed transform there still fails the
                // write.
                return d.set(Map {{"name", "Bob"}, {"tags", FieldValue::arrayUnion({FieldValue::serverTimestamp()})}},
                    SetOptions::mergeFields({FieldPath("name")}));
            }},
        {"overlapping merge fields",
            [](DocumentReference d) { return d.set(Map {{"c", Map {{"n", 1}}}}, SetOptions::mergeFields({FieldPath("c"), FieldPath("c.n")})); }},
        {"overlapping merge fields, the longer first",
            [](DocumentReference d) { return d.set(Map {{"c", Map {{"n", 1}}}}, SetOptions::mergeFields({FieldPath("c.n"), FieldPath("c")})); }},
        {"merge field missing from the data",
            [](DocumentReference d) { return d.set(Map {{"name", "Bob"}}, SetOptions::mergeFields({FieldPath("name"), FieldPath("gone")})); }},
        {"delete outside the merge fields",
            [](DocumentReference d) {
                // Deleting a field that is not listed could have no effect, so the write is
                // refused and not carried out for name alone.
                return d.set(Map {{"name", "Bob"}, {"tags", FieldValue::deleteField()}}, SetOptions::mergeFields({FieldPath("name")}));
            }},
        {"delete inside a map a merge field replaces",
            [](DocumentReference d) { return d.set(Map {{"c", Map {{"k", FieldValue::deleteField()}}}}, SetOptions::mergeFields({FieldPath("c")})); }},
        {"delete inside a map an update replaces", [](DocumentReference d) { return d.update(Map {{"c", Map {{"k", FieldValue::deleteField()}}}}); }},
        {"overlapping update fields", [](DocumentReference d) { return d.update(Map {{"c", Map {}}, {"c.n", 1}}); }},
        {"update path with ~", [](DocumentReference d) { return d.update(Map {{"a~b", 1}}); }},
        {"update path with *", [](DocumentReference d) { return d.update(Map {{"c.a*b", 1}}); }},
        {"update path with /", [](DocumentReference d) { return d.update(Map {{"a/b", 1}}); }},
        {"update path with [", [](DocumentReference d) { return d.update(Map {{"a[b]", 1}}); }},
        {"update path with ]", [](DocumentReference d) { return d.update(Map {{"name", "Bob"}, {"c.b]", 1}}); }},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DocumentReference ref = store().collection("refused").doc(QString::number(i++));
        run(ref.set(stored));
        EXPECT_EQ(errorOf(c.write(ref)), QStringLiteral("invalid-argument"));
        EXPECT_EQ(Value(run(ref.get()).data()), Value(stored));
    }

    // Quoted, the same keys are written as they are.
    const DocumentReference ref = store().doc("refused/quoted");
    run(ref.set(stored));
    // Only the segment with the special character needs quotes, as in the path through c.
    run(ref.update(Map {{"`a~b`", 1}, {"c.`a*b`", 2}, {"`a/b`", 3}, {"`a[b]`", 4}}));
    const DocumentSnapshot snap = run(ref.get());
    // The fields are looked up by ready segments, so these checks do not depend on the path parser
    // that the update went through.
    EXPECT_EQ(snap.get(FieldPath::of({"a~b"})), Value(1));
    EXPECT_EQ(snap.get(FieldPath::of({"c", "a*b"})), Value(2));
    EXPECT_EQ(snap.get(FieldPath::of({"a/b"})), Value(3));
    EXPECT_EQ(snap.get(FieldPath::of({"a[b]"})), Value(4));
}

// A batch refuses a malformed write when it is queued, so the batch can
// never commit half of what its caller meant.
TEST_P(StoreTest, ABatchRefusesAMalformedWriteWhenItIsQueued)
{
    const DocumentReference ref = store().doc("queued/1");
    run(ref.set(Map {{"n", 1}}));
    auto batch = store().batch();
    // The error comes out of the queuing call itself, before there is a task to wait for, so
    // errorOf is given a function to run.
    EXPECT_EQ(errorOf([&] { batch.update(ref, Map {}); }), QStringLiteral("invalid-argument"));
    // The same field listed twice is a harmless repeat and not an overlap, unlike c together with
    // c.n.
    EXPECT_EQ(errorOf([&] { batch.set(ref, Map {{"n", 2}}, SetOptions::mergeFields({FieldPath("n"), FieldPath("n")})); }), QString());
    EXPECT_EQ(errorOf([&] { batch.set(ref, Map {{"n", 2}, {"m", FieldValue::deleteField()}}, SetOptions::mergeFields({FieldPath("n")})); }),
        QStringLiteral("invalid-argument"));
    // The batch is never committed, so even the set that was accepted into it has not reached the
    // document.
    EXPECT_EQ(Value(run(ref.get()).data()), Value(Map {{"n", 1}}));
}

TEST_P(StoreTest, FieldPathsQuoteWhatTheyCannotSpellPlainly)
{
    // Each segment is checked, not just the first. The last two are faults of quoting: text after
    // a closing quote, and a quote that is never closed.
    for (const char* bad : {"a~b", "a*b", "a/b", "a[b", "a]b", "x.a~b", "`a`~b", "a.`b"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(errorOf([&] { FieldPath p(bad); }), QStringLiteral("invalid-argument"));
    }
    // Segments given one by one may hold what plain text may not, among them the quote and the
    // backslash, which need escaping even inside quotes.
    for (const QStringList& segments : {QStringList {"a~b"}, QStringList {"x", "a*b", "y"}, QStringList {"a/b"}, QStringList {"[0]"},
             QStringList {"a.b", "`q`", "back\\slash"}, QStringList {"plain_1"}}) {
        SCOPED_TRACE(segments.join(u'|').toStdString());
        const FieldPath path = FieldPath::of(segments);
        // The text form has to quote well enough that parsing it again gives the same segments.
        EXPECT_EQ(FieldPath(path.toString()), path) << path.toString().toStdString();
    }
}
