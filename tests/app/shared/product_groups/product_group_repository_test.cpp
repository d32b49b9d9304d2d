/*
 * Checks product groups from the built-in list down to the stored documents: reading damaged
 * records, seeding, editing, resetting and the household sync calls. Tests write documents
 * directly with put(), run one repository task to its end with await(), and read the stored
 * documents back, so they pin the stored form as well as return values. The documents under
 * systemProductGroups are the template from which a user's own groups are copied, and the seeding
 * tests turn on which of the two sets already exists. Races and failures come from a
 * ScriptedEngine, whose store use() installs in place of the plain store_.
 */
#include "tests/app/shared/product_groups/product_group_fixture.h"

#include "platform/functions/local/local_functions.h"

#include <QSet>

using namespace orvello;
using testing_support::await;
using testing_support::errorCodeOf;

namespace {

// Keeps order and duplicates, so a test controls the stored list exactly.
docstore::Array names(const QStringList& list)
{
    docstore::Array out;
    for (const QString& s : list)
        out.emplace_back(s);
    return out;
}

// Builds the stored form of a group; the id is not part of it, because the document path carries
// it. A null sortOrder or a nullopt isSystem leaves the key out altogether, which lets a test
// store a document that lacks the field. The default for isSystem is an explicit false, as a
// custom group has.
docstore::Map groupData(const QString& name, docstore::Value sortOrder, const QStringList& items, std::optional<bool> isSystem = false)
{
    docstore::Map m;
    m[QStringLiteral("name")] = name;
    if (!sortOrder.isNull())
        m[QStringLiteral("sortOrder")] = sortOrder;
    m[QStringLiteral("items")] = names(items);
    if (isSystem)
        m[QStringLiteral("isSystem")] = *isSystem;
    return m;
}

// Reduces groups to their names in the given order, so that one comparison checks both membership
// and order.
QStringList groupNames(const std::vector<ProductGroup>& groups)
{
    QStringList out;
    for (const ProductGroup& g : groups)
        out << g.name;
    return out;
}

// Pins the built-in list by count, name and position. A change to the list has to be matched in
// the table and in the total below.
TEST(BuiltInProductGroups, TenGroupsWith499NamesInTheirOrder)
{
    struct Row {
        const char* name;
        int count;
    };
    const Row rows[] = {
        {"🥕 Fresh Produce – Fruit", 50},
        {"🥬 Fresh Produce – Vegetables", 49},
        {"🥛 Dairy and Eggs", 50},
        {"🍞 Bakery and Grains", 50},
        {"🥩 Meat and Protein", 50},
        {"🧂 Pantry Staples and Condiments", 50},
        {"🍫 Snacks and Drinks", 51},
        {"🩹 Medical and Hygiene", 49},
        {"❄️ Frozen", 50},
        {"🧺 Other Items", 50},
    };
    const auto& groups = ProductGroupRepository::builtInGroups();
    // This has to stop the test on a mismatch, since the loop uses the same index for both lists
    // and would otherwise read past the end of rows.
    ASSERT_EQ(groups.size(), std::size(rows));
    int total = 0;
    QSet<QString> ids;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(groups[i].name, QString::fromUtf8(rows[i].name));
        EXPECT_EQ(groups[i].items.size(), rows[i].count);
        // removeDuplicates() edits the list in place and returns how many entries it took out, so
        // it works on a copy and must return 0.
        QStringList unique = groups[i].items;
        EXPECT_EQ(unique.removeDuplicates(), 0) << "a group lists a name twice";
        EXPECT_EQ(groups[i].sortOrder, int(i));
        EXPECT_TRUE(groups[i].isSystem);
        ids.insert(groups[i].id);
        total += int(groups[i].items.size());
    }
    // Seven groups of 50, two of 49 and one of 51 make 350 + 98 + 51 = 499. A name that stands in
    // two groups counts twice, because names need to be unique only within their group.
    EXPECT_EQ(total, 499);
    EXPECT_EQ(ids.size(), 10);
    // Spot checks at both ends of the lists and the names two groups share.
    EXPECT_EQ(groups[0].items.first(), QStringLiteral("Apples"));
    EXPECT_EQ(groups[9].items.last(), QStringLiteral("Washing-up liquid"));
    EXPECT_TRUE(groups[0].items.contains(QStringLiteral("Frozen berries")) && groups[8].items.contains(QStringLiteral("Frozen berries")));
    EXPECT_TRUE(groups[4].items.contains(QStringLiteral("Protein bars")) && groups[6].items.contains(QStringLiteral("Protein bars")));
    EXPECT_TRUE(groups[5].items.contains(QStringLiteral("Tea bags")) && groups[6].items.contains(QStringLiteral("Tea bags")));
}

// A field that is missing or of the wrong kind falls back on its own default instead of failing
// the read: empty name, order 0, no items, and isSystem true.
TEST(ProductGroupRecord, ReadsDefaultsForMissingOrDamagedValues)
{
    struct Case {
        const char* what;
        docstore::Map data;
        ProductGroup expected;
    };
    docstore::Map damaged;
    // Each of the four fields gets a value of the wrong kind. Text is not interpreted: "three"
    // reads as order 0, the bare "Milk" does not become a one-item list, and "no" still gives
    // isSystem true.
    damaged[QStringLiteral("name")] = 7;
    damaged[QStringLiteral("sortOrder")] = QStringLiteral("three");
    damaged[QStringLiteral("items")] = QStringLiteral("Milk");
    damaged[QStringLiteral("isSystem")] = QStringLiteral("no");
    // groupData() accepts only text items, so the list is replaced by hand. The order 3.0 is a
    // double and must read as the integer 3; the number 4 and the null value are dropped, which
    // leaves Milk and Eggs in their order.
    docstore::Map mixedItems = groupData(QStringLiteral("Dairy"), 3.0, {QStringLiteral("Milk")});
    mixedItems[QStringLiteral("items")] = docstore::Array{QStringLiteral("Milk"), 4, docstore::Value(), QStringLiteral("Eggs")};
    const Case cases[] = {
        {"empty document", {}, ProductGroup(QStringLiteral("g"), QString(), 0, {}, true)},
        {"values of the wrong kind", damaged, ProductGroup(QStringLiteral("g"), QString(), 0, {}, true)},
        {"whole double order, non-text items skipped", mixedItems,
            ProductGroup(QStringLiteral("g"), QStringLiteral("Dairy"), 3, {QStringLiteral("Milk"), QStringLiteral("Eggs")}, false)},
        {"no isSystem reads as built-in", groupData(QStringLiteral("Mine"), 12, {}, std::nullopt),
            ProductGroup(QStringLiteral("g"), QStringLiteral("Mine"), 12, {}, true)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProductGroup::fromFirestore(QStringLiteral("g"), c.data), c.expected) << c.what;

    // The round trip needs the id handed in separately, since toFirestore() leaves it out. The
    // group is a custom one on purpose: a missing isSystem reads as true, so the false must really
    // be written for the two to be equal.
    const ProductGroup custom(QStringLiteral("x"), QStringLiteral("Pets"), 10, {QStringLiteral("Cat food")}, false);
    EXPECT_EQ(ProductGroup::fromFirestore(QStringLiteral("x"), custom.toFirestore()), custom);
    EXPECT_FALSE(custom.toFirestore().count(QStringLiteral("id")));
}

TEST_F(ProductGroupTest, SeedingCopiesTheBuiltInSetOnceAndLeavesExistingGroupsAlone)
{
    // One call has to leave both sets behind, the shared one and the user's copy; nothing earlier
    // in this test stores the shared set.
    await(ProductGroupRepository::seedUserGroups(QStringLiteral("u1")));
    const auto system = docs(QStringLiteral("systemProductGroups"));
    ASSERT_EQ(system.size(), 10u);
    const auto mine = await(repo().getMyGroups());
    ASSERT_EQ(mine.size(), 10u);
    // getMyGroups() returns the groups by sortOrder, and the built-in group at index i has order
    // i, so the two lists line up.
    for (std::size_t i = 0; i < mine.size(); ++i) {
        EXPECT_EQ(mine[i].name, ProductGroupRepository::builtInGroups()[i].name);
        EXPECT_EQ(mine[i].items, ProductGroupRepository::builtInGroups()[i].items);
        EXPECT_TRUE(mine[i].isSystem);
    }

    // A user whose groups differ from the built-in set is not seeded again,
    // and a second user gets a copy from the set already stored.
    put(userGroups(QStringLiteral("u2")) + QStringLiteral("/own"), groupData(QStringLiteral("Only mine"), 0, {}));
    await(ProductGroupRepository::seedUserGroups(QStringLiteral("u2")));
    // A single group of the user's own is enough to skip seeding; nothing is merged into it.
    EXPECT_EQ(idsOf(userGroups(QStringLiteral("u2"))), QStringList{QStringLiteral("own")});
    await(ProductGroupRepository::seedUserGroups(QStringLiteral("u3")));
    EXPECT_EQ(docs(userGroups(QStringLiteral("u3"))).size(), 10u);
    // Still ten after three users, so later seeding did not store the shared set a second time.
    EXPECT_EQ(docs(QStringLiteral("systemProductGroups")).size(), 10u);
}

// The stored set takes precedence over builtInGroups(). One stored document is enough for
// seedSystemGroups() to leave the set alone, and the user's copy is made from the stored
// documents, so the user ends up with the single group Everything and not with ten.
TEST_F(ProductGroupTest, AnExistingBuiltInSetIsKeptAsStored)
{
    put(QStringLiteral("systemProductGroups/old"), groupData(QStringLiteral("Everything"), 0, {QStringLiteral("Bread")}, true));
    await(ProductGroupRepository::seedSystemGroups());
    EXPECT_EQ(idsOf(QStringLiteral("systemProductGroups")), QStringList{QStringLiteral("old")});
    await(ProductGroupRepository::seedUserGroups(QStringLiteral("u1")));
    EXPECT_EQ(groupNames(await(repo().getMyGroups())), QStringList{QStringLiteral("Everything")});
}

// Each client gets its own scripted store, whose pause before reads and commits lets the two tasks
// alternate. Counting documents alone would not prove a race, because a second run that came after
// the first would find the groups and skip the copy. The commit counter closes that gap.
TEST_F(ProductGroupTest, TwoClientsStartingTogetherLeaveOneBuiltInSetAndOneCopy)
{
    std::shared_ptr<ScriptedEngine> firstEngine;
    std::shared_ptr<ScriptedEngine> secondEngine;
    const auto first = openScripted(&firstEngine);
    const auto second = openScripted(&secondEngine);
    int userCommits = 0;
    // Counts commits whose first write lies below the user's groups, which leaves out commits of
    // the shared set. The hook runs before the inner engine sees the commit, so an attempt that
    // the store then rejects counts too.
    const auto countUserCommits = [&](const std::vector<docstore::WriteOperation>& writes) {
        // The test for emptiness must come first, as front() on an empty vector is undefined.
        if (!writes.empty() && writes.front().path.startsWith(userGroups()))
            ++userCommits;
    };
    firstEngine->beforeCommit = countUserCommits;
    secondEngine->beforeCommit = countUserCommits;

    // Each task runs to its first read before the next store is installed.
    use(first);
    QCoro::Task<> a = ProductGroupRepository::seedUserGroups(QStringLiteral("u1"));
    use(second);
    // A QCoro::Task starts running when it is created, not when it is awaited. Both tasks
    // therefore have to exist before the first await, or the second would start only after the
    // first had finished.
    QCoro::Task<> b = ProductGroupRepository::seedUserGroups(QStringLiteral("u1"));
    await(std::move(a));
    await(std::move(b));
    use(store_);

    // Both clients got as far as writing the copy: the race really happened.
    EXPECT_EQ(userCommits, 2);
    EXPECT_EQ(docs(QStringLiteral("systemProductGroups")).size(), 10u);
    EXPECT_EQ(docs(userGroups()).size(), 10u);
}

// Seeding is best effort: on failure the task still completes normally and the user is left
// without groups.
TEST_F(ProductGroupTest, SeedingAUserSwallowsFailures)
{
    std::shared_ptr<ScriptedEngine> engine;
    use(openScripted(&engine));
    engine->beforeRead = [](const QString&) { throw docstore::StoreError::unavailable(QStringLiteral("disk gone")); };
    EXPECT_NO_THROW(await(ProductGroupRepository::seedUserGroups(QStringLiteral("u1"))));
    // Slashes make this id span several path segments, so the call can fail on the path itself as
    // well as on the read. Neither error may escape.
    EXPECT_NO_THROW(await(ProductGroupRepository::seedUserGroups(QStringLiteral("not/one/segment"))));
    use(store_);
    EXPECT_TRUE(docs(userGroups()).empty());
}

TEST_F(ProductGroupTest, GroupsComeInSortOrderLiveAndNotAtAllWhenSignedOut)
{
    // The groups are stored out of order so that insertion order cannot pass for sorting. The one
    // without sortOrder reads as 0 and comes level with A, ahead of B at 1; lacking the field must
    // not drop it from the list.
    put(userGroups() + QStringLiteral("/c"), groupData(QStringLiteral("C"), 2, {}));
    put(userGroups() + QStringLiteral("/a"), groupData(QStringLiteral("A"), 0, {}));
    put(userGroups() + QStringLiteral("/b"), groupData(QStringLiteral("B"), 1, {}));
    put(userGroups() + QStringLiteral("/n"), groupData(QStringLiteral("No order"), docstore::Value(), {}));
    EXPECT_EQ(groupNames(await(repo().getMyGroups())),
        (QStringList{QStringLiteral("A"), QStringLiteral("No order"), QStringLiteral("B"), QStringLiteral("C")}));

    // Declared before the registration and so destroyed after it, because the callback writes to
    // this list by reference.
    std::vector<std::vector<ProductGroup>> seen;
    const docstore::ListenerRegistration live = repo().streamMyGroups([&](const std::vector<ProductGroup>& g) { seen.push_back(g); });
    // The first delivery must have arrived before the write below, or the starting state and the
    // change could come as one snapshot and the count of two would not be reached.
    ASSERT_TRUE(testing_support::waitUntil([&] { return seen.size() == 1; }));
    await(repo().addItemToGroup(QStringLiteral("a"), QStringLiteral("Milk")));
    ASSERT_TRUE(testing_support::waitUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen.back().front().items, QStringList{QStringLiteral("Milk")});

    // An empty user id means signed out. From here reads give empty results, the stream gives an
    // inactive registration, and delete, add item and reset do nothing without an error; adding a
    // group is the one call here that reports the missing sign-in.
    uid_.clear();
    EXPECT_TRUE(await(repo().getMyGroups()).empty());
    EXPECT_TRUE(await(repo().getMyAllItems()).isEmpty());
    bool delivered = false;
    const docstore::ListenerRegistration none = repo().streamMyGroups([&](const std::vector<ProductGroup>&) { delivered = true; });
    EXPECT_FALSE(none.isActive());
    await(repo().deleteGroup(QStringLiteral("a")));
    await(repo().addItemToGroup(QStringLiteral("a"), QStringLiteral("Eggs")));
    await(repo().resetToSystemDefaults());
    EXPECT_FALSE(delivered);
    // All four documents are still there, so neither the delete nor the reset reached the groups
    // of the former user.
    EXPECT_EQ(docs(userGroups()).size(), 4u);
    EXPECT_EQ(errorCodeOf(repo().addCustomGroup(QStringLiteral("Pets"))), QStringLiteral("unauthenticated"));
    // errorCodeOf() gives only the code, so the call runs again for its message. No failure line
    // is needed in the block, because the check above already shows that the call throws.
    try {
        await(repo().addCustomGroup(QStringLiteral("Pets")));
    } catch (const docstore::StoreError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Not signed in"));
    }
}

TEST_F(ProductGroupTest, CustomGroupsGoAfterTheLastOne)
{
    // With no groups stored, the first custom group gets order 0.
    const QString firstId = await(repo().addCustomGroup(QStringLiteral("Pets")));
    ProductGroup first = ProductGroup::fromFirestore(firstId, read(userGroups() + u'/' + firstId));
    EXPECT_EQ(first, ProductGroup(firstId, QStringLiteral("Pets"), 0, {}, false));

    await(repo().resetToSystemDefaults());
    const QString next = await(repo().addCustomGroup(QStringLiteral("Garden")));
    // The reset left the ten built-in groups with orders 0 to 9, so the next custom group gets 10
    // and sorts behind them.
    EXPECT_EQ(ProductGroup::fromFirestore(next, read(userGroups() + u'/' + next)).sortOrder, 10);

    await(repo().deleteGroup(next));
    EXPECT_FALSE(exists(userGroups() + u'/' + next));
    // A slash would turn the id into a path with more than one segment, so it is refused instead
    // of being used to address some other document.
    EXPECT_EQ(errorCodeOf(repo().deleteGroup(QStringLiteral("a/b"))), QStringLiteral("invalid-argument"));
}

TEST_F(ProductGroupTest, ItemsAreAddedOnceRemovedExactlyAndMovedInOneCommit)
{
    put(userGroups() + QStringLiteral("/dairy"), groupData(QStringLiteral("Dairy"), 0, {QStringLiteral("Milk")}));
    put(userGroups() + QStringLiteral("/drinks"), groupData(QStringLiteral("Drinks"), 1, {QStringLiteral("Oat milk"), QStringLiteral("Cola")}));
    put(userGroups() + QStringLiteral("/other"), groupData(QStringLiteral("Other"), 2, {QStringLiteral("Kefir")}));
    // Reads the stored document and not the repository's list. The id can stay empty because only
    // the items are used.
    const auto itemsOf = [&](const char* id) {
        return ProductGroup::fromFirestore(QString(), read(userGroups() + u'/' + QLatin1String(id))).items;
    };

    // One check covers both calls: adding a name that is already there leaves a single Milk, and
    // removing compares case, so "milk" does not take Milk out.
    await(repo().addItemToGroup(QStringLiteral("dairy"), QStringLiteral("Milk")));
    await(repo().removeItemFromGroup(QStringLiteral("dairy"), QStringLiteral("milk")));
    EXPECT_EQ(itemsOf("dairy"), QStringList{QStringLiteral("Milk")});
    // Adding to a group that does not exist is an error and does not create the group.
    EXPECT_EQ(errorCodeOf(repo().addItemToGroup(QStringLiteral("gone"), QStringLiteral("Milk"))), QStringLiteral("not-found"));

    // The names go to the end of the target in the order given, and the last argument says what to
    // take out of which source. Dairy goes from Milk to Milk, Oat milk, Kefir; Drinks keeps Cola;
    // Other ends up empty.
    await(repo().bulkMoveItemsToGroup({QStringLiteral("Oat milk"), QStringLiteral("Kefir")}, QStringLiteral("dairy"),
        {{QStringLiteral("drinks"), {QStringLiteral("Oat milk")}}, {QStringLiteral("other"), {QStringLiteral("Kefir")}}}));
    EXPECT_EQ(itemsOf("dairy"), (QStringList{QStringLiteral("Milk"), QStringLiteral("Oat milk"), QStringLiteral("Kefir")}));
    EXPECT_EQ(itemsOf("drinks"), QStringList{QStringLiteral("Cola")});
    EXPECT_TRUE(itemsOf("other").isEmpty());

    // A source that no longer exists fails the whole move.
    EXPECT_EQ(errorCodeOf(repo().bulkMoveItemsToGroup({QStringLiteral("Cola")}, QStringLiteral("dairy"),
                  {{QStringLiteral("drinks"), {QStringLiteral("Cola")}}, {QStringLiteral("gone"), {QStringLiteral("Cola")}}})),
        QStringLiteral("not-found"));
    // Taking Cola out of drinks was valid on its own. That it is still there, and not in dairy,
    // shows that the writes of a move succeed or fail together.
    EXPECT_EQ(itemsOf("drinks"), QStringList{QStringLiteral("Cola")});
    EXPECT_FALSE(itemsOf("dairy").contains(QStringLiteral("Cola")));
}

TEST_F(ProductGroupTest, AllItemsSortWithoutRegardToCaseAndKeepDuplicates)
{
    // The mixed case is deliberate: sorting by character code would put the lower-case banana
    // behind Tea bags, not between Apple and Cherry. Tea bags is in both groups and must appear
    // twice in the result.
    put(userGroups() + QStringLiteral("/a"), groupData(QStringLiteral("A"), 0, {QStringLiteral("banana"), QStringLiteral("Tea bags")}));
    put(userGroups() + QStringLiteral("/b"), groupData(QStringLiteral("B"), 1, {QStringLiteral("Apple"), QStringLiteral("Tea bags"), QStringLiteral("Cherry")}));
    // This document has no items field at all; it adds nothing to the list and does not disturb
    // the others.
    docstore::Map noItems;
    noItems[QStringLiteral("name")] = QStringLiteral("Empty");
    put(userGroups() + QStringLiteral("/c"), noItems);
    EXPECT_EQ(await(repo().getMyAllItems()),
        (QStringList{QStringLiteral("Apple"), QStringLiteral("banana"), QStringLiteral("Cherry"), QStringLiteral("Tea bags"),
            QStringLiteral("Tea bags")}));
}

TEST_F(ProductGroupTest, ResetGivesAFreshBuiltInCopyUnderNewIds)
{
    await(ProductGroupRepository::seedUserGroups(QStringLiteral("u1")));
    const QStringList before = idsOf(userGroups());
    // Gives the reset a custom group to discard. Ten groups afterwards, not eleven, show that it
    // is gone.
    await(repo().addCustomGroup(QStringLiteral("Pets")));
    await(repo().removeItemFromGroup(before.front(), QStringLiteral("Apples")));

    await(repo().resetToSystemDefaults());
    const auto after = await(repo().getMyGroups());
    ASSERT_EQ(after.size(), 10u);
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].name, ProductGroupRepository::builtInGroups()[i].name);
        EXPECT_EQ(after[i].items, ProductGroupRepository::builtInGroups()[i].items);
        EXPECT_TRUE(after[i].isSystem);
        // New ids show that a reset writes new documents and removes the old ones, and does not
        // overwrite them in place. An id kept from before a reset no longer leads to a group.
        EXPECT_FALSE(before.contains(after[i].id));
    }
}

// A reset has to secure the new copy before it gives up the old groups. Each case breaks a
// different step on that way, and the user's groups must come through unchanged.
TEST_F(ProductGroupTest, AResetThatCannotMakeTheCopyKeepsTheOldGroups)
{
    struct Case {
        const char* what;
        bool emptyBuiltInSet;
        // Path prefixes that pick the reads or commits to fail; an empty one means that nothing
        // fails on that side.
        QString failReadOf;
        QString failCommitTo;
    };
    const Case cases[] = {
        {"the built-in set cannot be read", false, QStringLiteral("systemProductGroups"), {}},
        {"the user's commit fails", false, {}, userGroups()},
        {"the built-in set is missing and cannot be written", true, {}, QStringLiteral("systemProductGroups")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Preparation runs on the plain store, out of reach of the scripted failures. In later
        // rounds the user still has the ten groups, so seeding again changes nothing.
        use(store_);
        await(ProductGroupRepository::seedUserGroups(QStringLiteral("u1")));
        if (c.emptyBuiltInSet) {
            // With the shared set gone, the reset has to store it again before it can copy it, and
            // that commit is the one made to fail.
            for (const auto& d : docs(QStringLiteral("systemProductGroups")))
                await(d.reference().remove());
        }
        const QStringList before = idsOf(userGroups());
        ASSERT_EQ(before.size(), 10);

        std::shared_ptr<ScriptedEngine> engine;
        use(openScripted(&engine));
        engine->beforeRead = [&](const QString& path) {
            // startsWith() is true for an empty prefix, so without the isEmpty() test a case that
            // wants no read failure would fail each read.
            if (!c.failReadOf.isEmpty() && path.startsWith(c.failReadOf))
                throw docstore::StoreError::unavailable(QStringLiteral("cannot read"));
        };
        engine->beforeCommit = [&](const std::vector<docstore::WriteOperation>& writes) {
            for (const auto& w : writes) {
                if (!c.failCommitTo.isEmpty() && w.path.startsWith(c.failCommitTo))
                    throw docstore::StoreError::unavailable(QStringLiteral("cannot write"));
            }
        };
        // Unlike seeding, a reset passes the store's error on to its caller.
        EXPECT_EQ(errorCodeOf(repo().resetToSystemDefaults()), QStringLiteral("unavailable"));
        use(store_);
        EXPECT_EQ(idsOf(userGroups()), before);
    }
}

TEST_F(ProductGroupTest, HouseholdSyncSendsTheRequestMapsAndPassesErrorsOn)
{
    auto functions = std::make_shared<platform::LocalFunctions>(nullptr);
    registry_.add<platform::Functions>(QString::fromLatin1(platform::plugins::kFunctions), functions);
    std::vector<std::pair<QString, QVariantMap>> calls;
    for (const char* name : {"syncItemCategoryToMembers", "syncHouseholdCategories"}) {
        const QString fn = QString::fromLatin1(name);
        // The name is captured by value because the loop variable is gone when a handler runs;
        // calls is shared by reference and outlives the loop.
        functions->registerHandler(fn, [&calls, fn](platform::CallContext, QVariantMap data) -> QCoro::Task<QVariantMap> {
            // Recorded before the refusal is thrown, so a refused call counts in calls as well.
            calls.emplace_back(fn, data);
            if (data.value(QStringLiteral("householdId")) == QStringLiteral("refused"))
                throw platform::FunctionsError(QStringLiteral("permission-denied"), QStringLiteral("no"));
            co_return QVariantMap{{QStringLiteral("ignored"), true}};
        });
    }
    const QStringList members{QStringLiteral("u2"), QStringLiteral("u3")};

    await(repo().syncItemCategoryAcrossMembers(
        {.householdId = QStringLiteral("h1"), .memberUids = members, .itemName = QStringLiteral("Oat milk"), .addToGroupName = QStringLiteral("Dairy"), .removeFromGroupName = std::nullopt}));
    await(repo().syncAllCategoriesToMembers(members, QStringLiteral("h1")));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].first, QStringLiteral("syncItemCategoryToMembers"));
    // The unset removeFromGroupName is left out of the request, not sent as a null entry; the
    // comparison of whole maps would catch an extra key.
    EXPECT_EQ(calls[0].second,
        (QVariantMap{{QStringLiteral("householdId"), QStringLiteral("h1")}, {QStringLiteral("memberUids"), QVariantList{QStringLiteral("u2"), QStringLiteral("u3")}},
            {QStringLiteral("itemName"), QStringLiteral("Oat milk")}, {QStringLiteral("addToGroupName"), QStringLiteral("Dairy")}}));
    EXPECT_EQ(calls[1].first, QStringLiteral("syncHouseholdCategories"));
    EXPECT_EQ(calls[1].second,
        (QVariantMap{{QStringLiteral("householdId"), QStringLiteral("h1")}, {QStringLiteral("memberUids"), QVariantList{QStringLiteral("u2"), QStringLiteral("u3")}}}));

    try {
        await(repo().syncAllCategoriesToMembers(members, QStringLiteral("refused")));
        // Reached only if nothing was thrown. Without it the test would pass when the error got
        // lost.
        ADD_FAILURE() << "the refusal did not reach the caller";
    } catch (const platform::FunctionsError& e) {
        EXPECT_EQ(e.code(), QStringLiteral("permission-denied"));
    }

    uid_.clear();
    await(repo().syncAllCategoriesToMembers(members, QStringLiteral("h1")));
    // Two accepted calls and the refused one make three; the signed-out call sent nothing and
    // raised no error.
    EXPECT_EQ(calls.size(), 3u);
}

} // namespace
