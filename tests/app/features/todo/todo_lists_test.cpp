#include "app/features/todo/models/todo_list.h"
#include "app/features/todo/models/todo_status.h"
#include "app/features/todo/repositories/todo_repository.h"

#include "tests/support/app_fixture.h"

using namespace orvello;
using testing_support::await;
using testing_support::errorCodeOf;

namespace {

const QString kAlice = QStringLiteral("alice");
const QString kBob = QStringLiteral("bob");

docstore::Map owned(const char* name)
{
    return {{QStringLiteral("name"), QString::fromLatin1(name)}, {QStringLiteral("createdBy"), kAlice}};
}

TEST(TodoListRecord, DefaultsAndRequiredFields)
{
    const std::optional<TodoList> bare = TodoList::fromJson(QStringLiteral("l1"), owned("Chores"));
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(bare->id, QStringLiteral("l1"));
    EXPECT_EQ(bare->members, QStringList{kAlice});
    EXPECT_EQ(bare->colorValue, 0xFF2196F3);
    EXPECT_EQ(bare->colorValue, 4280391411);
    EXPECT_EQ(bare->sortOrder, 0);
    EXPECT_FALSE(bare->isTemplate);
    EXPECT_FALSE(bare->linkedGroupId.has_value());
    EXPECT_TRUE(bare->createdAt.isValid());

    // A stored empty member list is the owner's choice, not a missing one.
    docstore::Map data = owned("Chores");
    data[QStringLiteral("members")] = docstore::Array{};
    data[QStringLiteral("colorValue")] = QStringLiteral("red");
    data[QStringLiteral("linkedGroupId")] = QStringLiteral("g1");
    data[QStringLiteral("description")] = nullptr;
    const std::optional<TodoList> shaped = TodoList::fromJson(QStringLiteral("l1"), data);
    ASSERT_TRUE(shaped.has_value());
    EXPECT_TRUE(shaped->members.isEmpty());
    EXPECT_EQ(shaped->colorValue, TodoList::kDefaultColorValue);
    EXPECT_EQ(shaped->linkedGroupId, QStringLiteral("g1"));
    EXPECT_FALSE(shaped->description.has_value());

    for (const char* required : {"name", "createdBy"}) {
        docstore::Map missing = owned("Chores");
        missing.erase(QString::fromLatin1(required));
        EXPECT_FALSE(TodoList::fromJson(QStringLiteral("l1"), missing).has_value()) << required;
        missing[QString::fromLatin1(required)] = 7;
        EXPECT_FALSE(TodoList::fromJson(QStringLiteral("l1"), missing).has_value()) << required;
    }
}

TEST(TodoStatusNames, StoredNamesRoundTripAndUnknownNamesAreNotStarted)
{
    for (const TodoStatus status : kTodoStatuses)
        EXPECT_EQ(todoStatusFromStored(todoStatusStoredName(status)), status);
    EXPECT_EQ(todoStatusStoredName(TodoStatus::inProgress), QStringLiteral("in_progress"));
    for (const char* stored : {"done", "", "In progress", "COMPLETED"})
        EXPECT_EQ(todoStatusFromStored(QString::fromLatin1(stored)), TodoStatus::notStarted) << stored;
}

class TodoRepositoryTest : public AppFixture {
protected:
    TodoRepository repo{[] { return kAlice; }};

    docstore::Map list(const QString& id) { return read(QStringLiteral("todoLists/") + id); }
    void task(const QString& listId, const char* id, const char* status, bool archived = false, bool deleted = false)
    {
        docstore::Map data = {{QStringLiteral("title"), QStringLiteral("t")}, {QStringLiteral("archived"), archived},
            {QStringLiteral("deleted"), deleted}};
        if (status)
            data[QStringLiteral("status")] = QString::fromLatin1(status);
        put(QStringLiteral("todoLists/%1/tasks/%2").arg(listId, QString::fromLatin1(id)), std::move(data));
    }
};

TEST_F(TodoRepositoryTest, CreateListWritesEveryKeyAndGoesAfterTheOwnersLists)
{
    put(QStringLiteral("todoLists/a1"), owned("One"));
    put(QStringLiteral("todoLists/a2"), owned("Two"));
    put(QStringLiteral("todoLists/b1"),
        {{QStringLiteral("name"), QStringLiteral("Bob's")}, {QStringLiteral("createdBy"), kBob},
            {QStringLiteral("members"), docstore::Array{kAlice, kBob}}});

    const QString id = await(repo.createList(QStringLiteral("Flat To-Do"), TodoList::kDefaultColorValue,
        QStringList{kBob, kAlice}, QStringLiteral("g1")));
    const docstore::Map doc = list(id);
    EXPECT_EQ(doc.at(QStringLiteral("name")).toString(), QStringLiteral("Flat To-Do"));
    EXPECT_EQ(doc.at(QStringLiteral("createdBy")).toString(), kAlice);
    EXPECT_EQ(strings(doc.at(QStringLiteral("members"))), (QStringList{kBob, kAlice}));
    EXPECT_EQ(doc.at(QStringLiteral("colorValue")).toInteger(), 4280391411);
    EXPECT_EQ(doc.at(QStringLiteral("sortOrder")).toInteger(), 2);
    EXPECT_EQ(doc.at(QStringLiteral("linkedGroupId")).toString(), QStringLiteral("g1"));
    EXPECT_FALSE(doc.at(QStringLiteral("isTemplate")).toBool());
    EXPECT_TRUE(doc.at(QStringLiteral("createdAt")).asTimestamp().has_value());
    for (const char* key : {"description", "householdId"}) {
        ASSERT_TRUE(doc.count(QString::fromLatin1(key))) << key;
        EXPECT_TRUE(doc.at(QString::fromLatin1(key)).isNull()) << key;
    }

    const std::optional<TodoList> back = TodoList::fromJson(id, doc);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->linkedGroupId, QStringLiteral("g1"));
}

TEST_F(TodoRepositoryTest, CreateListWithoutMembersHasTheCreatorAloneAndTakesTheOptions)
{
    TodoListOptions options;
    options.description = QStringLiteral("weekly");
    options.householdId = QStringLiteral("h1");
    options.isTemplate = true;
    const QString id = await(repo.createList(QStringLiteral("Templates"), 0xFF4CAF50, std::nullopt, std::nullopt, options));
    const docstore::Map doc = list(id);
    EXPECT_EQ(strings(doc.at(QStringLiteral("members"))), QStringList{kAlice});
    EXPECT_EQ(doc.at(QStringLiteral("sortOrder")).toInteger(), 0);
    EXPECT_TRUE(doc.at(QStringLiteral("linkedGroupId")).isNull());
    EXPECT_EQ(doc.at(QStringLiteral("description")).toString(), QStringLiteral("weekly"));
    EXPECT_EQ(doc.at(QStringLiteral("householdId")).toString(), QStringLiteral("h1"));
    EXPECT_TRUE(doc.at(QStringLiteral("isTemplate")).toBool());
}

TEST_F(TodoRepositoryTest, CreateListSignedOutFailsAndWritesNothing)
{
    TodoRepository signedOut{[] { return QString(); }};
    EXPECT_EQ(errorCodeOf(signedOut.createList(QStringLiteral("X"), TodoList::kDefaultColorValue)),
        QStringLiteral("unauthenticated"));
    EXPECT_EQ(await(store().collection(QStringLiteral("todoLists")).get()).size(), 0);
}

TEST_F(TodoRepositoryTest, OpenTaskCountCountsOpenStatusesWhateverTheFlags)
{
    task(QStringLiteral("l1"), "t1", "not_started", /*archived=*/true);
    task(QStringLiteral("l1"), "t2", "completed");
    EXPECT_EQ(await(repo.getOpenTaskCount(QStringLiteral("l1"))), 1);

    task(QStringLiteral("l1"), "t3", "in_progress", false, /*deleted=*/true);
    // Only what a writer stores counts as open: an unknown or missing
    // status is not counted, although a reader shows it as not started.
    task(QStringLiteral("l1"), "t4", "done");
    task(QStringLiteral("l1"), "t5", nullptr);
    task(QStringLiteral("l2"), "t6", "not_started");
    EXPECT_EQ(await(repo.getOpenTaskCount(QStringLiteral("l1"))), 2);
    EXPECT_EQ(await(repo.getOpenTaskCount(QStringLiteral("empty"))), 0);
}

TEST_F(TodoRepositoryTest, OpenTaskCountFailuresReachTheCaller)
{
    EXPECT_EQ(errorCodeOf(repo.getOpenTaskCount(QStringLiteral("a/b"))), QStringLiteral("invalid-argument"));
    setReadsFail(true);
    EXPECT_EQ(errorCodeOf(repo.getOpenTaskCount(QStringLiteral("l1"))), QStringLiteral("unavailable"));
}

} // namespace
