#include "platform/docstore/errors.h"
#include "platform/docstore/local/sqlite_engine.h"
#include "tests/support/test_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace docstore;

namespace {

WriteOperation groupSetTitle(const QString& path, const QString& title)
{
    WriteOperation w;
    w.kind = WriteOperation::Kind::Set;
    w.path = path;
    w.data = Map {{QStringLiteral("title"), Value(title)}};
    return w;
}

WriteOperation groupUpdateTitle(const QString& path, const QString& title)
{
    WriteOperation w = groupSetTitle(path, title);
    w.kind = WriteOperation::Kind::Update;
    return w;
}

QString groupTitleOf(SqliteEngine& engine, const QString& path)
{
    const auto doc = engine.getDocumentNow(path);
    return doc ? doc->data.at(QStringLiteral("title")).toString() : QStringLiteral("<missing>");
}

QString groupErrorCode(const std::exception_ptr& error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const StoreError& e) {
        return e.code();
    } catch (...) {
        return QStringLiteral("<other>");
    }
}

} // namespace

// Each commit of a group is judged on the file as the commits before it in
// the group leave it, and one that fails takes nothing of the others with
// it: a stale precondition, an update of a missing document, a write of the
// same document after a failed one.
TEST(SqliteCommitGroup, EachCommitHoldsOrFailsOnItsOwnInOrder)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("group.db"));
    QStringList heard;
    {
        SqliteEngine engine(file);
        engine.commitNow({groupSetTitle(QStringLiteral("d/a"), QStringLiteral("a0"))});
        const qint64 aVersion = engine.getDocumentNow(QStringLiteral("d/a"))->version;
        engine.setChangeObserver([&heard](const QStringList& paths) { heard << paths; });

        std::vector<GroupedCommit> group(5);
        group[0].writes = {groupUpdateTitle(QStringLiteral("d/a"), QStringLiteral("a1"))};
        group[0].expected = {ReadVersion {QStringLiteral("d/a"), aVersion}};
        // Read before the first commit of the group wrote it.
        group[1].writes = {groupSetTitle(QStringLiteral("d/b"), QStringLiteral("stale"))};
        group[1].expected = {ReadVersion {QStringLiteral("d/a"), aVersion}};
        // Its own first write holds, its second does not: neither is kept.
        group[2].writes = {groupSetTitle(QStringLiteral("d/c"), QStringLiteral("half")),
            groupUpdateTitle(QStringLiteral("d/missing"), QStringLiteral("x"))};
        // Sees the first commit's write.
        group[3].writes = {groupUpdateTitle(QStringLiteral("d/a"), QStringLiteral("a2"))};
        group[3].expected = {ReadVersion {QStringLiteral("d/b"), 0}, ReadVersion {QStringLiteral("d/c"), 0}};
        group[4].writes = {groupSetTitle(QStringLiteral("d/c"), QStringLiteral("c"))};

        const auto outcomes = engine.commitGroupNow(group);
        ASSERT_EQ(outcomes.size(), group.size());
        EXPECT_EQ(groupErrorCode(outcomes[0].error), QString());
        EXPECT_EQ(groupErrorCode(outcomes[1].error), QStringLiteral("aborted"));
        EXPECT_EQ(groupErrorCode(outcomes[2].error), QStringLiteral("not-found"));
        EXPECT_EQ(groupErrorCode(outcomes[3].error), QString());
        EXPECT_EQ(groupErrorCode(outcomes[4].error), QString());
        // Commit times keep the group's order, as versions do.
        EXPECT_LT(outcomes[0].time, outcomes[3].time);
        EXPECT_LT(outcomes[3].time, outcomes[4].time);
        EXPECT_LT(engine.getDocumentNow(QStringLiteral("d/a"))->version, engine.getDocumentNow(QStringLiteral("d/c"))->version);
        // Only what was kept is told.
        heard.sort();
        EXPECT_EQ(heard, (QStringList {QStringLiteral("d/a"), QStringLiteral("d/c")}));

        // A single commit after the group is numbered after it.
        engine.commitNow({groupSetTitle(QStringLiteral("d/e"), QStringLiteral("e"))});
        EXPECT_GT(engine.getDocumentNow(QStringLiteral("d/e"))->version, engine.getDocumentNow(QStringLiteral("d/c"))->version);
    }
    // What the group kept is on disk, and nothing of what it refused.
    SqliteEngine reopened(file);
    EXPECT_EQ(groupTitleOf(reopened, QStringLiteral("d/a")), QStringLiteral("a2"));
    EXPECT_EQ(groupTitleOf(reopened, QStringLiteral("d/b")), QStringLiteral("<missing>"));
    EXPECT_EQ(groupTitleOf(reopened, QStringLiteral("d/c")), QStringLiteral("c"));
    EXPECT_EQ(groupTitleOf(reopened, QStringLiteral("d/e")), QStringLiteral("e"));
}

// Another connection on the file hears of every commit of a group, as it
// does of commits made one at a time.
TEST(SqliteCommitGroup, AnotherConnectionHearsOfTheGroup)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("group.db"));
    SqliteEngine writer(file);
    SqliteEngine reader(file);
    QStringList heard;
    reader.setChangeObserver([&heard](const QStringList& paths) { heard << paths; });
    std::vector<GroupedCommit> group(3);
    for (int i = 0; i < 3; ++i)
        group[i].writes = {groupSetTitle(QStringLiteral("d/g%1").arg(i), QStringLiteral("t"))};
    group[1].expected = {ReadVersion {QStringLiteral("d/g0"), 0}};
    const auto outcomes = writer.commitGroupNow(group);
    EXPECT_EQ(groupErrorCode(outcomes[1].error), QStringLiteral("aborted"));
    reader.pollForChanges();
    heard.sort();
    EXPECT_EQ(heard, (QStringList {QStringLiteral("d/g0"), QStringLiteral("d/g2")}));
    EXPECT_EQ(groupTitleOf(reader, QStringLiteral("d/g2")), QStringLiteral("t"));
}

// An engine closed while a group is synced on another thread: the group
// ends as unavailable once the sync does, and its end touches nothing of
// the closed engine.
TEST(SqliteCommitGroup, AGroupWhoseEngineClosesDuringItsSyncEndsUnavailable)
{
    QTemporaryDir dir;
    auto engine = std::make_unique<SqliteEngine>(dir.filePath(QStringLiteral("closing.db")));
    // The log is open once something was written.
    engine->commitNow({groupSetTitle(QStringLiteral("d/first"), QStringLiteral("t"))}, {});
    std::vector<GroupedCommit> group(2);
    for (int i = 0; i < 2; ++i)
        group[size_t(i)].writes = {groupSetTitle(QStringLiteral("d/c%1").arg(i), QStringLiteral("t"))};
    QCoro::Task<std::vector<CommitOutcome>> pending = engine->commitGroup(group);
    engine.reset();
    const auto outcomes = testing_support::await(std::move(pending));
    ASSERT_EQ(outcomes.size(), 2u);
    for (const CommitOutcome& o : outcomes)
        EXPECT_EQ(groupErrorCode(o.error), QStringLiteral("unavailable"));
}
