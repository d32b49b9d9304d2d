/*
 * Puts ready-made documents into a SqliteEngine through putDocumentsNow and checks that they are
 * kept with the times and versions they carry. One test follows an index, a count and the change
 * observer through a put and a removal; the other checks that a refused document undoes its whole
 * put. Small helpers build the documents and the equality query, and reduce results to paths for
 * comparison.
 */
#include "platform/docstore/errors.h"
#include "platform/docstore/local/sqlite_engine.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace docstore;

namespace {

StoredDocument made(const QString& path, qint64 score, qint64 version, Timestamp created, Timestamp updated)
{
    StoredDocument d;
    d.path = path;
    d.data = Map {{QStringLiteral("score"), Value(score)}};
    d.createTime = created;
    d.updateTime = updated;
    d.version = version;
    return d;
}

QueryDefinition scoreIs(qint64 score)
{
    QueryDefinition q;
    q.collectionPath = QStringLiteral("games");
    q.filters.push_back(Filter::field(FieldPath("score"), Op::Equal, Value(score)));
    return q;
}

// Keeps the order of the results, so comparisons against it check the order as well as the
// membership.
QStringList pathsOf(const std::vector<StoredDocument>& docs)
{
    QStringList out;
    for (const auto& d : docs)
        out << d.path;
    return out;
}

} // namespace

// A cache of another store keeps that store's times and versions, and its
// indexes must follow documents put and removed that way, or queries served
// from it answer with what is no longer there.
TEST(SqliteEnginePutDocuments, KeepsTimesAndVersionsAndTheIndexesAndTellsTheObserver)
{
    QTemporaryDir dir;
    SqliteEngine engine(dir.filePath(QStringLiteral("cache.db")));
    // One entry per call of the observer, not one flat list, so that the number of notices can be
    // checked too.
    std::vector<QStringList> heard;
    engine.setChangeObserver([&](const QStringList& paths) { heard.push_back(paths); });

    WriteOperation first;
    first.path = QStringLiteral("games/a");
    first.data = Map {{QStringLiteral("score"), Value(1)}};
    engine.commitNow({first});
    // Builds the index on score, so that later queries walk its entries.
    EXPECT_EQ(pathsOf(engine.runQueryNow(scoreIs(1))), QStringList {QStringLiteral("games/a")});
    // The index has to be complete before the put below, which is meant to test that its entries
    // follow the documents.
    engine.finishIndexBuilds();
    // Drops the notice of the commit above, so that heard[0] is the first put.
    heard.clear();

    const Timestamp created {1700000000, 5}, updated {1700000100, 7};
    engine.putDocumentsNow({made(QStringLiteral("games/a"), 2, 41, created, updated), made(QStringLiteral("games/b"), 2, 42, created, created)}, {});
    const auto a = engine.getDocumentNow(QStringLiteral("games/a"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->version, 41);
    EXPECT_EQ(a->createTime, created);
    EXPECT_EQ(a->updateTime, updated);
    EXPECT_EQ(a->data.at(QStringLiteral("score")).toInteger(), 2);
    // The document moved from score 1 to 2, so an index entry left behind under 1 would show up
    // here.
    EXPECT_TRUE(engine.runQueryNow(scoreIs(1)).empty());
    EXPECT_EQ(pathsOf(engine.runQueryNow(scoreIs(2))), (QStringList {QStringLiteral("games/a"), QStringLiteral("games/b")}));
    EXPECT_EQ(engine.countNow(scoreIs(2)), 2);

    // Of these three paths one holds a document. The other two must neither fail the call nor be
    // told, hence the single path in heard[1].
    engine.putDocumentsNow({}, {QStringLiteral("games/a"), QStringLiteral("games/missing"), QStringLiteral("nowhere/x")});
    EXPECT_FALSE(engine.getDocumentNow(QStringLiteral("games/a")));
    EXPECT_EQ(pathsOf(engine.runQueryNow(scoreIs(2))), QStringList {QStringLiteral("games/b")});

    // Only what changed is told; nothing at all changes nothing.
    engine.putDocumentsNow({}, {});
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0], (QStringList {QStringLiteral("games/a"), QStringLiteral("games/b")}));
    EXPECT_EQ(heard[1], QStringList {QStringLiteral("games/a")});
}

// The valid document stands first in the list, so a put that stored documents one by one without
// undoing them would leave it behind.
TEST(SqliteEnginePutDocuments, ARefusedDocumentLeavesTheWholePutUndone)
{
    QTemporaryDir dir;
    SqliteEngine engine(dir.filePath(QStringLiteral("cache.db")));
    StoredDocument bad = made(QStringLiteral("games/bad"), 1, 1, {}, {});
    bad.data[QString()] = Value(1); // an empty key is no field
    try {
        engine.putDocumentsNow({made(QStringLiteral("games/good"), 1, 1, {}, {}), bad}, {});
        ADD_FAILURE() << "an empty key was stored";
    } catch (const StoreError& e) {
        EXPECT_EQ(e.code(), QStringLiteral("invalid-argument"));
    }
    EXPECT_FALSE(engine.getDocumentNow(QStringLiteral("games/good")));
    // This path has three segments, where the documents stored above have two, and is refused as
    // well.
    EXPECT_THROW(engine.putDocumentsNow({made(QStringLiteral("not/a/document"), 1, 1, {}, {})}, {}), StoreError);
}
