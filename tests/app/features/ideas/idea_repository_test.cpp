/*
 * Checks how ideas are read from stored maps, and what each change made through the idea
 * repository leaves in the store and who may make it. The repository tests start from one list,
 * l1, with Ada and Ben as members and Cat outside, and act through repositories that share the
 * store and differ in the user id their callback returns. Results are mostly read back as raw
 * documents, because the streams hide deleted ideas and the records replace missing values by
 * defaults. Tests that depend on the present time set the shared clock and must reset it before
 * they end.
 */
#include "app/features/ideas/models/idea.h"
#include "app/features/ideas/repositories/idea_repository.h"
#include "app/features/todo/repositories/todo_repository.h"
#include "app/shared/models/document_fields.h"
#include "app/shared/utils/clock.h"
#include "platform/docstore/field_value.h"

#include "tests/support/app_fixture.h"

#include <functional>
#include <string_view>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace idea_repository_test {

using namespace orvello;
using testing_support::await;
using testing_support::errorCodeOf;

namespace {

QString s(const char* text) { return QString::fromUtf8(text); }

const QString kAda = s("ada");
const QString kBen = s("ben");
const QString kCat = s("cat");

docstore::Array ids(const QStringList& list) { return fields::stringArray(list); }

// The message of the store error `task` fails with; empty when it succeeds.
template <typename T>
QString refusalOf(QCoro::Task<T>&& task)
{
    try {
        if constexpr (std::is_void_v<T>)
            await(std::move(task));
        else
            (void)await(std::move(task));
    } catch (const docstore::StoreError& e) {
        // Code and message are joined so that one comparison covers both, as in "permission-denied
        // / Not authorised to modify this list".
        return e.code() + s(" / ") + e.message();
    }
    return {};
}

// Opens a listener on the list's ideas and waits for its first snapshot, so tests can check what a
// screen would be shown.
docstore::QuerySnapshot firstSnapshot(const IdeaRepository& repo, const QString& listId)
{
    // Declared before the registration, so it is destroyed after it and the callback's reference
    // stays valid while the registration exists.
    std::optional<docstore::QuerySnapshot> got;
    const docstore::ListenerRegistration live
        = repo.streamIdeas(listId, [&](const docstore::QuerySnapshot& snapshot) { got = snapshot; });
    // ASSERT cannot be used in a function that returns a value; on a timeout the failure is
    // recorded and an empty snapshot goes back to the caller.
    EXPECT_TRUE(testing_support::waitUntil([&] { return got.has_value(); }));
    return got.value_or(docstore::QuerySnapshot());
}

QStringList ideaTexts(const std::vector<Idea>& ideas)
{
    QStringList out;
    for (const Idea& idea : ideas)
        out << idea.idea;
    return out;
}

} // namespace

TEST(IdeaRecord, MissingOrWrongKeysTakeTheirDefaults)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1750000000);
    // With the clock held still, the time given to an idea without a usable createdAt can be
    // compared exactly.
    Clock::setFixed(now);
    const Idea bare = Idea::fromJson(s("x"), {});
    EXPECT_EQ(bare.id, s("x"));
    EXPECT_EQ(bare.idea, QString());
    EXPECT_EQ(bare.addedByName, s("Unknown"));
    EXPECT_EQ(bare.createdAt, now) << "an unresolved server time sorts as the newest";
    EXPECT_TRUE(bare.thumbsUp.isEmpty());
    EXPECT_FALSE(bare.isConverted());

    // Every key holding a value of another kind, as a damaged document may.
    const Idea wrong = Idea::fromJson(s("x"),
        {{s("idea"), 7}, {s("context"), true}, {s("tag"), docstore::Array{s("a")}}, {s("addedByName"), 3.5},
            {s("createdAt"), s("yesterday")}, {s("thumbsUp"), s("ada")}, {s("thumbsDown"), 1},
            {s("convertedToTaskListId"), 9}});
    // Both records that take their time from the clock are built by now; the full one below brings
    // its own createdAt.
    Clock::reset();
    EXPECT_EQ(wrong.idea, QString());
    EXPECT_FALSE(wrong.context.has_value());
    EXPECT_FALSE(wrong.tag.has_value());
    EXPECT_EQ(wrong.addedByName, s("Unknown"));
    EXPECT_EQ(wrong.createdAt, now);
    EXPECT_TRUE(wrong.thumbsUp.isEmpty());
    EXPECT_TRUE(wrong.thumbsDown.isEmpty());
    EXPECT_FALSE(wrong.isConverted());

    const Idea full = Idea::fromJson(s("x"),
        {{s("idea"), s("Kayak")}, {s("context"), s("Summer")}, {s("tag"), s("trip")}, {s("addedByName"), s("Ada")},
            {s("createdAt"), docstore::Timestamp::fromDateTime(now.addDays(-1))}, {s("thumbsUp"), ids({kAda})},
            {s("thumbsDown"), ids({kBen})}, {s("convertedToTaskListId"), s("t1")}, {s("deleted"), false}});
    EXPECT_EQ(full.idea, s("Kayak"));
    EXPECT_EQ(full.context, s("Summer"));
    EXPECT_EQ(full.tag, s("trip"));
    EXPECT_EQ(full.createdAt, now.addDays(-1));
    EXPECT_EQ(full.thumbsUp, QStringList{kAda});
    EXPECT_EQ(full.thumbsDown, QStringList{kBen});
    // The to-do list's id is enough to count as converted: this record has no convertedToTaskId.
    EXPECT_TRUE(full.isConverted());
}

// Gives each test the list l1 and three repositories on the same store, one per user, so a test
// chooses who acts by the repository it calls.
class IdeaRepositoryChanges : public AppFixture {
protected:
    void SetUp() override
    {
        // The base goes first because the document below is written through the fixture it
        // prepares.
        AppFixture::SetUp();
        // Ada and Ben are members; Cat is in the linked group only.
        put(s("ideaLists/l1"),
            {{s("name"), s("Trip")}, {s("createdBy"), kAda}, {s("members"), ids({kAda, kBen})},
                {s("linkedGroupId"), s("g1")}, {s("sortOrder"), 0}});
    }

    QString addIdea(const char* text, std::optional<QString> tag = std::nullopt)
    {
        return await(ada.addIdea(s("l1"), s(text), std::nullopt, std::move(tag), s("Ada")));
    }
    // Reads the raw document, so deleted ideas and null values can be seen as they are stored.
    docstore::Map idea(const QString& id) { return read(s("ideaLists/l1/ideas/") + id); }

    const IdeaRepository ada{[] { return kAda; }};
    const IdeaRepository ben{[] { return kBen; }};
    const IdeaRepository cat{[] { return kCat; }};
};

TEST_F(IdeaRepositoryChanges, AddIdeaWritesEveryKeyInTheCallersNameWithEmptyTextsAsNull)
{
    // One text is empty and one only blanks: both must end up as null.
    const QString id = await(ben.addIdea(s("l1"), s("Kayak"), s(""), s("  "), s("Ben")));
    const docstore::Map doc = idea(id);
    // The twelve are idea, context, tag, addedBy, addedByName, createdAt, thumbsUp, thumbsDown,
    // the two convertedTo keys, deleted and deletedAt. A new key in the document needs this number
    // raised.
    EXPECT_EQ(doc.size(), 12u);
    EXPECT_EQ(doc.at(s("idea")).toString(), s("Kayak"));
    EXPECT_EQ(doc.at(s("addedBy")).toString(), kBen);
    EXPECT_EQ(doc.at(s("addedByName")).toString(), s("Ben"));
    for (const char* key : {"context", "tag", "convertedToTaskListId", "convertedToTaskId", "deletedAt"})
        EXPECT_TRUE(doc.at(s(key)).isNull()) << key;
    // False has to be written out, because the stream leaves out an idea that has no deleted key.
    EXPECT_FALSE(doc.at(s("deleted")).toBool());
    EXPECT_TRUE(doc.at(s("thumbsUp")).toArray().empty());
    EXPECT_TRUE(doc.at(s("createdAt")).asTimestamp().has_value());
}

TEST_F(IdeaRepositoryChanges, EditingAnIdeasContextToEmptyStoresNullAndLeavesTheRest)
{
    const QString id = await(ada.addIdea(s("l1"), s("Kayak"), s("Book early"), s("trip"), s("Ada")));
    await(ben.toggleReaction(s("l1"), id, true));
    // Ben edits Ada's idea: the author and the reaction he gave before must survive, so the update
    // may touch only the edited texts.
    await(ben.updateIdea(s("l1"), id, s("Canoe"), s(""), s("water")));
    const docstore::Map doc = idea(id);
    EXPECT_EQ(doc.at(s("idea")).toString(), s("Canoe"));
    EXPECT_TRUE(doc.at(s("context")).isNull());
    EXPECT_EQ(doc.at(s("tag")).toString(), s("water"));
    EXPECT_EQ(doc.at(s("addedBy")).toString(), kAda);
    EXPECT_EQ(strings(doc.at(s("thumbsUp"))), QStringList{kBen});

    // Leaving the tag out clears it; it does not mean "keep the old one", so a caller must pass
    // each text it wants kept.
    await(ada.updateIdea(s("l1"), id, s("Canoe"), s("Rent one"), std::nullopt));
    EXPECT_EQ(idea(id).at(s("context")).toString(), s("Rent one"));
    EXPECT_TRUE(idea(id).at(s("tag")).isNull());
}

TEST_F(IdeaRepositoryChanges, EachUserHoldsAtMostOneReaction)
{
    struct Case {
        const char* name;
        std::vector<bool> toggles; // true: thumbs up
        QStringList up;
        QStringList down;
    };
    // Ada's toggles are played in order on a fresh idea. For "up then down switches" thumbsUp goes
    // from Ben, Ada back to Ben, and thumbsDown becomes Ada.
    const std::vector<Case> cases = {
        {"up", {true}, {kAda}, {}},
        {"up again withdraws it", {true, true}, {}, {}},
        {"up then down switches", {true, false}, {}, {kAda}},
        {"down then up switches back", {false, true}, {kAda}, {}},
    };
    for (const Case& c : cases) {
        const QString id = addIdea(c.name);
        // Ben's reactions are his own and stay.
        await(ben.toggleReaction(s("l1"), id, true));
        for (bool up : c.toggles)
            await(ada.toggleReaction(s("l1"), id, up));
        const docstore::Map doc = idea(id);
        // Ben reacted first, so he stands before Ada; the comparison depends on that order.
        EXPECT_EQ(strings(doc.at(s("thumbsUp"))), QStringList{kBen} + c.up) << c.name;
        EXPECT_EQ(strings(doc.at(s("thumbsDown"))), c.down) << c.name;
    }
    EXPECT_EQ(errorCodeOf(ada.toggleReaction(s("l1"), s("missing"), true)), s("not-found"));
    const IdeaRepository signedOut{[] { return QString(); }};
    // The idea is missing here as well, yet the answer is "unauthenticated": the sign-in check
    // comes before the idea is looked up.
    EXPECT_EQ(errorCodeOf(signedOut.toggleReaction(s("l1"), s("missing"), true)), s("unauthenticated"));
}

TEST_F(IdeaRepositoryChanges, EveryChangeOfSomeoneOutsideTheMembersIsRefusedAndWritesNothing)
{
    const QString id = addIdea("Kayak", s("trip"));
    // Cat may change this list but not l1. Reordering both must fail as a whole, so its sortOrder
    // has to stay 5 and not become 0.
    put(s("ideaLists/other"), {{s("members"), ids({kCat})}, {s("sortOrder"), 5}});
    const docstore::Map listBefore = read(s("ideaLists/l1"));
    const docstore::Map ideaBefore = idea(id);

    using Change = std::function<QCoro::Task<>(const IdeaRepository&)>;
    // Each change is kept as a function of the repository, so the same call can be made once as
    // Cat and once signed out.
    const std::vector<std::pair<const char*, Change>> changes = {
        {"updateList", [](const IdeaRepository& r) { return r.updateList(s("l1"), s("Mine"), std::nullopt, 1); }},
        {"linkGroup", [](const IdeaRepository& r) { return r.linkGroup(s("l1"), s("g2"), {kCat}); }},
        {"unlinkGroup", [](const IdeaRepository& r) { return r.unlinkGroup(s("l1"), kCat); }},
        {"reorderLists", [](const IdeaRepository& r) { return r.reorderLists({s("other"), s("l1")}); }},
        {"deleteList", [](const IdeaRepository& r) { return r.deleteList(s("l1")); }},
        {"addMember", [](const IdeaRepository& r) { return r.addMember(s("l1"), kCat); }},
        {"removeMember", [](const IdeaRepository& r) { return r.removeMember(s("l1"), kAda); }},
        {"syncMembersFromGroup", [](const IdeaRepository& r) { return r.syncMembersFromGroup(s("l1"), {kCat}); }},
        {"addIdea",
            [](const IdeaRepository& r) -> QCoro::Task<> {
                // The new idea's id is dropped here so that this call fits the same function type
                // as the others, which return nothing.
                static_cast<void>(co_await r.addIdea(s("l1"), s("Sneaked"), std::nullopt, std::nullopt, s("Cat")));
            }},
        {"updateIdea", [id](const IdeaRepository& r) { return r.updateIdea(s("l1"), id, s("x"), std::nullopt, std::nullopt); }},
        {"deleteIdea", [id](const IdeaRepository& r) { return r.deleteIdea(s("l1"), id); }},
        {"toggleReaction", [id](const IdeaRepository& r) { return r.toggleReaction(s("l1"), id, true); }},
        {"markConverted", [id](const IdeaRepository& r) { return r.markConverted(s("l1"), id, s("t"), s("k")); }},
    };
    const IdeaRepository signedOut{[] { return QString(); }};
    for (const auto& [name, change] : changes) {
        EXPECT_EQ(refusalOf(change(cat)), s("permission-denied / Not authorised to modify this list")) << name;
        // Signed out, toggleReaction answers "unauthenticated" instead, which the reaction test
        // above covers; the others find that an empty id is no member.
        if (std::string_view(name) != "toggleReaction") {
            EXPECT_EQ(errorCodeOf(change(signedOut)), s("permission-denied")) << name << " signed out";
        }
    }
    // Whole documents are compared, so even a changed updatedAt would show.
    EXPECT_EQ(read(s("ideaLists/l1")), listBefore);
    EXPECT_EQ(idea(id), ideaBefore);
    EXPECT_EQ(read(s("ideaLists/other")).at(s("sortOrder")).toInteger(), 5);
    // Only the idea added at the start may be there; a second would be the one from the refused
    // addIdea.
    EXPECT_EQ(await(store().collection(s("ideaLists/l1/ideas")).get()).size(), 1u);

    // A list that does not exist is no one's to change.
    EXPECT_EQ(refusalOf(ada.addMember(s("gone"), kBen)), s("permission-denied / Not authorised to modify this list"));
    EXPECT_FALSE(exists(s("ideaLists/gone")));
}

TEST_F(IdeaRepositoryChanges, ReorderGivesEachListItsPositionInOneBatch)
{
    for (const char* id : {"a", "b", "c"})
        put(s("ideaLists/") + s(id), {{s("members"), ids({kAda})}, {s("sortOrder"), 9}, {s("updatedAt"), s("kept")}});
    // Moves l1 behind the others; at its first sortOrder of 0 it would tie with c.
    await(store().doc(s("ideaLists/l1")).update({{s("sortOrder"), 7}}));
    await(ada.reorderLists({s("c"), s("a"), s("b")}));
    EXPECT_EQ(read(s("ideaLists/c")).at(s("sortOrder")).toInteger(), 0);
    EXPECT_EQ(read(s("ideaLists/a")).at(s("sortOrder")).toInteger(), 1);
    EXPECT_EQ(read(s("ideaLists/b")).at(s("sortOrder")).toInteger(), 2);
    // A reorder writes positions only: the marker text would be gone if updatedAt were touched.
    EXPECT_EQ(read(s("ideaLists/a")).at(s("updatedAt")).toString(), s("kept"));

    // Read back in that order, ties by creation time.
    put(s("ideaLists/d"), {{s("members"), ids({kAda})}, {s("sortOrder"), 1},
                              {s("createdAt"), docstore::Timestamp::fromDateTime(now_.addDays(-1))}});
    put(s("ideaLists/e"), {{s("members"), ids({kAda})}, {s("sortOrder"), 1},
                              {s("createdAt"), docstore::Timestamp::fromDateTime(now_.addDays(-2))}});
    std::optional<docstore::QuerySnapshot> got;
    const docstore::ListenerRegistration live
        = ada.streamMyLists([&](const docstore::QuerySnapshot& snapshot) { got = snapshot; });
    ASSERT_TRUE(testing_support::waitUntil([&] { return got.has_value(); }));
    QStringList order;
    for (const IdeaList& list : IdeaRepository::listsFromSnapshot(*got))
        order << list.id;
    // Lists e, d and a share position 1: e is two days old, d one day, and a, without a creation
    // time, comes after both. Then b has 2 and l1 has 7.
    EXPECT_EQ(order, (QStringList{s("c"), s("e"), s("d"), s("a"), s("b"), s("l1")}));
}

TEST_F(IdeaRepositoryChanges, ADeletedIdeaLeavesTheStreamAndTheTagsButStaysStored)
{
    // The repeated "b" must appear once among the tags, while "A" and "a" remain two different
    // tags.
    for (const char* tag : {"b", "A", "a", "b"})
        addIdea(tag, s(tag));
    addIdea("untagged");
    const QString gone = addIdea("Gone", s("zzz"));
    EXPECT_EQ(await(ben.getTagsForList(s("l1"))), (QStringList{s("A"), s("a"), s("b"), s("zzz")}));

    await(ben.deleteIdea(s("l1"), gone));
    EXPECT_EQ(await(ben.getTagsForList(s("l1"))), (QStringList{s("A"), s("a"), s("b")}));
    const std::vector<Idea> shown = IdeaRepository::ideasFromSnapshot(firstSnapshot(ben, s("l1")));
    // Four tagged ideas and the untagged one remain; the deleted sixth is not shown.
    EXPECT_EQ(shown.size(), 5u);
    EXPECT_FALSE(ideaTexts(shown).contains(s("Gone")));
    EXPECT_TRUE(idea(gone).at(s("deleted")).toBool());
    EXPECT_TRUE(idea(gone).at(s("deletedAt")).asTimestamp().has_value());
    // One whose `deleted` is not false is never listed.
    put(s("ideaLists/l1/ideas/odd"), {{s("idea"), s("Odd")}, {s("tag"), s("odd")}});
    EXPECT_EQ(IdeaRepository::ideasFromSnapshot(firstSnapshot(ben, s("l1"))).size(), 5u);
}

TEST_F(IdeaRepositoryChanges, AStreamOfAnIdThatNamesNoListReportsItInsteadOfThrowing)
{
    QString code;
    // The id contains slashes, so it cannot name a single list document.
    const docstore::ListenerRegistration live = ada.streamIdeas(
        s("l1/ideas/x"), [](const docstore::QuerySnapshot&) { ADD_FAILURE() << "no snapshot expected"; },
        [&](const docstore::StoreError& e) { code = e.code(); });
    // Checked without waiting: the error callback has to run before streamIdeas returns, and the
    // registration it returns is inactive.
    EXPECT_EQ(code, s("invalid-argument"));
    EXPECT_FALSE(live.isActive());
}

TEST_F(IdeaRepositoryChanges, IdeasComeNewestFirstAndOneWithoutServerTimeYetFirstOfAll)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1750000000);
    Clock::setFixed(now);
    put(s("ideaLists/l1/ideas/old"), {{s("idea"), s("Old")}, {s("deleted"), false},
                                         {s("createdAt"), docstore::Timestamp::fromDateTime(now.addDays(-3))}});
    put(s("ideaLists/l1/ideas/new"), {{s("idea"), s("New")}, {s("deleted"), false},
                                         {s("createdAt"), docstore::Timestamp::fromDateTime(now.addDays(-1))}});
    // Without a createdAt the idea takes the clock's time, which puts it ahead of the one from a
    // day ago and the one from three days ago.
    put(s("ideaLists/l1/ideas/pending"), {{s("idea"), s("Pending")}, {s("deleted"), false}});
    EXPECT_EQ(ideaTexts(IdeaRepository::ideasFromSnapshot(firstSnapshot(ada, s("l1")))),
        (QStringList{s("Pending"), s("New"), s("Old")}));
    // The fixed time is not part of this test's fixture and would otherwise carry over into later
    // tests.
    Clock::reset();
}

TEST_F(IdeaRepositoryChanges, DeleteListRemovesTheListAndEveryIdeaDeletedOnesIncluded)
{
    const QString kept = addIdea("Kayak");
    const QString hidden = addIdea("Hidden");
    // This idea is marked but still stored, so deleteList must not rely on the stream's filter to
    // find what to remove.
    await(ada.deleteIdea(s("l1"), hidden));
    put(s("ideaLists/l2"), {{s("members"), ids({kAda})}});
    put(s("ideaLists/l2/ideas/i"), {{s("idea"), s("Elsewhere")}});

    // Ben is a member but not the creator, and that is enough to delete the list.
    await(ben.deleteList(s("l1")));
    EXPECT_FALSE(exists(s("ideaLists/l1")));
    EXPECT_FALSE(exists(s("ideaLists/l1/ideas/") + kept));
    EXPECT_FALSE(exists(s("ideaLists/l1/ideas/") + hidden));
    EXPECT_TRUE(exists(s("ideaLists/l2/ideas/i")));
}

// More ideas than one batch of the store holds.
TEST_F(IdeaRepositoryChanges, DeleteListTakesAListLargerThanOneBatch)
{
    const int count = docstore::detail::WriteQueue::kMaxWrites + 20;
    docstore::WriteBatch first = store().batch();
    docstore::WriteBatch second = store().batch();
    for (int i = 0; i < count; ++i) {
        // The ideas are more than one batch takes, so the set-up itself has to be split in two.
        docstore::WriteBatch& batch = i < 400 ? first : second;
        // Even numbers are marked deleted and odd ones not, so both kinds are spread over the
        // whole range being removed.
        batch.set(store().doc(s("ideaLists/l1/ideas/i%1").arg(i)), {{s("idea"), s("n")}, {s("deleted"), i % 2 == 0}});
    }
    await(first.commit());
    await(second.commit());

    await(ada.deleteList(s("l1")));
    EXPECT_FALSE(exists(s("ideaLists/l1")));
    EXPECT_TRUE(await(store().collection(s("ideaLists/l1/ideas")).get()).empty());
}

TEST_F(IdeaRepositoryChanges, MembersFollowLinkingUnlinkingSyncingAndSingleChanges)
{
    await(ben.addMember(s("l1"), kCat));
    // Adding the same person again is no error and leaves a single entry.
    await(ben.addMember(s("l1"), kCat));
    EXPECT_EQ(strings(read(s("ideaLists/l1")).at(s("members"))), (QStringList{kAda, kBen, kCat}));
    // The creator is removed like anyone else.
    await(ben.removeMember(s("l1"), kAda));
    EXPECT_EQ(strings(read(s("ideaLists/l1")).at(s("members"))), (QStringList{kBen, kCat}));

    // Exactly the group's members: those added by hand and guests drop out.
    await(ben.addMember(s("l1"), s("guest1")));
    // The given ids replace the members: Cat and guest1 go, and Ada, removed above, comes back.
    await(ben.syncMembersFromGroup(s("l1"), {kAda, kBen}));
    EXPECT_EQ(strings(read(s("ideaLists/l1")).at(s("members"))), (QStringList{kAda, kBen}));

    await(ada.unlinkGroup(s("l1"), kAda));
    const docstore::Map unlinked = read(s("ideaLists/l1"));
    EXPECT_EQ(strings(unlinked.at(s("members"))), QStringList{kAda});
    // Unlinking removes the key itself, whereas creating a list without a group stores null; both
    // read back as no group.
    EXPECT_FALSE(unlinked.count(s("linkedGroupId")));
    EXPECT_FALSE(await(ada.getList(s("l1")))->linkedGroupId.has_value());
    // Unlinking left Ada alone in the list, so Ben has lost the right to add even himself.
    EXPECT_EQ(refusalOf(ben.addMember(s("l1"), kBen)), s("permission-denied / Not authorised to modify this list"));

    await(ada.linkGroup(s("l1"), s("g7"), {kAda, kCat}));
    const std::optional<IdeaList> linked = await(ada.getList(s("l1")));
    EXPECT_EQ(linked->linkedGroupId, s("g7"));
    EXPECT_EQ(linked->members, (QStringList{kAda, kCat}));

    await(ada.updateList(s("l1"), s("Summer"), std::nullopt, 0xFF4CAF50));
    const docstore::Map edited = read(s("ideaLists/l1"));
    EXPECT_EQ(edited.at(s("name")).toString(), s("Summer"));
    EXPECT_TRUE(edited.at(s("description")).isNull());
    // The value is 4283215696, beyond a signed 32-bit integer, so it must be stored and read in a
    // wider type.
    EXPECT_EQ(edited.at(s("colorValue")).toInteger(), 0xFF4CAF50);
    EXPECT_TRUE(edited.at(s("updatedAt")).asTimestamp().has_value());
}

// The detail screen's conversion: a task in one of the user's to-do lists,
// then the idea marked with it.
TEST_F(IdeaRepositoryChanges, AConvertedIdeaNamesItsTask)
{
    const QString id = addIdea("Kayak");
    const TodoRepository todo{[] { return kBen; }};
    const QString taskList = await(todo.createList(s("Errands"), 0xFF2196F3));
    const QString task = await(todo.createTask(taskList, s("Kayak"), std::nullopt));

    await(ben.markConverted(s("l1"), id, taskList, task));
    const docstore::Map doc = idea(id);
    EXPECT_EQ(doc.at(s("convertedToTaskListId")).toString(), taskList);
    EXPECT_EQ(doc.at(s("convertedToTaskId")).toString(), task);
    EXPECT_TRUE(exists(s("todoLists/%1/tasks/%2").arg(taskList, task)));
    // Ada still gets the idea in her stream: converting marks it and does not hide it as deleting
    // does.
    const std::vector<Idea> shown = IdeaRepository::ideasFromSnapshot(firstSnapshot(ada, s("l1")));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].isConverted());
    EXPECT_EQ(shown[0].convertedToTaskListId, taskList);
}

} // namespace idea_repository_test
