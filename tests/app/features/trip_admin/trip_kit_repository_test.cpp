/*
 * Exercises TripAdminRepository's three kit lists (a member's personal kit, the leader's
 * suggestions and the shared group kit) against the fixture's document store. The fixture seeds
 * one group with an administrator and a plain member and keeps a repository for each, so a test
 * can switch between them from one call to the next. Tests change data through a repository and
 * then mostly read the stored documents themselves, so field names, paths and positions are
 * checked as they lie in the store. Where it matters how a change was written, the engine's commit
 * count is compared before and after.
 */
#include "app/features/trip_admin/repositories/trip_admin_repository.h"

#include "tests/support/app_fixture.h"

#include <vector>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace trip_kit_repository_test {

using namespace orvello;
using docstore::Array;
using docstore::Map;
using testing_support::await;
using testing_support::errorCodeOf;
using testing_support::waitUntil;

namespace {

QString t(const char* text) { return QString::fromUtf8(text); }

// The tests also spell these ids out inside their paths, such as
// groups/g1/trip_profiles/bob/personal_kit, so a new value here has to be carried into those
// strings too.
const QString kGroup = t("g1");
const QString kAdmin = t("alice");
const QString kMember = t("bob");

PersonalKitItem personal(const char* title)
{
    PersonalKitItem item;
    item.title = t(title);
    return item;
}

// The notes are filled in for each suggestion, so that accepting one can show they travel along
// and editing one has a text to remove.
SuggestedKitItem suggested(const char* title, std::optional<QString> category = std::nullopt)
{
    SuggestedKitItem item;
    item.title = t(title);
    item.category = std::move(category);
    item.notes = t("from the leader");
    return item;
}

GroupKitItem groupItem(const char* title)
{
    GroupKitItem item;
    item.title = t(title);
    return item;
}

// The table of refused calls holds functions that return a plain task, while the adds and the
// accept return a value. This wrapper drops the value but still awaits the call, so a failure
// passes on to errorCodeOf. The task is taken by value because the coroutine has to own it across
// its suspensions.
template <typename T>
QCoro::Task<> tripKitIgnoreResult(QCoro::Task<T> task)
{
    static_cast<void>(co_await std::move(task));
}

class TripKitRepositoryTest : public AppFixture {
protected:
    // The base comes first, since put() writes to the store it sets up. Bob is listed as a member
    // but not as an administrator; the permission test rests on that difference.
    void SetUp() override
    {
        AppFixture::SetUp();
        put(t("groups/g1"), {{t("name"), t("Alps")}, {t("admins"), Array{kAdmin}}, {t("members"), Array{kAdmin, kMember}}});
    }

    // Each repository asks its callback who is calling, so both people can act in one test without
    // signing in and out.
    TripAdminRepository admin{[] { return kAdmin; }};
    TripAdminRepository member{[] { return kMember; }};

    // The stored documents by sortOrder, as title:sortOrder.
    QStringList order(const QString& collection)
    {
        // Sorting by the stored number and printing it as well lets one comparison catch a wrong
        // order, a gap and a duplicate: Boots at 0 and Hat at 1 give "Boots:0", "Hat:1".
        const docstore::QuerySnapshot snapshot
            = await(store().collection(collection).orderBy(docstore::FieldPath(t("sortOrder"))).get());
        QStringList out;
        for (const docstore::DocumentSnapshot& doc : snapshot.docs())
            out << doc.data().at(t("title")).toString() + u':' + QString::number(doc.data().at(t("sortOrder")).toInteger());
        return out;
    }
};

// Positions come from the number of items already there, so the same rule
// holds for all three lists, one at a time and in batches.
TEST_F(TripKitRepositoryTest, NewItemsGoAfterTheItemsAlreadyThere)
{
    // Written out in full rather than taken from the app, so a changed storage path fails here.
    const QString bobsKit = t("groups/g1/trip_profiles/bob/personal_kit");
    const QString id = await(member.addPersonalKitItem(kGroup, kMember, personal("Boots")));
    EXPECT_EQ(order(bobsKit), (QStringList{t("Boots:0")}));
    EXPECT_TRUE(exists(bobsKit + u'/' + id));
    for (const char* title : {"Hat", "Gloves", "Scarf", "Socks"})
        await(member.addPersonalKitItem(kGroup, kMember, personal(title)));
    // Boots and the four single adds hold positions 0 to 4, so the batch has to begin at 5. The
    // mid(5) below drops those five entries and leaves just the batch.
    await(member.addPersonalKitItemsBatch(kGroup, kMember, {personal("A"), personal("B"), personal("C")}));
    EXPECT_EQ(order(bobsKit).mid(5), (QStringList{t("A:5"), t("B:6"), t("C:7")}));

    // The other way round from the personal kit: the batch meets an empty list and takes 0 and 1,
    // then the single add counts two items and takes 2.
    await(admin.addSuggestedKitItemsBatch(kGroup, {suggested("Passport"), suggested("Torch")}));
    await(admin.addSuggestedKitItem(kGroup, suggested("Map")));
    EXPECT_EQ(order(t("groups/g1/suggestedKitList")), (QStringList{t("Passport:0"), t("Torch:1"), t("Map:2")}));

    GroupKitItem stove = groupItem("Stove");
    // The position and the adder sent by the caller must both be ignored: the stove is the first
    // item, so it is stored at 0, and bob is recorded as its adder.
    stove.sortOrder = 40;
    stove.addedBy = t("someone else");
    await(member.addGroupKitItem(kGroup, stove));
    await(admin.addGroupKitItemsBatch(kGroup, {groupItem("Tent"), groupItem("Rope")}));
    EXPECT_EQ(order(t("groups/g1/groupKitList")), (QStringList{t("Stove:0"), t("Tent:1"), t("Rope:2")}));
    // Whoever adds it is who added it.
    const docstore::QuerySnapshot kit = await(store().collection(t("groups/g1/groupKitList")).get());
    for (const docstore::DocumentSnapshot& doc : kit.docs()) {
        const QString title = doc.data().at(t("title")).toString();
        EXPECT_EQ(doc.data().at(t("addedBy")).toString(), title == t("Stove") ? kMember : kAdmin) << title.toStdString();
    }

    // An empty batch writes nothing, not even a count.
    const int commits = engine_->commits;
    await(member.addPersonalKitItemsBatch(kGroup, kMember, {}));
    EXPECT_EQ(engine_->commits, commits);
}

// A position can't be worked out while the list can't be read. The add has to fail then, because a
// guess such as 0 could collide with an item already stored.
TEST_F(TripKitRepositoryTest, AnAddWithoutTheServerAddsNothing)
{
    setReadsFail(true);
    EXPECT_EQ(errorCodeOf(member.addPersonalKitItem(kGroup, kMember, personal("Boots"))), t("unavailable"));
    EXPECT_EQ(errorCodeOf(member.addGroupKitItemsBatch(kGroup, {groupItem("Tent")})), t("unavailable"));
    // order() reads the store as well, so reads have to work again before the lists can be
    // checked.
    setReadsFail(false);
    EXPECT_TRUE(order(t("groups/g1/trip_profiles/bob/personal_kit")).isEmpty());
    EXPECT_TRUE(order(t("groups/g1/groupKitList")).isEmpty());
}

// Titles are compared without regard to case, and only with what the kit held before the call.
// Suggestions are not compared with each other, so a title listed twice is added twice.
TEST_F(TripKitRepositoryTest, AcceptingSuggestionsSkipsOnlyTitlesTheMemberAlreadyHad)
{
    await(member.addPersonalKitItem(kGroup, kMember, personal("PASSPORT")));
    await(member.addPersonalKitItem(kGroup, kMember, personal("Torch ")));
    // Both spellings of passport match the member's PASSPORT and are left out. Sun cream, the two
    // hats and Torch remain, which makes the 4 returned below.
    const std::vector<SuggestedKitItem> list {suggested("Passport"), suggested("Sun cream", t("Toiletries")),
        suggested("passport"), suggested("Hat"), suggested("Hat"), suggested("Torch")};

    EXPECT_EQ(await(member.acceptSuggestedKitList(kGroup, kMember, list)), 4);

    const docstore::QuerySnapshot snapshot = await(store()
            .collection(t("groups/g1/trip_profiles/bob/personal_kit"))
            .orderBy(docstore::FieldPath(t("sortOrder")))
            .get());
    QStringList titles;
    for (const docstore::DocumentSnapshot& doc : snapshot.docs()) {
        // Decoded with the app's own fromMap, so the checks see the item as a screen would get it.
        const PersonalKitItem item = PersonalKitItem::fromMap(doc.id(), doc.data());
        titles << item.title + u':' + QString::number(item.sortOrder);
        // Positions 0 and 1 are the member's own items, which did not come from a suggestion; the
        // checks below hold for accepted ones only.
        if (item.sortOrder < 2)
            continue;
        EXPECT_EQ(item.source, t("suggested")) << item.title.toStdString();
        EXPECT_FALSE(item.isChecked) << item.title.toStdString();
        EXPECT_EQ(item.notes, t("from the leader")) << item.title.toStdString();
    }
    // Two hats are two hats; a trailing space is another title.
    EXPECT_EQ(titles, (QStringList{t("PASSPORT:0"), t("Torch :1"), t("Sun cream:2"), t("Hat:3"), t("Hat:4"), t("Torch:5")}));
    // The document at index 2 is Sun cream, the one suggestion in the list that carries a
    // category.
    EXPECT_EQ(read(t("groups/g1/trip_profiles/bob/personal_kit/") + snapshot.docs()[2].id()).at(t("category")).toString(),
        t("Toiletries"));

    // Nothing left to take over still succeeds.
    EXPECT_EQ(await(member.acceptSuggestedKitList(kGroup, kMember, {suggested("hat")})), 0);
}

// An update has to delete the stored field when the item no longer has the text; a plain merge of
// the remaining fields would leave the old text behind. Position and adder belong to the stored
// document and do not follow the edited copy.
TEST_F(TripKitRepositoryTest, EditsRemoveTheTextsTheItemNoLongerHasAndKeepItsPlace)
{
    PersonalKitItem boots = personal("Boots");
    boots.notes = t("waterproof");
    boots.category = t("Clothing");
    // The add returns the id of the new document, and the later update, toggle and delete find the
    // item by it.
    boots.id = await(member.addPersonalKitItem(kGroup, kMember, boots));
    // With a second item stored, a position worked out anew from the count would be 2, so the 0
    // expected below can only be the one kept from the add.
    await(member.addPersonalKitItem(kGroup, kMember, personal("Hat")));
    boots.notes.reset();
    boots.category.reset();
    boots.title = t("Walking boots");
    boots.sortOrder = 7; // a stale position must not move it
    await(member.updatePersonalKitItem(kGroup, kMember, boots));
    const Map stored = read(t("groups/g1/trip_profiles/bob/personal_kit/") + boots.id);
    // Tests for the field itself, so an empty text or a null stored in its place would fail too.
    EXPECT_FALSE(stored.count(t("notes")));
    EXPECT_FALSE(stored.count(t("category")));
    EXPECT_EQ(stored.at(t("title")).toString(), t("Walking boots"));
    EXPECT_EQ(stored.at(t("sortOrder")).toInteger(), 0);

    await(member.togglePersonalKitItemChecked(kGroup, kMember, boots.id, true));
    EXPECT_TRUE(read(t("groups/g1/trip_profiles/bob/personal_kit/") + boots.id).at(t("isChecked")).toBool());

    GroupKitItem tent = groupItem("Tent");
    tent.notes = t("the big one");
    tent.id = await(member.addGroupKitItem(kGroup, tent));
    tent.notes.reset();
    tent.quantity = 2;
    // Bob added the tent and alice edits it under her own name; the stored adder must still be
    // bob.
    tent.addedBy = kAdmin;
    await(admin.updateGroupKitItem(kGroup, tent));
    const Map tentStored = read(t("groups/g1/groupKitList/") + tent.id);
    EXPECT_FALSE(tentStored.count(t("notes")));
    EXPECT_EQ(tentStored.at(t("quantity")).toInteger(), 2);
    EXPECT_EQ(tentStored.at(t("addedBy")).toString(), kMember);

    SuggestedKitItem map = suggested("Map", t("Navigation"));
    map.id = await(admin.addSuggestedKitItem(kGroup, map));
    map.notes.reset();
    map.category.reset();
    await(admin.updateSuggestedKitItem(kGroup, map));
    EXPECT_EQ(read(t("groups/g1/suggestedKitList/") + map.id).size(), 2u); // title and sortOrder

    // An item that is gone stays gone.
    await(member.deletePersonalKitItem(kGroup, kMember, boots.id));
    EXPECT_EQ(errorCodeOf(member.updatePersonalKitItem(kGroup, kMember, boots)), t("not-found"));
    EXPECT_EQ(errorCodeOf(member.togglePersonalKitItemChecked(kGroup, kMember, boots.id, false)), t("not-found"));
    EXPECT_FALSE(exists(t("groups/g1/trip_profiles/bob/personal_kit/") + boots.id));
}

TEST_F(TripKitRepositoryTest, ReorderingStoresPositionsInOneBatchOrNotAtAll)
{
    const QString a = await(admin.addGroupKitItem(kGroup, groupItem("A")));
    const QString b = await(admin.addGroupKitItem(kGroup, groupItem("B")));
    const QString c = await(admin.addGroupKitItem(kGroup, groupItem("C")));
    const QString d = await(admin.addGroupKitItem(kGroup, groupItem("D")));

    const int commits = engine_->commits;
    // Each listed id gets its index as its position: C 0, A 1, B 2. D is not listed and keeps the
    // 3 it was stored with.
    await(admin.reorderGroupKitList(kGroup, {c, a, b}));
    EXPECT_EQ(engine_->commits, commits + 1);
    EXPECT_EQ(order(t("groups/g1/groupKitList")), (QStringList{t("C:0"), t("A:1"), t("B:2"), t("D:3")}));

    await(admin.deleteGroupKitItem(kGroup, b));
    // B is gone, so the whole reorder fails. Had the other ids been written, D would now be at 0,
    // C at 2 and A at 3; the next check finds the old positions, including the gap at 2 that
    // deleting B left.
    EXPECT_EQ(errorCodeOf(admin.reorderGroupKitList(kGroup, {d, b, c, a})), t("not-found"));
    EXPECT_EQ(order(t("groups/g1/groupKitList")), (QStringList{t("C:0"), t("A:1"), t("D:3")}));

    // Called as the plain member on purpose: marking an item as provided is open to members,
    // unlike editing or reordering.
    await(member.setGroupKitItemProvided(kGroup, d, true));
    EXPECT_TRUE(read(t("groups/g1/groupKitList/") + d).at(t("isProvided")).toBool());
}

TEST_F(TripKitRepositoryTest, StreamsDeliverEachListInItsOrderAfterEveryChange)
{
    // The callback writes here by reference, so this has to be declared before the registration
    // and outlive it.
    std::vector<std::vector<GroupKitItem>> seen;
    const docstore::ListenerRegistration registration = member.streamGroupKitList(
        kGroup, [&](const std::vector<GroupKitItem>& items) { seen.push_back(items); });
    // An empty list is delivered as well. Waiting for it also makes the later seen.back() valid,
    // which it would not be on an empty vector.
    ASSERT_TRUE(waitUntil([&] { return !seen.empty(); }));
    EXPECT_TRUE(seen.back().empty());
    // Written straight to the store, with the later position first, so the order delivered can't
    // come from the order of writing. The quantity is text where a number belongs, and the item
    // must still arrive, with a quantity of 1.
    put(t("groups/g1/groupKitList/x"), {{t("title"), t("Second")}, {t("sortOrder"), 1}, {t("quantity"), t("lots")}});
    put(t("groups/g1/groupKitList/y"), {{t("title"), t("First")}, {t("sortOrder"), 0}});
    // Waits for the content and not for a number of calls, since a list with only one of the two
    // documents may be delivered in between.
    ASSERT_TRUE(waitUntil([&] { return seen.back().size() == 2; }));
    EXPECT_EQ(seen.back()[0].title, t("First"));
    EXPECT_EQ(seen.back()[1].id, t("x"));
    EXPECT_EQ(seen.back()[1].quantity, 1);

    std::vector<PersonalKitItem> mine;
    const docstore::ListenerRegistration own = member.streamPersonalKitList(
        kGroup, kMember, [&](const std::vector<PersonalKitItem>& items) { mine = items; });
    await(member.addPersonalKitItemsBatch(kGroup, kMember, {personal("Hat"), personal("Boots")}));
    ASSERT_TRUE(waitUntil([&] { return mine.size() == 2; }));
    EXPECT_EQ(mine[1].title, t("Boots"));

    // A bad id fails through the error handler, never as a throw.
    QString error;
    const docstore::ListenerRegistration bad = member.streamSuggestedKitList(
        t("g1/x"), [](const std::vector<SuggestedKitItem>&) { ADD_FAILURE() << "no list for a bad id"; },
        [&](const docstore::StoreError& e) { error = e.code(); });
    // There is no wait before this check, so the error handler must have run by the time the
    // stream call returned.
    EXPECT_EQ(error, t("invalid-argument"));
    EXPECT_FALSE(bad.isActive());
}

// What only administrators or only the owner may do is refused before
// anything is written; the server refuses the same (its own tests).
TEST_F(TripKitRepositoryTest, OthersAreRefusedWhatIsNotTheirsAndNothingIsWritten)
{
    // Bob adds the tent himself and is still refused when he edits or deletes it below: having
    // added a group item gives no right to change it.
    const QString tent = await(member.addGroupKitItem(kGroup, groupItem("Tent")));
    const QString hat = await(member.addPersonalKitItem(kGroup, kMember, personal("Hat")));
    GroupKitItem edited = groupItem("Big tent");
    // The edits name documents that exist, so a refusal can't be mistaken for a missing item. The
    // suggestion s1 does not exist, and the answer must still be permission-denied, which shows
    // that the right is checked first.
    edited.id = tent;
    PersonalKitItem otherHat = personal("Cap");
    otherHat.id = hat;
    SuggestedKitItem torch = suggested("Torch");
    torch.id = t("s1");

    // The attempt is a function and not a task because a QCoro task starts running when it is
    // created; this way each call begins in its own turn of the loop.
    struct Case {
        const char* label;
        std::function<QCoro::Task<>()> attempt;
    };
    // The first seven are the member trying what only administrators may do. The last six are the
    // administrator reaching into bob's personal kit: running the group gives no right to another
    // person's list.
    const Case cases[] = {
        {"edit a group item", [&] { return member.updateGroupKitItem(kGroup, edited); }},
        {"delete a group item", [&] { return member.deleteGroupKitItem(kGroup, tent); }},
        {"reorder the group list", [&] { return member.reorderGroupKitList(kGroup, {tent}); }},
        {"add a suggestion", [&] { return tripKitIgnoreResult(member.addSuggestedKitItem(kGroup, torch)); }},
        {"add suggestions", [&] { return member.addSuggestedKitItemsBatch(kGroup, {torch}); }},
        {"edit a suggestion", [&] { return member.updateSuggestedKitItem(kGroup, torch); }},
        {"delete a suggestion", [&] { return member.deleteSuggestedKitItem(kGroup, torch.id); }},
        {"add to another's kit", [&] { return tripKitIgnoreResult(admin.addPersonalKitItem(kGroup, kMember, otherHat)); }},
        {"batch into another's kit", [&] { return admin.addPersonalKitItemsBatch(kGroup, kMember, {otherHat}); }},
        {"edit another's kit", [&] { return admin.updatePersonalKitItem(kGroup, kMember, otherHat); }},
        {"tick another's kit", [&] { return admin.togglePersonalKitItemChecked(kGroup, kMember, hat, true); }},
        {"delete from another's kit", [&] { return admin.deletePersonalKitItem(kGroup, kMember, hat); }},
        {"accept for another", [&] { return tripKitIgnoreResult(admin.acceptSuggestedKitList(kGroup, kMember, {torch})); }},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorCodeOf(c.attempt()), t("permission-denied")) << c.label;

    EXPECT_EQ(order(t("groups/g1/groupKitList")), (QStringList{t("Tent:0")}));
    EXPECT_EQ(order(t("groups/g1/trip_profiles/bob/personal_kit")), (QStringList{t("Hat:0")}));
    EXPECT_TRUE(order(t("groups/g1/suggestedKitList")).isEmpty());

    // An empty uid stands for nobody signed in, which is reported differently from a signed-in
    // person without the right.
    TripAdminRepository nobody{[] { return QString(); }};
    EXPECT_EQ(errorCodeOf(nobody.addGroupKitItem(kGroup, groupItem("Rope"))), t("unauthenticated"));
    EXPECT_EQ(errorCodeOf(admin.addGroupKitItem(t("g1/groupKitList"), groupItem("Rope"))), t("invalid-argument"));
    // For a group that does not exist the answer is not-found, not a refusal, even though nobody
    // can be its administrator.
    EXPECT_EQ(errorCodeOf(admin.deleteGroupKitItem(t("gone"), tent)), t("not-found"));
}

} // namespace

} // namespace trip_kit_repository_test
