/*
 * Exercises ShoppingRepository against the document store and photo storage that AppFixture
 * provides, checking the documents, counters and objects left behind. Seeding and most checks go
 * straight to the store through put, read and exists, so a wrong write cannot be hidden by the
 * repository's own reads. Repositories bound to different user ids act on the same seeded lists,
 * which is how shared edits and refusals are tested. The clock is held fixed because uploaded
 * photos carry the time in their object name, and the tests move it by hand where names must
 * differ.
 */
#include "app/features/shopping/repositories/shopping_repository.h"
#include "app/shared/utils/clock.h"
#include "platform/docstore/field_value.h"

#include "tests/support/app_fixture.h"

#include <algorithm>
#include <set>

// Its own namespace: this file shares a translation unit with others of its binary.
namespace shopping_repository_test {

using namespace orvello;
using docstore::Map;
using docstore::Value;
using testing_support::await;
using testing_support::errorCodeOf;

namespace {

const QString kAlice = QStringLiteral("alice");
const QString kBob = QStringLiteral("bob");
const QString kEve = QStringLiteral("eve");

// Alice and Bob live in household "h"; Eve lives in "eh" alone. Alice made
// the household list "hl" and the personal list "pl"; Alice also made the
// household template "ht".
class ShoppingRepositoryTest : public AppFixture {
protected:
    // The base set-up comes first because the seeding below writes through the fixture. Time then
    // stands still until a test moves it, so anything stamped from Clock can be predicted.
    void SetUp() override
    {
        AppFixture::SetUp();
        put(QStringLiteral("households/h"), {{QStringLiteral("createdBy"), kAlice}, {QStringLiteral("members"), ids({kAlice, kBob})}});
        put(QStringLiteral("households/eh"), {{QStringLiteral("createdBy"), kEve}, {QStringLiteral("members"), ids({kEve})}});
        put(QStringLiteral("shoppingLists/hl"), listDoc(kAlice, QStringLiteral("h")));
        put(QStringLiteral("shoppingLists/pl"), listDoc(kAlice, std::nullopt));
        // The template reuses the list shape, status and counters included. No items are seeded
        // here, so the zero counters agree with the empty lists until a test adds some.
        put(QStringLiteral("shoppingTemplates/ht"), listDoc(kAlice, QStringLiteral("h")));
        Clock::setFixed(now_);
    }
    // The fixed time is set through static calls and would outlive this fixture, so it has to be
    // reset or later tests in the same binary would run with it.
    void TearDown() override
    {
        Clock::reset();
        AppFixture::TearDown();
    }

    // The repository asks a callable for the current user instead of taking an id. The lambda
    // keeps its own copy of uid, so the argument may be a temporary. An empty uid stands for
    // nobody being signed in.
    static ShoppingRepository as(const QString& uid) { return ShoppingRepository {[uid] { return uid; }}; }
    static Value ids(const QStringList& list)
    {
        docstore::Array out;
        for (const QString& id : list)
            out.emplace_back(id);
        return out;
    }
    // A personal list stores householdId as an explicit null, so the key is present either way and
    // tests can read it with at() and check isNull().
    static Map listDoc(const QString& creator, const std::optional<QString>& household)
    {
        return {{QStringLiteral("name"), QStringLiteral("Weekly shop")}, {QStringLiteral("shopName"), QStringLiteral("Tesco")},
            {QStringLiteral("createdBy"), creator}, {QStringLiteral("status"), QStringLiteral("active")},
            {QStringLiteral("householdId"), household ? Value(*household) : Value(nullptr)},
            {QStringLiteral("itemCount"), qint64(0)}, {QStringLiteral("tickedCount"), qint64(0)}};
    }
    // Writes an item directly under a list or template path and leaves the parent's itemCount and
    // tickedCount alone; a test that needs them to agree must set them itself. The name and
    // sortOrder set here replace any in extra: id "a" is always named "item a".
    void putItem(const QString& holder, const QString& id, qint64 sortOrder, Map extra = {})
    {
        extra[QStringLiteral("name")] = QStringLiteral("item ") + id;
        extra[QStringLiteral("sortOrder")] = sortOrder;
        put(holder + QStringLiteral("/items/") + id, std::move(extra));
    }
    std::vector<docstore::DocumentSnapshot> items(const QString& holder)
    {
        return await(store().collection(holder + QStringLiteral("/items")).get()).docs();
    }
    qint64 counter(const QString& list, const char* key)
    {
        return read(list).at(QString::fromLatin1(key)).toInteger();
    }
    // A photo of the store, as the photo upload leaves it.
    QString photo(const QString& path)
    {
        await(storage_->putData(path, QByteArray("jpeg"), QStringLiteral("image/jpeg")));
        return await(storage_->downloadUrl(path));
    }
    // Looks the object up in a listing of its folder, so a missing object gives false. Dropping
    // the last path segment gives the folder: "shoppingItems/bob/hl/other_5.jpg" is sought in
    // "shoppingItems/bob/hl", and the listing is compared by full path.
    bool objectExists(const QString& path)
    {
        const QString folder = path.section(u'/', 0, -2);
        return await(storage_->list(folder)).items.contains(path);
    }
    // Runs the task to its end and returns the message of a StoreError, or an empty string if it
    // succeeded. Other exception types pass through and fail the test. The void case needs its own
    // branch because there is no result to discard.
    template <typename T>
    static QString messageOf(QCoro::Task<T>&& task)
    {
        try {
            if constexpr (std::is_void_v<T>)
                await(std::move(task));
            else
                (void)await(std::move(task));
        } catch (const docstore::StoreError& e) {
            return e.message();
        }
        return {};
    }

    // As members these are built before SetUp runs, so nothing is seeded yet at that point; they
    // only carry a user id into the later calls.
    ShoppingRepository alice = as(kAlice);
    ShoppingRepository bob = as(kBob);
    ShoppingRepository eve = as(kEve);
};

// Sets the name alone and leaves the other fields at their defaults, which lets a test see how
// unset fields are stored.
ShoppingItemFields named(const char* name)
{
    ShoppingItemFields f;
    f.name = QString::fromLatin1(name);
    return f;
}

TEST_F(ShoppingRepositoryTest, AListFromATemplateComesWithItsItemsInTheirOrderWithoutPhotos)
{
    const QString url = photo(QStringLiteral("shoppingItems/alice/ht/b_1.jpg"));
    // The items are written out of order and with gaps, 7, 0 and 2, so a copy that kept the stored
    // numbers or the order of writing would fail the checks below.
    putItem(QStringLiteral("shoppingTemplates/ht"), QStringLiteral("c"), 7);
    putItem(QStringLiteral("shoppingTemplates/ht"), QStringLiteral("a"), 0, {{QStringLiteral("size"), 500.0}, {QStringLiteral("sizeUnit"), QStringLiteral("g")}});
    putItem(QStringLiteral("shoppingTemplates/ht"), QStringLiteral("b"), 2, {{QStringLiteral("imageUrl"), url}});

    ShoppingListOptions options;
    options.templateId = QStringLiteral("ht");
    options.householdId = QStringLiteral("h");
    // Bob did not make the template but belongs to its household. The new list must name him, the
    // caller, as createdBy and not Alice.
    const QString id = await(bob.createList(QStringLiteral("Saturday"), ShoppingPeriod::weekly, QStringLiteral("Tesco"), options));
    const QString path = QStringLiteral("shoppingLists/") + id;
    const Map list = read(path);
    EXPECT_EQ(list.at(QStringLiteral("itemCount")).toInteger(), 3);
    EXPECT_EQ(list.at(QStringLiteral("tickedCount")).toInteger(), 0);
    EXPECT_EQ(list.at(QStringLiteral("createdBy")).toString(), kBob);
    EXPECT_EQ(list.at(QStringLiteral("period")).toString(), QStringLiteral("weekly"));
    for (const char* key : {"groupId", "groupName"}) {
        // The count check tells a key stored as null from a key that is absent; these two must be
        // present.
        ASSERT_EQ(list.count(QString::fromLatin1(key)), 1u) << key;
        EXPECT_TRUE(list.at(QString::fromLatin1(key)).isNull()) << key;
    }

    const std::vector<ShoppingListItem> copied = await(bob.getListItems(id));
    ASSERT_EQ(copied.size(), 3u);
    const QStringList names {QStringLiteral("item a"), QStringLiteral("item b"), QStringLiteral("item c")};
    for (std::size_t i = 0; i < copied.size(); ++i) {
        EXPECT_EQ(copied[i].name, names[qsizetype(i)]);
        // Copied items are renumbered from zero without gaps: the template's 0, 2 and 7 become 0,
        // 1 and 2.
        EXPECT_EQ(copied[i].sortOrder, qint64(i));
        EXPECT_FALSE(copied[i].ticked);
        // Item b had a photo in the template, so this would fail for i = 1 if the copy carried the
        // address over.
        EXPECT_FALSE(copied[i].imageUrl.has_value());
    }
    // A size of 500.0 with unit "g" reads "500g", with no decimals and no space.
    EXPECT_EQ(copied[0].quantityLabel(), QStringLiteral("500g"));

    // From an empty template: a list of no items.
    put(QStringLiteral("shoppingTemplates/empty"), listDoc(kAlice, std::nullopt));
    // Starting from fresh options also drops householdId, so this list is not put into household
    // "h".
    options = {};
    options.templateId = QStringLiteral("empty");
    const QString bare = await(alice.createList(QStringLiteral("Bare"), ShoppingPeriod::adhoc, QStringLiteral("Aldi"), options));
    EXPECT_EQ(counter(QStringLiteral("shoppingLists/") + bare, "itemCount"), 0);
    EXPECT_TRUE(items(QStringLiteral("shoppingLists/") + bare).empty());
}

// Past what one commit takes, every item is written and counted.
TEST_F(ShoppingRepositoryTest, ALargeTemplateIsCopiedWhole)
{
    // Only the items are written, never a document for the template "big" itself, so both copies
    // below are expected to work from the items alone.
    constexpr int kItems = 1200;
    for (int i = 0; i < kItems; ++i)
        putItem(QStringLiteral("shoppingTemplates/big"), QStringLiteral("i%1").arg(i, 4, 10, QChar(u'0')), i);

    ShoppingListOptions options;
    options.templateId = QStringLiteral("big");
    const QString list = QStringLiteral("shoppingLists/")
        + await(alice.createList(QStringLiteral("Party"), ShoppingPeriod::adhoc, QStringLiteral("Tesco"), options));
    EXPECT_EQ(counter(list, "itemCount"), kItems);
    const auto listed = items(list);
    ASSERT_EQ(listed.size(), std::size_t(kItems));
    // The set collapses repeated numbers. 1200 distinct values with 1199 as the highest rule out a
    // numbering that starts again, or leaves a gap, where one batch of writes ends and the next
    // begins.
    std::set<qint64> orders;
    for (const docstore::DocumentSnapshot& doc : listed)
        orders.insert(doc.data().at(QStringLiteral("sortOrder")).toInteger());
    EXPECT_EQ(orders.size(), std::size_t(kItems));
    EXPECT_EQ(*orders.rbegin(), kItems - 1);

    // Copying a template into another template has to carry the same 1200 items across, not only
    // the first batch.
    const QString copy = await(alice.copyTemplate(
        QStringLiteral("Party again"), ShoppingPeriod::adhoc, QStringLiteral("Tesco"), QStringLiteral("big"), std::nullopt));
    EXPECT_EQ(items(QStringLiteral("shoppingTemplates/") + copy).size(), std::size_t(kItems));
}

TEST_F(ShoppingRepositoryTest, NewItemsAreNumberedAndCountedWithTheirWrite)
{
    const QString hl = QStringLiteral("shoppingLists/hl");
    for (int i = 0; i < 5; ++i)
        putItem(hl, QStringLiteral("old%1").arg(i), i);
    // putItem left the counter at 0, so it is set to 5 here to match the five items; the additions
    // below are checked as steps up from that value.
    put(hl, [&] { Map m = listDoc(kAlice, QStringLiteral("h")); m[QStringLiteral("itemCount")] = qint64(5); return m; }());

    const QString single = await(bob.addListItem(QStringLiteral("hl"), named("Bread")));
    const Map bread = read(hl + QStringLiteral("/items/") + single);
    // The existing items hold 0 to 4, so the next number is 5.
    EXPECT_EQ(bread.at(QStringLiteral("sortOrder")).toInteger(), 5);
    EXPECT_FALSE(bread.at(QStringLiteral("ticked")).toBool());
    // A single add stores the fields that were not given as nulls, with their keys present. The
    // bulk add further down leaves such keys out instead, and both shapes are pinned here.
    for (const char* key : {"itemCount", "size", "sizeUnit", "notes", "barcode"}) {
        ASSERT_EQ(bread.count(QString::fromLatin1(key)), 1u) << key;
        EXPECT_TRUE(bread.at(QString::fromLatin1(key)).isNull()) << key;
    }
    EXPECT_EQ(counter(hl, "itemCount"), 6);

    // Three names meet only two quantities: "a" takes q, "b" has an explicit nullopt and "c" lies
    // past the end of the list. The last two must come out alike, with no quantity keys at all.
    const ShoppingItemQty q {2, 500.0, QStringLiteral("g")};
    await(bob.addListItemsBulk(QStringLiteral("hl"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, {q, std::nullopt}));
    EXPECT_EQ(counter(hl, "itemCount"), 9);
    std::map<QString, Map> byName;
    for (const docstore::DocumentSnapshot& doc : items(hl))
        byName[doc.data().at(QStringLiteral("name")).toString()] = doc.data();
    // Numbering goes on after Bread at 5, in the order the names were given, so "a" gets 6 and "c"
    // gets 8.
    EXPECT_EQ(byName[QStringLiteral("a")].at(QStringLiteral("sortOrder")).toInteger(), 6);
    EXPECT_EQ(byName[QStringLiteral("a")].at(QStringLiteral("itemCount")).toInteger(), 2);
    EXPECT_EQ(byName[QStringLiteral("a")].at(QStringLiteral("sizeUnit")).toString(), QStringLiteral("g"));
    EXPECT_EQ(byName[QStringLiteral("c")].at(QStringLiteral("sortOrder")).toInteger(), 8);
    for (const char* name : {"b", "c"}) {
        for (const char* key : {"itemCount", "size", "sizeUnit"})
            EXPECT_EQ(byName[QString::fromLatin1(name)].count(QString::fromLatin1(key)), 0u) << name << " " << key;
    }

    // Appending numbers after the highest number, not the count.
    const QString pl = QStringLiteral("shoppingLists/pl");
    putItem(pl, QStringLiteral("x"), 0);
    putItem(pl, QStringLiteral("y"), 1);
    // The gap up to 7 separates the two possible rules: numbering by how many items there are
    // would give 3, while the highest number plus one gives 8.
    putItem(pl, QStringLiteral("z"), 7);
    std::vector<ShoppingListItem> more(2);
    more[0].name = QStringLiteral("m1");
    more[1].name = QStringLiteral("m2");
    // The second item arrives ticked, but an appended item must start unticked, as the check on
    // now[4] shows.
    more[1].ticked = true;
    await(alice.appendItemsToList(more, QStringLiteral("pl")));
    std::vector<ShoppingListItem> now = await(alice.getListItems(QStringLiteral("pl")));
    ASSERT_EQ(now.size(), 5u);
    EXPECT_EQ(now[3].name, QStringLiteral("m1"));
    EXPECT_EQ(now[3].sortOrder, 8);
    EXPECT_EQ(now[4].sortOrder, 9);
    EXPECT_FALSE(now[4].ticked);
    // The three items from putItem never reached the counter, so it rises from 0 by the two
    // appended ones. Appending adds to the stored value and does not recount the list, which would
    // give 5.
    EXPECT_EQ(counter(pl, "itemCount"), 2);
}

TEST_F(ShoppingRepositoryTest, BulkQuantityWritesNullsOrRemovesTheKeys)
{
    const QString pl = QStringLiteral("shoppingLists/pl");
    putItem(pl, QStringLiteral("a"), 0, {{QStringLiteral("itemCount"), qint64(3)}, {QStringLiteral("size"), 1.0}, {QStringLiteral("notes"), QStringLiteral("ripe")}});
    putItem(pl, QStringLiteral("b"), 1);

    // A quantity with only a size still decides all three fields. Item a loses its count of 3 to a
    // null, and item b, which had none of the keys, gains them.
    await(alice.bulkSetQuantity({QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("pl"), ShoppingItemQty {std::nullopt, 750.0, std::nullopt}));
    for (const char* id : {"a", "b"}) {
        const Map item = read(pl + QStringLiteral("/items/") + QString::fromLatin1(id));
        EXPECT_TRUE(item.at(QStringLiteral("itemCount")).isNull()) << id;
        EXPECT_EQ(item.at(QStringLiteral("size")).toDouble(), 750.0) << id;
        EXPECT_TRUE(item.at(QStringLiteral("sizeUnit")).isNull()) << id;
    }
    // No quantity at all means removal: the three keys disappear and are not set to null. Notes
    // must survive, so the write may touch only the quantity keys.
    await(alice.bulkSetQuantity({QStringLiteral("a")}, QStringLiteral("pl"), std::nullopt));
    const Map cleared = read(pl + QStringLiteral("/items/a"));
    for (const char* key : {"itemCount", "size", "sizeUnit"})
        EXPECT_EQ(cleared.count(QString::fromLatin1(key)), 0u) << key;
    EXPECT_EQ(cleared.at(QStringLiteral("notes")).toString(), QStringLiteral("ripe"));
}

TEST_F(ShoppingRepositoryTest, TicksAndDeletesKeepTheCountersTrue)
{
    const QString hl = QStringLiteral("shoppingLists/hl");
    const QString milk = await(alice.addListItem(QStringLiteral("hl"), named("Milk")));
    const QString eggs = await(bob.addListItem(QStringLiteral("hl"), named("Eggs")));

    await(alice.tickListItem(milk, QStringLiteral("hl"), true));
    // Bob ticks the same item a moment later; it was ticked already.
    await(bob.tickListItem(milk, QStringLiteral("hl"), true));
    await(bob.tickListItem(eggs, QStringLiteral("hl"), true));
    // Three calls ticked something, yet the counter is 2, because the second tick of Milk changed
    // no state. The counter follows changes, not calls.
    EXPECT_EQ(counter(hl, "tickedCount"), 2);
    await(bob.tickListItem(eggs, QStringLiteral("hl"), false));
    EXPECT_EQ(counter(hl, "tickedCount"), 1);

    // The caller's idea of the ticked state may be stale; the stored one counts.
    await(bob.deleteListItem(milk, QStringLiteral("hl"), false));
    // The call said Milk was unticked while the stored item was ticked. Trusting the argument
    // would have left tickedCount at 1 with only the unticked Eggs in the list.
    EXPECT_EQ(counter(hl, "itemCount"), 1);
    EXPECT_EQ(counter(hl, "tickedCount"), 0);
    // A second delete of the same item changes nothing.
    await(alice.deleteListItem(milk, QStringLiteral("hl"), true));
    EXPECT_EQ(counter(hl, "itemCount"), 1);
    EXPECT_EQ(counter(hl, "tickedCount"), 0);

    // A tick on an item that does not exist must fail as a whole; if the counter were written
    // separately, it could rise for an item nobody can untick.
    EXPECT_EQ(errorCodeOf(alice.tickListItem(QStringLiteral("gone"), QStringLiteral("hl"), true)), QStringLiteral("not-found"));
    EXPECT_EQ(counter(hl, "tickedCount"), 0);
}

TEST_F(ShoppingRepositoryTest, OnlyTheCreatorAndTheHouseholdChangeAListAndOnlyTheCreatorDeletesIt)
{
    const QString refused = QStringLiteral("Not authorised to modify this list");
    putItem(QStringLiteral("shoppingLists/hl"), QStringLiteral("i"), 0);
    // Bob may edit the household list, but deleting it is left to its creator, so his membership
    // does not help here.
    EXPECT_EQ(messageOf(bob.deleteList(QStringLiteral("hl"))), refused);
    EXPECT_TRUE(exists(QStringLiteral("shoppingLists/hl")));
    // A list that does not exist gives the same refusal as one the user may not touch, even to
    // Alice.
    EXPECT_EQ(messageOf(alice.deleteList(QStringLiteral("missing"))), refused);

    EXPECT_EQ(messageOf(eve.addListItem(QStringLiteral("hl"), named("Crisps"))), refused);
    EXPECT_EQ(messageOf(eve.tickListItem(QStringLiteral("i"), QStringLiteral("hl"), true)), refused);
    // Sharing a household with the creator is not enough: "pl" has no household, so only Alice may
    // change it.
    EXPECT_EQ(messageOf(bob.tickListItem(QStringLiteral("i"), QStringLiteral("pl"), true)), refused);
    EXPECT_EQ(messageOf(eve.archiveList(QStringLiteral("hl"), 12.5)), refused);
    EXPECT_EQ(items(QStringLiteral("shoppingLists/hl")).size(), 1u);
    // The one item was seeded without counting it, so an unchanged 0 and a single item show that
    // the refused calls wrote nothing.
    EXPECT_EQ(counter(QStringLiteral("shoppingLists/hl"), "itemCount"), 0);

    // Into a household only its members move a list, and none create one there.
    EXPECT_EQ(errorCodeOf(alice.updateListLocation(QStringLiteral("pl"), QStringLiteral("eh"))), QStringLiteral("permission-denied"));
    EXPECT_TRUE(read(QStringLiteral("shoppingLists/pl")).at(QStringLiteral("householdId")).isNull());
    ShoppingListOptions intoEves;
    // "h" is the household of Alice and Bob, and Eve is not in it, so her attempt to create a list
    // there is denied.
    intoEves.householdId = QStringLiteral("h");
    EXPECT_EQ(errorCodeOf(eve.createList(QStringLiteral("Mine"), ShoppingPeriod::daily, QStringLiteral("Spar"), intoEves)),
        QStringLiteral("permission-denied"));
    await(alice.updateListLocation(QStringLiteral("pl"), QStringLiteral("h")));
    EXPECT_EQ(read(QStringLiteral("shoppingLists/pl")).at(QStringLiteral("householdId")).toString(), QStringLiteral("h"));
    // Bob was refused on this same list while it was personal; once it has moved into "h" his
    // membership lets him archive it.
    await(bob.archiveList(QStringLiteral("pl"), 12.5));

    // A household template is any member's to delete.
    EXPECT_EQ(messageOf(eve.deleteTemplate(QStringLiteral("ht"))), QStringLiteral("Not authorised to modify this template"));
    await(bob.deleteTemplate(QStringLiteral("ht")));
    EXPECT_FALSE(exists(QStringLiteral("shoppingTemplates/ht")));

    await(alice.deleteList(QStringLiteral("hl")));
    EXPECT_FALSE(exists(QStringLiteral("shoppingLists/hl")));
    EXPECT_TRUE(items(QStringLiteral("shoppingLists/hl")).empty());

    // An empty user id raises NoUserLoggedInError before any list is made, a different type from
    // the errors the refusals above are read from.
    const ShoppingRepository nobody = as(QString());
    EXPECT_THROW(await(nobody.createList(QStringLiteral("x"), ShoppingPeriod::adhoc, QStringLiteral("y"))), NoUserLoggedInError);
    // "hl" has been deleted and "pl" archived, so the one list left shows that this call includes
    // archived lists.
    EXPECT_EQ(await(alice.getMyAllLists()).size(), 1u);
}

TEST_F(ShoppingRepositoryTest, AReplacedPhotoGoesAfterTheNewOneIsInPlaceAndForeignObjectsStay)
{
    const QString item = await(alice.addListItem(QStringLiteral("hl"), named("Cheese")));
    const QString itemPath = QStringLiteral("shoppingLists/hl/items/") + item;

    // The upload time in milliseconds ends the object name, so a clock at 1000 gives
    // "shoppingItems/bob/hl/<item>_1000.jpg": uploader, list, then item and time.
    now_ = QDateTime::fromMSecsSinceEpoch(1000);
    Clock::setFixed(now_);
    const QString first = await(bob.uploadItemImage(QByteArray("one"), item, QStringLiteral("hl")));
    const QString firstObject = QStringLiteral("shoppingItems/bob/hl/%1_1000.jpg").arg(item);
    EXPECT_TRUE(objectExists(firstObject));
    EXPECT_EQ(read(itemPath).at(QStringLiteral("imageUrl")).toString(), first);

    // Alice replaces Bob's photo: hers is uploaded, the item points at it,
    // then his goes.
    Clock::setFixed(QDateTime::fromMSecsSinceEpoch(2000));
    // The last argument is the address of the photo being replaced. It lies in Bob's folder while
    // the new one goes into Alice's, so the clean-up must reach across uploaders.
    const QString second = await(alice.uploadItemImage(QByteArray("two"), item, QStringLiteral("hl"), first));
    EXPECT_EQ(read(itemPath).at(QStringLiteral("imageUrl")).toString(), second);
    EXPECT_FALSE(objectExists(firstObject));
    EXPECT_EQ(await(alice.loadItemImage(second)), QByteArray("two"));

    // An address that is not this item's own photo is never deleted: another
    // item's photo, an object elsewhere in the store, an address outside it.
    const QString otherItems = photo(QStringLiteral("shoppingItems/bob/hl/other_5.jpg"));
    const QString receipt = photo(QStringLiteral("receipts/g/e/receipt"));
    for (const QString& foreign : {otherItems, receipt, QStringLiteral("https://example.com/a.jpg"), QString()}) {
        // Each round needs a later time, or the new upload would take the name of the current
        // photo. From 2000 the four uploads are stamped 2001 to 2004.
        Clock::setFixed(Clock::now().addMSecs(1));
        const QString url = await(alice.uploadItemImage(QByteArray("again"), item, QStringLiteral("hl"), foreign));
        EXPECT_EQ(read(itemPath).at(QStringLiteral("imageUrl")).toString(), url);
    }
    EXPECT_TRUE(objectExists(QStringLiteral("shoppingItems/bob/hl/other_5.jpg")));
    EXPECT_TRUE(objectExists(QStringLiteral("receipts/g/e/receipt")));

    // An old photo already gone does not fail the replacement.
    Clock::setFixed(Clock::now().addMSecs(1));
    const QString latest = await(alice.uploadItemImage(QByteArray("three"), item, QStringLiteral("hl"), first));
    EXPECT_EQ(read(itemPath).at(QStringLiteral("imageUrl")).toString(), latest);

    // Tiles load only the store's own item photos.
    EXPECT_FALSE(await(alice.loadItemImage(receipt)).has_value());
    EXPECT_FALSE(await(alice.loadItemImage(QStringLiteral("https://example.com/a.jpg"))).has_value());

    // An outsider uploads nothing.
    EXPECT_EQ(errorCodeOf(eve.uploadItemImage(QByteArray("x"), item, QStringLiteral("hl"))), QStringLiteral("permission-denied"));

    // The address names its object only while the object is there.
    const std::optional<QString> latestPath = storage_->pathFromDownloadUrl(latest);
    ASSERT_TRUE(latestPath.has_value());
    // Removal takes the imageUrl key off the item, not just its value, and deletes the object as
    // well.
    await(alice.removeItemImage(latest, item, QStringLiteral("hl")));
    EXPECT_EQ(read(itemPath).count(QStringLiteral("imageUrl")), 0u);
    EXPECT_FALSE(objectExists(*latestPath));
}

TEST_F(ShoppingRepositoryTest, DeletingAnItemAListOrATemplateTakesTheirOwnPhotosOnly)
{
    // Whether a photo belongs to a holder is read from its path: uploader, then list or template,
    // then item id and a number. This one names "pl" and "a", matching the item that points at it.
    const QString mine = photo(QStringLiteral("shoppingItems/alice/pl/a_1.jpg"));
    // Item b of "pl" will point at this photo although its path names "other", so deleting "pl"
    // must leave it in place.
    const QString borrowed = photo(QStringLiteral("shoppingItems/alice/other/b_1.jpg"));
    const QString templatePhoto = photo(QStringLiteral("shoppingItems/bob/ht/t_1.jpg"));
    const QString itemPhoto = photo(QStringLiteral("shoppingItems/bob/hl/c_9.jpg"));
    putItem(QStringLiteral("shoppingLists/pl"), QStringLiteral("a"), 0, {{QStringLiteral("imageUrl"), mine}});
    putItem(QStringLiteral("shoppingLists/pl"), QStringLiteral("b"), 1, {{QStringLiteral("imageUrl"), borrowed}});
    putItem(QStringLiteral("shoppingTemplates/ht"), QStringLiteral("t"), 0, {{QStringLiteral("imageUrl"), templatePhoto}});
    putItem(QStringLiteral("shoppingLists/hl"), QStringLiteral("c"), 0, {{QStringLiteral("imageUrl"), itemPhoto}, {QStringLiteral("ticked"), true}});

    await(alice.deleteList(QStringLiteral("pl")));
    EXPECT_FALSE(objectExists(QStringLiteral("shoppingItems/alice/pl/a_1.jpg")));
    EXPECT_TRUE(objectExists(QStringLiteral("shoppingItems/alice/other/b_1.jpg")));

    await(bob.deleteTemplate(QStringLiteral("ht")));
    EXPECT_FALSE(objectExists(QStringLiteral("shoppingItems/bob/ht/t_1.jpg")));

    // Alice deletes the item although Bob's folder holds its photo. The list and item in the path
    // decide, not who uploaded it.
    await(alice.deleteListItem(QStringLiteral("c"), QStringLiteral("hl"), true));
    EXPECT_FALSE(objectExists(QStringLiteral("shoppingItems/bob/hl/c_9.jpg")));
    EXPECT_FALSE(exists(QStringLiteral("shoppingLists/hl/items/c")));
}

TEST_F(ShoppingRepositoryTest, StreamsLeaveOutWhatTheyCannotReadAndFollowArchiving)
{
    // The name is a number where text is expected, so this document cannot be read as a list. It
    // must be left out without costing the readable ones: Alice has three active documents and the
    // stream gives two.
    put(QStringLiteral("shoppingLists/broken"), {{QStringLiteral("name"), qint64(3)}, {QStringLiteral("createdBy"), kAlice},
                                                    {QStringLiteral("status"), QStringLiteral("active")}});
    std::vector<ShoppingList> active;
    int deliveries = 0;
    // The callback writes to active and deliveries by reference. They are declared before the
    // registration so that they are destroyed after it; keep that order.
    const docstore::ListenerRegistration registration = alice.streamMyActiveLists([&](const std::vector<ShoppingList>& lists) {
        active = lists;
        ++deliveries;
    });
    // An empty list could mean either no delivery yet or nothing found, so the count of deliveries
    // is what is waited for.
    ASSERT_TRUE(testing_support::waitUntil([&] { return deliveries > 0; }));
    EXPECT_EQ(active.size(), 2u);

    await(alice.archiveList(QStringLiteral("pl"), 23.4));
    // The same listener must report the change without being registered again, so the test waits
    // for its next delivery before reading the stored fields.
    ASSERT_TRUE(testing_support::waitUntil([&] { return active.size() == 1u; }));
    const Map archived = read(QStringLiteral("shoppingLists/pl"));
    EXPECT_EQ(archived.at(QStringLiteral("totalCost")).toDouble(), 23.4);
    EXPECT_TRUE(archived.at(QStringLiteral("archivedAt")).asTimestamp().has_value());

    await(alice.unarchiveList(QStringLiteral("pl")));
    ASSERT_TRUE(testing_support::waitUntil([&] { return active.size() == 2u; }));
    const Map back = read(QStringLiteral("shoppingLists/pl"));
    // Unarchiving removes the cost and the archive time altogether, so no trace of the earlier
    // archiving stays on an active list.
    EXPECT_EQ(back.count(QStringLiteral("totalCost")), 0u);
    EXPECT_EQ(back.count(QStringLiteral("archivedAt")), 0u);

    // A member sees the household's list, not Alice's personal one.
    std::vector<ShoppingList> household;
    const docstore::ListenerRegistration theirs = bob.streamHouseholdActiveLists(
        QStringLiteral("h"), [&](const std::vector<ShoppingList>& lists) { household = lists; });
    ASSERT_TRUE(testing_support::waitUntil([&] { return !household.empty(); }));
    ASSERT_EQ(household.size(), 1u);
    EXPECT_EQ(household[0].id, QStringLiteral("hl"));
}

TEST_F(ShoppingRepositoryTest, AShopLayoutIsFoundAgainUnderAnyCaseOfItsShop)
{
    // A shop without a saved layout gives an empty list, not an error.
    EXPECT_TRUE(await(alice.getShopLayout(QStringLiteral("Tesco"))).isEmpty());
    // The empty entry in the middle has to come back in its place; dropping blanks while saving or
    // loading would shift "bakery" up by one.
    await(alice.saveShopLayout(QStringLiteral("Tesco"), {QStringLiteral("dairy"), QString(), QStringLiteral("bakery")}));
    EXPECT_EQ(await(alice.getShopLayout(QStringLiteral("TESCO"))),
        (QStringList {QStringLiteral("dairy"), QString(), QStringLiteral("bakery")}));
    // The lower-cased shop name is the document id, so "Tesco" and "TESCO" meet at the same
    // document. It sits under the user's own path, which keeps Bob's lookup empty.
    EXPECT_TRUE(exists(QStringLiteral("users/alice/shopLayouts/tesco")));
    // Each user walks the shop their own way.
    EXPECT_TRUE(await(bob.getShopLayout(QStringLiteral("Tesco"))).isEmpty());
}

} // namespace

} // namespace shopping_repository_test
