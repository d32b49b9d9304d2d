/*
 * Checks how to-do lists and task statuses are read from stored data, and how the repository
 * creates, orders, counts, shares and deletes lists. The repository tests mostly put raw documents
 * into the fixture's store, act as Alice, and then read the raw documents back, so that the stored
 * keys and types are checked and not just the model's view of them. Reading and writing treat a
 * missing member list differently: the model fills in the creator, while the repository refuses
 * writes unless the user is stored among the members. Tests that change a list they stored by hand
 * therefore have to write its members out first.
 */
#include "app/features/todo/models/todo_list.h"
#include "app/features/todo/models/todo_status.h"
#include "app/features/todo/repositories/todo_repository.h"

#include "tests/support/app_fixture.h"

#include <functional>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace todo_lists_test {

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
    // With no members stored, the creator is taken as the only one.
    EXPECT_EQ(bare->members, QStringList{kAlice});
    EXPECT_EQ(bare->colorValue, 0xFF2196F3);
    // The same colour in decimal. It lies above 2147483647, the largest signed 32-bit value, so
    // reading it through such a type would turn it negative.
    EXPECT_EQ(bare->colorValue, 4280391411);
    EXPECT_EQ(bare->sortOrder, 0);
    EXPECT_FALSE(bare->isTemplate);
    EXPECT_FALSE(bare->linkedGroupId.has_value());
    // Nothing was stored for the creation time, yet the reader still supplies a valid one.
    EXPECT_TRUE(bare->createdAt.isValid());

    // A stored empty member list is the owner's choice, not a missing one.
    docstore::Map data = owned("Chores");
    data[QStringLiteral("members")] = docstore::Array{};
    // A value of the wrong type in an optional field falls back to the default instead of
    // rejecting the whole record.
    data[QStringLiteral("colorValue")] = QStringLiteral("red");
    data[QStringLiteral("linkedGroupId")] = QStringLiteral("g1");
    // A stored null has to read the same as an absent key.
    data[QStringLiteral("description")] = nullptr;
    const std::optional<TodoList> shaped = TodoList::fromJson(QStringLiteral("l1"), data);
    ASSERT_TRUE(shaped.has_value());
    EXPECT_TRUE(shaped->members.isEmpty());
    EXPECT_EQ(shaped->colorValue, TodoList::kDefaultColorValue);
    EXPECT_EQ(shaped->linkedGroupId, QStringLiteral("g1"));
    EXPECT_FALSE(shaped->description.has_value());

    // Each required field is tried twice, first absent and then present as a number. The 7 must
    // not be turned into text: a name or creator of the wrong type makes the record unreadable,
    // unlike a bad colour.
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
    // Goes through kTodoStatuses, so a status added to that list is covered without touching this
    // test.
    for (const TodoStatus status : kTodoStatuses)
        EXPECT_EQ(todoStatusFromStored(todoStatusStoredName(status)), status);
    EXPECT_EQ(todoStatusStoredName(TodoStatus::inProgress), QStringLiteral("in_progress"));
    // The match is exact. "In progress" differs from the stored in_progress, and "COMPLETED" would
    // come back as completed if case were ignored.
    for (const char* stored : {"done", "", "In progress", "COMPLETED"})
        EXPECT_EQ(todoStatusFromStored(QString::fromLatin1(stored)), TodoStatus::notStarted) << stored;
}

class TodoRepositoryTest : public AppFixture {
protected:
    TodoRepository repo{[] { return kAlice; }};

    docstore::Map list(const QString& id) { return read(QStringLiteral("todoLists/") + id); }
    // A null status leaves the key out altogether, which is not the same as storing an unknown
    // name. The archived and deleted keys are written every time, so a task without them has to be
    // put by hand. No list document is created for the task.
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
    // Alice is a member of this list but did not create it, so it must not push her new list
    // further down.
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
    // Two lists created by Alice exist, so the new one gets 2. Counting Bob's list as well would
    // give 3. Neither of her lists has a sortOrder of its own, so the highest stored value could
    // not have led to 2.
    EXPECT_EQ(doc.at(QStringLiteral("sortOrder")).toInteger(), 2);
    EXPECT_EQ(doc.at(QStringLiteral("linkedGroupId")).toString(), QStringLiteral("g1"));
    EXPECT_FALSE(doc.at(QStringLiteral("isTemplate")).toBool());
    EXPECT_TRUE(doc.at(QStringLiteral("createdAt")).asTimestamp().has_value());
    for (const char* key : {"description", "householdId"}) {
        // The key has to exist and hold null, not be left out. The assertion comes first so that
        // at() is not asked for an absent key.
        ASSERT_TRUE(doc.count(QString::fromLatin1(key))) << key;
        EXPECT_TRUE(doc.at(QString::fromLatin1(key)).isNull()) << key;
    }

    // What the repository writes must also be readable by the model.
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
    // No member list and no group are given: the members become the creator alone, and the group
    // is stored as null. The store holds no other list, so the position is 0.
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
    // An empty user id is how the callable reports that nobody is signed in.
    TodoRepository signedOut{[] { return QString(); }};
    EXPECT_EQ(errorCodeOf(signedOut.createList(QStringLiteral("X"), TodoList::kDefaultColorValue)),
        QStringLiteral("unauthenticated"));
    EXPECT_EQ(await(store().collection(QStringLiteral("todoLists")).get()).size(), 0);
}

TEST_F(TodoRepositoryTest, OpenTaskCountCountsArchivedButNotBinnedOpenTasks)
{
    task(QStringLiteral("l1"), "t1", "not_started", /*archived=*/true);
    task(QStringLiteral("l1"), "t2", "completed");
    // Only t1 counts: archiving does not close a task, whereas t2 is completed.
    EXPECT_EQ(await(repo.getOpenTaskCount(QStringLiteral("l1"))), 1);

    // In the recycle bin: no longer something to do.
    task(QStringLiteral("l1"), "t3", "in_progress", false, /*deleted=*/true);
    task(QStringLiteral("l1"), "t3b", "in_progress");
    // Only what a writer stores counts as open: an unknown or missing
    // status is not counted, although a reader shows it as not started.
    task(QStringLiteral("l1"), "t4", "done");
    // Null here means that no status key is written at all.
    task(QStringLiteral("l1"), "t5", nullptr);
    task(QStringLiteral("l2"), "t6", "not_started");
    // As createTask writes it: no `deleted` key at all.
    put(QStringLiteral("todoLists/l1/tasks/t7"),
        {{QStringLiteral("title"), QStringLiteral("t")}, {QStringLiteral("status"), QStringLiteral("not_started")}});
    // The three are t1, t3b and t7. Left out are t2 (completed), t3 (binned), t4 (unknown status),
    // t5 (no status) and t6 (in another list). A filter that demanded deleted to be stored as
    // false would miss t7 and give 2.
    EXPECT_EQ(await(repo.getOpenTaskCount(QStringLiteral("l1"))), 3);
    EXPECT_EQ(await(repo.getOpenTaskCount(QStringLiteral("empty"))), 0);
}

TEST_F(TodoRepositoryTest, OpenTaskCountFailuresReachTheCaller)
{
    // A slash in the id would change the depth of the document path, so it is refused as a bad
    // argument and not answered with 0.
    EXPECT_EQ(errorCodeOf(repo.getOpenTaskCount(QStringLiteral("a/b"))), QStringLiteral("invalid-argument"));
    // Stays in force for what follows, so the case that needs no failing store comes before it. A
    // failed read must not look like a list without open tasks.
    setReadsFail(true);
    EXPECT_EQ(errorCodeOf(repo.getOpenTaskCount(QStringLiteral("l1"))), QStringLiteral("unavailable"));
}

TEST_F(TodoRepositoryTest, CreateListWithAnEmptyMemberListHasTheCreatorAlone)
{
    const QString id = await(repo.createList(QStringLiteral("Mine"), TodoList::kDefaultColorValue, QStringList{}));
    EXPECT_EQ(strings(list(id).at(QStringLiteral("members"))), QStringList{kAlice});
    // ...so its creator can go on changing it.
    await(repo.updateList(id, QStringLiteral("Still mine"), std::nullopt, TodoList::kDefaultColorValue, false));
    EXPECT_EQ(list(id).at(QStringLiteral("name")).toString(), QStringLiteral("Still mine"));
}

TEST_F(TodoRepositoryTest, OwnListsComeBySortOrderWithDefaultsForGaps)
{
    docstore::Map two = owned("Two");
    two[QStringLiteral("sortOrder")] = 2;
    two[QStringLiteral("members")] = docstore::Array{kAlice};
    put(QStringLiteral("todoLists/a2"), two);
    put(QStringLiteral("todoLists/a0"),
        {{QStringLiteral("createdBy"), kAlice}, {QStringLiteral("sortOrder"), 0},
            {QStringLiteral("members"), docstore::Array{kAlice}}});
    docstore::Map one = owned("One");
    one[QStringLiteral("members")] = docstore::Array{kAlice};
    one[QStringLiteral("sortOrder")] = 1;
    // Widened because 0xFF4CAF50 is 4283215696, beyond the signed 32-bit range. It has to be
    // stored as a positive number to compare equal when read back.
    one[QStringLiteral("colorValue")] = qint64(0xFF4CAF50);
    put(QStringLiteral("todoLists/a1"), one);
    put(QStringLiteral("todoLists/b1"),
        {{QStringLiteral("name"), QStringLiteral("Bob's")}, {QStringLiteral("createdBy"), kBob},
            {QStringLiteral("members"), docstore::Array{kAlice, kBob}}});

    const QList<TodoListSummary> lists = await(repo.getLists());
    // Bob's list is left out although Alice is one of its members: getLists goes by creator, not
    // by membership. The assertion protects the indexing that follows.
    ASSERT_EQ(lists.size(), 3);
    EXPECT_EQ(lists[0], (TodoListSummary{TodoList::kDefaultColorValue, QStringLiteral("a0"), QStringLiteral("Untitled")}));
    EXPECT_EQ(lists[1], (TodoListSummary{0xFF4CAF50, QStringLiteral("a1"), QStringLiteral("One")}));
    EXPECT_EQ(lists[2].id, QStringLiteral("a2"));

    // Each list gets its index in the given order: a2 becomes 0, a0 becomes 1 and a1 becomes 2.
    // Reordering is a list write, which is why the three documents above name Alice as a member.
    await(repo.reorderLists({QStringLiteral("a2"), QStringLiteral("a0"), QStringLiteral("a1")}));
    EXPECT_EQ(list(QStringLiteral("a2")).at(QStringLiteral("sortOrder")).toInteger(), 0);
    EXPECT_EQ(list(QStringLiteral("a1")).at(QStringLiteral("sortOrder")).toInteger(), 2);
}

TEST_F(TodoRepositoryTest, LiveListsSkipADamagedDocument)
{
    put(QStringLiteral("todoLists/a1"), owned("One"));
    put(QStringLiteral("todoLists/a2"), {{QStringLiteral("createdBy"), kAlice}, {QStringLiteral("name"), 5}});
    QList<TodoList> mine;
    bool failed = false;
    // Declared after mine and failed, so it is destroyed before the two variables that its
    // callbacks write to.
    const docstore::ListenerRegistration live
        = repo.streamMyLists([&](const QList<TodoList>& lists) { mine = lists; }, [&](const docstore::StoreError&) { failed = true; });
    // The lists arrive through a callback and not as a return value, so the test has to wait for
    // them.
    ASSERT_TRUE(testing_support::waitUntil([&] { return mine.size() == 1; }));
    EXPECT_EQ(mine[0].id, QStringLiteral("a1"));
    EXPECT_FALSE(failed);
}

TEST_F(TodoRepositoryTest, MemberOperations)
{
    docstore::Map data = owned("Flat");
    data[QStringLiteral("members")] = docstore::Array{kAlice, kBob};
    put(QStringLiteral("todoLists/l1"), data);

    // Bob is already in the list; adding him again must not enter him twice.
    await(repo.addMember(QStringLiteral("l1"), kBob));
    EXPECT_EQ(strings(list(QStringLiteral("l1")).at(QStringLiteral("members"))), (QStringList{kAlice, kBob}));
    await(repo.linkGroup(QStringLiteral("l1"), QStringLiteral("g1"), {kAlice, kBob, QStringLiteral("carol")}));
    EXPECT_EQ(list(QStringLiteral("l1")).at(QStringLiteral("linkedGroupId")).toString(), QStringLiteral("g1"));
    // Removing one member keeps the order of the rest, and Carol, who came with the group, stays.
    await(repo.removeMember(QStringLiteral("l1"), kBob));
    EXPECT_EQ(strings(list(QStringLiteral("l1")).at(QStringLiteral("members"))), (QStringList{kAlice, QStringLiteral("carol")}));
    // The members are replaced, not merged: Carol goes because the group no longer has her, and
    // Bob returns.
    await(repo.syncMembersFromGroup(QStringLiteral("l1"), {kAlice, kBob}));
    EXPECT_EQ(strings(list(QStringLiteral("l1")).at(QStringLiteral("members"))), (QStringList{kAlice, kBob}));
    await(repo.unlinkGroup(QStringLiteral("l1"), kAlice));
    const docstore::Map after = list(QStringLiteral("l1"));
    EXPECT_EQ(strings(after.at(QStringLiteral("members"))), QStringList{kAlice});
    // Unlinking removes the key itself, whereas createList stores a null when there is no group.
    EXPECT_EQ(after.count(QStringLiteral("linkedGroupId")), 0u);
}

// The creator is no member by right: a list whose members dropped its
// creator, or one that names nobody, refuses every list write.
TEST_F(TodoRepositoryTest, ListWritesNeedTheUserAmongTheMembers)
{
    docstore::Map left = owned("Left");
    // Alice is still named in createdBy here but is no longer a member, the case in which a right
    // drawn from creation alone would let her through.
    left[QStringLiteral("members")] = docstore::Array{kBob};
    put(QStringLiteral("todoLists/left"), left);
    // owned() writes no members key. The model would read Alice into the gap, but the write check
    // must not.
    put(QStringLiteral("todoLists/nobody"), owned("Nobody"));
    task(QStringLiteral("left"), "t1", "not_started");
    const docstore::Map before = list(QStringLiteral("left"));

    using Attempt = std::function<QCoro::Task<>(QString)>;
    const std::vector<std::pair<const char*, Attempt>> attempts = {
        {"updateList", [&](QString id) { return repo.updateList(id, QStringLiteral("X"), std::nullopt, 1, false); }},
        {"deleteList", [&](QString id) { return repo.deleteList(id); }},
        {"reorderLists", [&](QString id) { return repo.reorderLists({id}); }},
        {"linkGroup", [&](QString id) { return repo.linkGroup(id, QStringLiteral("g"), {kAlice}); }},
        {"unlinkGroup", [&](QString id) { return repo.unlinkGroup(id, kAlice); }},
        {"addMember", [&](QString id) { return repo.addMember(id, kAlice); }},
        {"removeMember", [&](QString id) { return repo.removeMember(id, kBob); }},
        {"syncMembersFromGroup", [&](QString id) { return repo.syncMembersFromGroup(id, {kAlice}); }},
    };
    // Three ids times eight operations give 24 refusals. A list that does not exist gets the same
    // answer as one she may not change.
    for (const char* id : {"left", "nobody", "missing"}) {
        for (const auto& [what, attempt] : attempts) {
            try {
                await(attempt(QString::fromLatin1(id)));
                ADD_FAILURE() << what << " on " << id << " was allowed";
            } catch (const docstore::StoreError& e) {
                EXPECT_EQ(e.code(), QStringLiteral("permission-denied")) << what;
                // The message tells this refusal from the one for removing a creator, which uses
                // the same code.
                EXPECT_EQ(e.message(), QStringLiteral("Not authorised to modify this list")) << what;
            }
        }
    }
    // Compares the whole document, so a write made before the refusal would show in whichever
    // field it touched. The checks below do the same for the task and for the list that never
    // existed.
    EXPECT_EQ(list(QStringLiteral("left")), before);
    EXPECT_TRUE(exists(QStringLiteral("todoLists/left/tasks/t1")));
    EXPECT_FALSE(exists(QStringLiteral("todoLists/missing")));
}

TEST_F(TodoRepositoryTest, DeleteListRemovesTasksCommentsAndItsOwnVoiceNotes)
{
    docstore::Map data = owned("Flat");
    data[QStringLiteral("members")] = docstore::Array{kAlice};
    put(QStringLiteral("todoLists/l1"), data);
    // One open, one archived and one binned task: the deletion has to reach them all, unlike the
    // open-task count, which leaves out the bin.
    task(QStringLiteral("l1"), "open", "not_started");
    task(QStringLiteral("l1"), "arch", "completed", /*archived=*/true);
    task(QStringLiteral("l1"), "bin", "in_progress", false, /*deleted=*/true);

    // The third part of the path is the list id. This object belongs to l1 and must go; otherList
    // differs in carrying l2, and foreign lies in another folder altogether.
    const QString note = QStringLiteral("todo_voice_notes/bob/l1/open/1.m4a");
    const QString foreign = QStringLiteral("profile_photos/bob.jpg");
    const QString otherList = QStringLiteral("todo_voice_notes/bob/l2/x/2.m4a");
    for (const QString& path : {note, foreign, otherList})
        static_cast<void>(await(storage_->putData(path, QByteArray("bytes"))));
    // Stores the download URL and not the object's path, so deleteList has to work out from the
    // URL which object is meant before it can decide whether it belongs to the list.
    const auto comment = [&](const char* taskId, const char* id, const QString& object) {
        const QString url = await(storage_->downloadUrl(object));
        put(QStringLiteral("todoLists/l1/tasks/%1/comments/%2").arg(QString::fromLatin1(taskId), QString::fromLatin1(id)),
            {{QStringLiteral("isVoiceNote"), true}, {QStringLiteral("audioUrl"), url}});
    };
    comment("open", "v1", note);
    comment("arch", "v2", foreign);
    comment("bin", "v3", otherList);
    // A comment without any audioUrl, and below it a voice note whose URL does not come from the
    // storage. Neither may stop the deletion halfway.
    put(QStringLiteral("todoLists/l1/tasks/bin/comments/t1"), {{QStringLiteral("text"), QStringLiteral("hi")}});
    put(QStringLiteral("todoLists/l1/tasks/bin/comments/t2"),
        {{QStringLiteral("isVoiceNote"), true}, {QStringLiteral("audioUrl"), QStringLiteral("https://example.org/a.m4a")}});

    await(repo.deleteList(QStringLiteral("l1")));
    EXPECT_FALSE(exists(QStringLiteral("todoLists/l1")));
    for (const char* t : {"open", "arch", "bin"})
        EXPECT_FALSE(exists(QStringLiteral("todoLists/l1/tasks/") + QString::fromLatin1(t))) << t;
    // Searches the comments collections under every parent, so comments left behind by a task that
    // is already gone would still be found.
    EXPECT_EQ(await(store().collectionGroup(QStringLiteral("comments")).get()).size(), 0);
    EXPECT_EQ(errorCodeOf(storage_->metadata(note)), QStringLiteral("object-not-found"));
    // Only this list's own recordings go: a comment cannot aim the deletion
    // at anything else.
    EXPECT_EQ(errorCodeOf(storage_->metadata(foreign)), QString());
    EXPECT_EQ(errorCodeOf(storage_->metadata(otherList)), QString());
}

TEST_F(TodoRepositoryTest, HouseholdSyncChangesOnlyListsThatDiffer)
{
    // The id doubles as the list's name. The linked flag stands for a list whose members come from
    // a group and not from the household.
    const auto household = [&](const char* id, docstore::Array members, bool linked) {
        docstore::Map data = owned(id);
        data[QStringLiteral("householdId")] = QStringLiteral("h1");
        data[QStringLiteral("members")] = std::move(members);
        if (linked)
            data[QStringLiteral("linkedGroupId")] = QStringLiteral("g1");
        put(QStringLiteral("todoLists/") + QString::fromLatin1(id), std::move(data));
    };
    // Holds the same two people as "short" in the opposite order, to show whether order counts as
    // a difference.
    household("same", docstore::Array{kBob, kAlice}, false);
    household("short", docstore::Array{kAlice, kBob}, false);
    household("linked", docstore::Array{kAlice}, true);
    household("notMine", docstore::Array{kBob}, false);
    // Only a member of the household may sync its lists.
    docstore::Map home;
    home[QStringLiteral("members")] = docstore::Array{kAlice, kBob};
    put(QStringLiteral("households/h1"), std::move(home));

    // An empty household list changes nothing; taken literally, it would strip the lists of their
    // members.
    await(repo.syncHouseholdListMembers(QStringLiteral("h1"), {}));
    EXPECT_EQ(strings(list(QStringLiteral("short")).at(QStringLiteral("members"))), (QStringList{kAlice, kBob}));

    await(repo.syncHouseholdListMembers(QStringLiteral("h1"), {kAlice, kBob}));
    // The order is still Bob before Alice: the same people in another order are no difference, so
    // the list was not rewritten.
    EXPECT_EQ(strings(list(QStringLiteral("same")).at(QStringLiteral("members"))), (QStringList{kBob, kAlice}));

    const QStringList three{kAlice, kBob, QStringLiteral("carol")};
    // Carol makes a real difference, so "short" and "same" both take over the given list,
    // including its order. The linked list keeps Alice alone, since the household does not decide
    // its members.
    await(repo.syncHouseholdListMembers(QStringLiteral("h1"), three));
    EXPECT_EQ(strings(list(QStringLiteral("short")).at(QStringLiteral("members"))), three);
    EXPECT_EQ(strings(list(QStringLiteral("same")).at(QStringLiteral("members"))), three);
    EXPECT_EQ(strings(list(QStringLiteral("linked")).at(QStringLiteral("members"))), QStringList{kAlice});
    // Alice is not among its members, so she leaves it to one who is.
    EXPECT_EQ(strings(list(QStringLiteral("notMine")).at(QStringLiteral("members"))), QStringList{kBob});
}

} // namespace

} // namespace todo_lists_test
