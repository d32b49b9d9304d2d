// The start-up purge on a real store: deleted tasks past their end go with
// their comments and recordings, everything else stays.
#include "app/features/todo/repositories/todo_repository.h"
#include "app/shared/utils/clock.h"

#include "tests/support/app_fixture.h"

using namespace orvello;
using testing_support::await;
using testing_support::errorCodeOf;

namespace {

// The cases write task documents directly, so the deleted flag and the end can be combined freely,
// and they pin the clock to now_, from which the ends are counted.
class TodoPurgeTest : public AppFixture {
protected:
    void TearDown() override
    {
        // The clock is shared by the whole test binary, so a pinned time has to be released even
        // when a test fails midway.
        Clock::reset();
        AppFixture::TearDown();
    }

    // A task document as the list screen leaves it, with the bin's fields
    // given by the case.
    void purgeTask(const QString& listId, const char* id, bool deleted, std::optional<QDateTime> expires)
    {
        docstore::Map data = {{QStringLiteral("title"), QString::fromLatin1(id)},
            {QStringLiteral("status"), QStringLiteral("not_started")}};
        // A flag or end that does not apply is left out, not written as false or null, so the
        // purge also has to cope with missing keys.
        if (deleted)
            data[QStringLiteral("deleted")] = true;
        if (expires)
            data[QStringLiteral("expiresAt")] = docstore::Timestamp::fromDateTime(*expires);
        put(QStringLiteral("todoLists/%1/tasks/%2").arg(listId, QString::fromLatin1(id)), std::move(data));
    }
    QString taskPath(const QString& listId, const char* id) const
    {
        return QStringLiteral("todoLists/%1/tasks/%2").arg(listId, QString::fromLatin1(id));
    }

    const QDateTime now_ = QDateTime(QDate(2025, 3, 20), QTime(9, 0));
};

// A task goes only if it is marked deleted, has an end, that end has passed, and the user is a
// member of its list. Each task kept here breaks one of these conditions.
TEST_F(TodoPurgeTest, RemovesOnlyDeletedTasksPastTheirEndInTheUsersLists)
{
    const QString ada = signUp(QStringLiteral("ada@example.org")).uid;
    const TodoRepository repository;
    const QString mine = await(repository.createList(QStringLiteral("Chores"), 0xFF4CAF50));
    Clock::setFixed(now_);

    purgeTask(mine, "expired", true, now_.addSecs(-60));
    purgeTask(mine, "waiting", true, now_.addDays(3));
    // Deleted but without an end: there is no moment it could be past, so it stays.
    purgeTask(mine, "noEnd", true, std::nullopt);
    // Restored by hand while its old end stayed: it is no longer in the bin.
    purgeTask(mine, "restored", false, now_.addDays(-1));
    put(taskPath(mine, "expired") + QStringLiteral("/comments/c1"), {{QStringLiteral("text"), QStringLiteral("hi")}});
    const QString note = QStringLiteral("todo_voice_notes/%1/%2/expired/1.m4a").arg(ada, mine);
    // A real file is stored, so that the check below can tell a recording that was removed from
    // one that never existed.
    static_cast<void>(await(storage_->putData(note, QByteArray("bytes"))));
    // The comment knows its recording by download URL, and this is the link between the two that
    // the purge has to follow.
    put(taskPath(mine, "expired") + QStringLiteral("/comments/c2"),
        {{QStringLiteral("isVoiceNote"), true}, {QStringLiteral("audioUrl"), await(storage_->downloadUrl(note))}});
    put(taskPath(mine, "waiting") + QStringLiteral("/comments/c3"), {{QStringLiteral("text"), QStringLiteral("keep")}});

    // A list shared with Ada by someone else is hers to purge too; one she
    // is not a member of is not.
    put(QStringLiteral("todoLists/shared"),
        {{QStringLiteral("name"), QStringLiteral("Flat")}, {QStringLiteral("createdBy"), QStringLiteral("bob")},
            {QStringLiteral("members"), docstore::Array{QStringLiteral("bob"), ada}}});
    purgeTask(QStringLiteral("shared"), "old", true, now_.addDays(-2));
    put(QStringLiteral("todoLists/foreign"),
        {{QStringLiteral("name"), QStringLiteral("Bob's")}, {QStringLiteral("createdBy"), QStringLiteral("bob")},
            {QStringLiteral("members"), docstore::Array{QStringLiteral("bob")}}});
    purgeTask(QStringLiteral("foreign"), "old", true, now_.addDays(-2));

    // Counts tasks, not comments or files: "expired" in the own list and "old" in the shared one
    // make two.
    EXPECT_EQ(await(repository.purgeExpiredTasks()), 2);

    EXPECT_FALSE(exists(taskPath(mine, "expired")));
    // Comments are documents with paths of their own, so their removal is checked apart from that
    // of the task.
    EXPECT_FALSE(exists(taskPath(mine, "expired") + QStringLiteral("/comments/c1")));
    EXPECT_FALSE(exists(taskPath(mine, "expired") + QStringLiteral("/comments/c2")));
    EXPECT_EQ(errorCodeOf(storage_->metadata(note)), QStringLiteral("object-not-found"));
    EXPECT_FALSE(exists(taskPath(QStringLiteral("shared"), "old")));
    for (const char* kept : {"waiting", "noEnd", "restored"})
        EXPECT_TRUE(exists(taskPath(mine, kept))) << kept;
    EXPECT_TRUE(exists(taskPath(mine, "waiting") + QStringLiteral("/comments/c3")));
    EXPECT_TRUE(exists(taskPath(QStringLiteral("foreign"), "old")));
    EXPECT_TRUE(exists(QStringLiteral("todoLists/") + mine));

    // Nothing is left to go: a second start removes nothing more.
    EXPECT_EQ(await(repository.purgeExpiredTasks()), 0);
}

// Deletes through the repository instead of writing the fields by hand, so the end that
// deleteTask() stores and the end that the purge reads are tested against each other.
TEST_F(TodoPurgeTest, ATaskDeletedThroughTheRepositoryGoesOnceItsFourteenDaysAreOver)
{
    signUp(QStringLiteral("ada@example.org"));
    const TodoRepository repository;
    const QString listId = await(repository.createList(QStringLiteral("Chores"), 0xFF4CAF50));
    const QString taskId = await(repository.createTask(listId, QStringLiteral("Bins"), std::nullopt));
    Clock::setFixed(now_);
    await(repository.deleteTask(listId, taskId));
    const QString path = QStringLiteral("todoLists/%1/tasks/%2").arg(listId, taskId);

    // Deleted on 20 March at 09:00, the task is due to go on 3 April at 09:00. One second before,
    // it is kept; one second after, further down, it is removed.
    Clock::setFixed(now_.addDays(14).addSecs(-1));
    EXPECT_EQ(await(repository.purgeExpiredTasks()), 0);
    EXPECT_TRUE(exists(path));

    Clock::setFixed(now_.addDays(14).addSecs(1));
    EXPECT_EQ(await(repository.purgeExpiredTasks()), 1);
    EXPECT_FALSE(exists(path));
}

TEST_F(TodoPurgeTest, NobodySignedInPurgesNothingAndReadsNothing)
{
    signUp(QStringLiteral("ada@example.org"));
    const TodoRepository repository;
    const QString listId = await(repository.createList(QStringLiteral("Chores"), 0xFF4CAF50));
    Clock::setFixed(now_);
    // This task is ready to be purged, so a count of 0 can come only from nobody being signed in.
    purgeTask(listId, "expired", true, now_.addDays(-1));
    signOut();
    // A read would fail now; the purge must not even try.
    setReadsFail(true);
    EXPECT_EQ(await(repository.purgeExpiredTasks()), 0);
    // Reads must work again before the last check, which reads the task itself.
    setReadsFail(false);
    EXPECT_TRUE(exists(taskPath(listId, "expired")));
}

} // namespace
